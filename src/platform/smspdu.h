#pragma once
// SMS-SUBMIT PDUs for a modem in PDU mode (AT+CMGF=0). Texts go as UCS-2, so
// Chinese works and nothing typed ever reaches the modem's command line.
#include <QList>
#include <QString>

namespace lk::sms {

// UCS-2 code units in one message without / with the concatenation header.
inline constexpr int kSinglePartChars = 70;
inline constexpr int kMultiPartChars = 67;
// The header's part counter is one octet.
inline constexpr int kMaxParts = 255;

struct SubmitPdu {
    QString hex;         // upper-case hex, starting with "00" (the modem's own SMSC)
    int tpduLength = 0;  // octets after the SMSC field: the length AT+CMGS wants
};

// Digits with an optional leading '+', 3 to 20 digits; surrounding blanks are
// tolerated. Anything else (letters, ';', inner blanks) is refused.
bool isValidNumber(const QString& number);

// The text with every lone UTF-16 surrogate (half of a pair, as a broken
// paste leaves it) replaced by U+FFFD, so that the phone decodes what it gets.
QString withoutLoneSurrogates(const QString& text);

// Splits text into parts of at most kSinglePartChars code units, or of
// kMultiPartChars when more than one part is needed, never cutting a
// surrogate pair.
QList<QString> splitText(const QString& text);

// The PDUs that carry text (lone surrogates replaced) to number, one per
// part; parts of a long text share the 8-bit reference. Empty when the number is invalid or the text needs
// more than kMaxParts parts.
QList<SubmitPdu> encodeSubmitPdus(const QString& number, const QString& text, quint8 reference = 0);

}  // namespace lk::sms

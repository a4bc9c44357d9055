/*
 * Turns a phone number and a text into hex-coded SMS-SUBMIT messages for a modem in PDU mode.
 * encodeSubmitPdus drives the rest: it checks the number, repairs the text, splits it and builds
 * one PDU per part, so a caller gets either the whole message or an empty list. The functions keep
 * no state between calls; the reference that ties the parts of a long text together comes from the
 * caller.
 */
#include "platform/smspdu.h"

namespace lk::sms {

namespace {

// First octet: SMS-SUBMIT, relative validity period present.
constexpr quint8 kFirstOctet = 0x11;
constexpr quint8 kUdhiFlag = 0x40;  // user data starts with a header
constexpr quint8 kTypeInternational = 0x91;
constexpr quint8 kTypeUnknown = 0x81;
constexpr quint8 kDcsUcs2 = 0x08;
constexpr quint8 kValidity = 0xAA;  // 4 days

void appendOctet(QByteArray& out, quint8 value)
{
    out.append(char(value));
}

}  // namespace

bool isValidNumber(const QString& number)
{
    const QString n = number.trimmed();
    const qsizetype start = n.startsWith(QLatin1Char('+')) ? 1 : 0;
    const qsizetype digits = n.size() - start;
    // The '+' is not counted: "+8613800001111" has 13 digits.
    if (digits < 3 || digits > 20)
        return false;
    for (qsizetype i = start; i < n.size(); ++i) {
        // Compared with ASCII digits and not with QChar::isDigit, which also accepts full-width
        // digits; encodeSubmitPdus subtracts '0' from each character and needs a result of 0 to 9.
        const char16_t c = n.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

QString withoutLoneSurrogates(const QString& text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        // Both halves are passed over in one step; otherwise the low half would be met alone in
        // the next round and replaced.
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate())
            ++i;  // a whole pair
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

QList<QString> splitText(const QString& text)
{
    // An empty text also ends here and gives one empty part, hence one PDU.
    if (text.size() <= kSinglePartChars)
        return {text};
    QList<QString> parts;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype len = qMin<qsizetype>(kMultiPartChars, text.size() - pos);
        // A cut inside a pair moves back by one unit. With 100 units and a high surrogate at index
        // 66, the parts have 66 and 34 units.
        if (pos + len < text.size() && text.at(pos + len - 1).isHighSurrogate())
            --len;
        parts.append(text.mid(pos, len));
        pos += len;
    }
    return parts;
}

QList<SubmitPdu> encodeSubmitPdus(const QString& number, const QString& text, quint8 reference)
{
    if (!isValidNumber(number))
        return {};
    const QList<QString> parts = splitText(withoutLoneSurrogates(text));
    if (parts.size() > kMaxParts)
        return {};

    QString n = number.trimmed();
    const bool international = n.startsWith(QLatin1Char('+'));
    if (international)
        n.remove(0, 1);

    // Destination address: digit count, type, semi-octets swapped, 'F' filler.
    QByteArray address;
    // Counts digits, not octets, and leaves out the '+', which is expressed by the type octet.
    appendOctet(address, quint8(n.size()));
    appendOctet(address, international ? kTypeInternational : kTypeUnknown);
    // "10086" becomes 01 80 F6: the first digit of each pair goes into the low half, and an odd
    // last digit is filled up with F.
    for (qsizetype i = 0; i < n.size(); i += 2) {
        const quint8 low = quint8(n.at(i).unicode() - u'0');
        const quint8 high = i + 1 < n.size() ? quint8(n.at(i + 1).unicode() - u'0') : 0x0F;
        appendOctet(address, quint8(high << 4 | low));
    }

    const bool multi = parts.size() > 1;
    QList<SubmitPdu> pdus;
    for (qsizetype p = 0; p < parts.size(); ++p) {
        QByteArray ud;
        // The header's six octets plus 67 units of two octets make 140, the same as 70 units
        // without a header.
        if (multi) {
            // Concatenation header: IEI 0x00, 8-bit reference, total, sequence.
            for (quint8 b : {quint8(0x05), quint8(0x00), quint8(0x03), reference, quint8(parts.size()), quint8(p + 1)})
                appendOctet(ud, b);
        }
        // UCS-2 goes out with the high octet first.
        for (QChar c : parts.at(p)) {
            appendOctet(ud, quint8(c.unicode() >> 8));
            appendOctet(ud, quint8(c.unicode() & 0xFF));
        }

        QByteArray tpdu;
        appendOctet(tpdu, multi ? (kFirstOctet | kUdhiFlag) : kFirstOctet);
        appendOctet(tpdu, 0x00);  // message reference, set by the modem
        tpdu.append(address);
        appendOctet(tpdu, 0x00);  // protocol identifier
        appendOctet(tpdu, kDcsUcs2);
        appendOctet(tpdu, kValidity);
        // With UCS-2 this length is in octets and includes the header; it is at most 140, so it
        // fits one octet.
        appendOctet(tpdu, quint8(ud.size()));
        tpdu.append(ud);

        SubmitPdu pdu;
        // Taken before the "00" of the SMSC field is put in front, so hex has 2 * tpduLength + 2
        // characters.
        pdu.tpduLength = int(tpdu.size());
        pdu.hex = QStringLiteral("00") + QString::fromLatin1(tpdu.toHex().toUpper());
        pdus.append(pdu);
    }
    return pdus;
}

}  // namespace lk::sms

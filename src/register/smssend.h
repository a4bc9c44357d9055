#pragma once
// SMS reminders to tenants: the message text, how many rows a batch covers,
// the addressee of a room row and the send loop over the modem.
#include "db/tdbhouse.h"
#include "db/resultrows.h"
#include "base/services.h"
#include <functional>

namespace lk {

class SmsModem;

namespace smssend {

inline constexpr int kMaxTextLength = 600;

// The typed text followed directly by the signature setting.
QString messageText(const QString& typed, const QString& signature);

// Rows a batch covers: "选择前" sends to exactly the first N rows (an empty
// count means 1, 0 means none), "发送全部" to every row.
int batchRowCount(bool firstRows, const QString& countText, int rowCount);

// A tenant's phone and mobile numbers, found by tenant id when the row has
// one and by name only when it has none (first row by entry order). Empty
// when no tenant matches.
struct Contact {
    QString dhhm;
    QString sjhm;
};
Contact tenantContact(Tdbhouse& db, qint64 fkiid, const QString& fkxm);

// The addressee of a room row (fkiid, fkxm): the row's tenant name and the
// tenant's mobile number.
SmsRecipient roomRecipient(Tdbhouse& db, const Record& room);

// Sends text to the recipients of rows 0 .. count-1 in order. A row without
// a mobile number is a failure and is not sent; so is any send the modem
// does not report as sent (1). onRow is called with the 1-based counter
// before each row, onFailure for each failed row. Returns the number sent.
int sendToRows(SmsModem& modem, int count, const std::function<SmsRecipient(int)>& recipientAt, const QString& text,
               const std::function<void(int)>& onRow, const std::function<void(const SmsRecipient&)>& onFailure);

}  // namespace smssend
}  // namespace lk

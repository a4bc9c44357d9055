/*
 * Composes reminder texts, finds the tenants' mobile numbers in zf_fkxxb and sends the messages
 * one by one. batchRowCount gives a count of the kind sendToRows loops over, and roomRecipient
 * turns a room row into the recipient its callback must return.
 */
#include "register/smssend.h"
#include "platform/smsmodem.h"
#include "db/query.h"
#include <algorithm>

namespace lk::smssend {

QString messageText(const QString& typed, const QString& signature)
{
    return typed + signature;
}

int batchRowCount(bool firstRows, const QString& countText, int rowCount)
{
    if (!firstRows)
        return rowCount;
    const QString t = countText.trimmed();
    if (t.isEmpty())
        return std::min(1, rowCount);
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (!ok)  // only digits get in, so this is a count beyond any list
        return rowCount;
    // With 20 rows, "5" gives 5, "50" gives 20 and "-3" gives 0. Clamping before the cast keeps a
    // large count from overflowing int.
    return int(std::clamp<qint64>(n, 0, rowCount));
}

Contact tenantContact(Tdbhouse& db, qint64 fkiid, const QString& fkxm)
{
    Query q(db);
    if (fkiid > 0)
        q.add("select dhhm,sjhm from zf_fkxxb where iid= :iid ").bindInt("iid", fkiid);
    else
        q.add("select dhhm,sjhm from zf_fkxxb where fkxm= :fkxm order by iid limit 1").bind("fkxm", fkxm);
    q.open();
    if (q.isEmpty())
        return {};
    return {q.asString("dhhm"), q.asString("sjhm")};
}

SmsRecipient roomRecipient(Tdbhouse& db, const Record& room)
{
    const QString name = room.asString("fkxm");
    // A row without the fkiid column counts as 0, which makes tenantContact search by name.
    const qint64 fkiid = room.has("fkiid") ? room.asInt("fkiid") : 0;
    return {name, tenantContact(db, fkiid, name).sjhm.trimmed()};
}

int sendToRows(SmsModem& modem, int count, const std::function<SmsRecipient(int)>& recipientAt, const QString& text,
               const std::function<void(int)>& onRow, const std::function<void(const SmsRecipient&)>& onFailure)
{
    int sent = 0;
    for (int i = 0; i < count; ++i) {
        if (onRow)
            onRow(i + 1);
        const SmsRecipient r = recipientAt(i);
        // The blank test comes first, so the modem is never called without a number. A failed row
        // does not end the batch.
        if (!r.mobile.trimmed().isEmpty() && modem.Sms_Send(r.mobile.trimmed(), text) == 1) {
            ++sent;
            continue;
        }
        if (onFailure)
            onFailure(r);
    }
    return sent;
}

}  // namespace lk::smssend

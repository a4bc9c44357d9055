/*
 * Stores the program's parameters: lookup values, charging switches, reminder lead days and the
 * company lines of printouts. Some live in database tables, some in the settings object, and the
 * lead days in both. Where both are involved the database is written first, so an exception there
 * leaves the settings as they were. Input checks that refuse a value throw AppError with the text
 * to show.
 */
#include "admin/parameters.h"
#include "register/rooms.h"
#include "base/errors.h"
#include "base/tglobal.h"
#include "base/text.h"
#include "base/words.h"
#include "db/query.h"
#include "db/transaction.h"

namespace lk::parameters {

QStringList lookupKinds(Tdbhouse& db)
{
    Query q(db, "select distinct fzbz from zf_fjfzszb order by fzbz collate PINYIN");
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << q.asString("fzbz");
    return out;
}

std::shared_ptr<const ResultSet> lookupRows(Tdbhouse& db)
{
    Query q(db, "select * from zf_fjfzszb order by fzbz collate PINYIN, iid");
    return q.open().result();
}

bool addLookup(Tdbhouse& db, const QString& kind, const QString& value)
{
    // A refused value throws, while a pair that already exists is no error and only gives false.
    if (const auto r = rooms::lookupRefusal(kind, value))
        throw AppError(r->message);
    return rooms::addLookup(db, kind, value);
}

void deleteLookup(Tdbhouse& db, qint64 iid)
{
    Query(db, "delete from zf_fjfzszb where iid=:iid").bindInt("iid", iid).exec();
}

// The unit prices are reset whatever the switches say, even when neither has changed.
void saveFeeSwitches(Tdbhouse& db, TGlobal& settings, bool feeByArea, bool printReadings)
{
    Query(db, "update zf_sdfdjb set dfdj=0, sfdj=0").exec();
    settings.strmj = feeByArea ? words::kYes : words::kNo;
    settings.strdysd = printReadings ? words::kPrintReadingsOn : words::kPrintReadingsOff;
    settings.SaveSettings();
}

const QString kLeadDaysRule = QStringLiteral("提前天数应为0到%1之间的整数！").arg(kMaxLeadDays);

void saveLeadDays(Tdbhouse& db, TGlobal& settings, int days, const std::function<void(int, int)>& progress)
{
    Query let(db, "select fjbh, dqrq from zf_fjb where fjzt=:fjzt order by iid");
    let.bind("fjzt", words::kLet).open();
    const int total = let.recordCount();
    {
        Transaction t(db);
        // One statement serves all rooms; each pass binds a new room and date before running it
        // again.
        Query up(db, "update zf_fjb set yjrq=:yjrq where fjbh=:fjbh");
        int done = 0;
        for (let.first(); !let.eof(); let.next()) {
            const QDate end = let.asDate("dqrq");
            // With a lease end of 31 March and 10 lead days the alarm date is 21 March.
            up.bind("fjbh", let.asString("fjbh")).bindDate("yjrq", end.isValid() ? end.addDays(-days) : QDate()).exec();
            if (progress)
                progress(++done, total);
        }
        // Every room gets the lead days, not just the let ones handled in the loop.
        Query(db, "update zf_fjb set bjts=:bjts").bindInt("bjts", days).exec();
        t.commit();
    }
    // Reached only after the commit, so a failure while updating rooms leaves the old setting in
    // place.
    settings.ss_zjts = QString::number(days);
    settings.SaveSettings();
}

PrintInfo loadPrintInfo(Tdbhouse& db)
{
    // The new row starts with margin 2, the same value parseMargin() gives for an empty field.
    if (Query(db, "select iid from zf_dyszb order by iid limit 1").open().isEmpty())
        Query(db, "insert into zf_dyszb (gsmc, gsdh, gsdz, gsqt, zleft) values ('', '', '', '', 2)").exec();
    return printInfo(db);
}

std::optional<int> parseMargin(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 2;
    // Two characters keep the number within 0 to 99: "07" gives 7, while "100" is refused.
    if (t.size() > 2)
        return std::nullopt;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return t.toInt();
}

std::optional<fieldtext::Refused> printInfoRefusal(const PrintInfo& typed, const PrintInfo& stored)
{
    using namespace fieldtext;
    // The order of these entries is the index a refusal reports, and the print information window
    // uses it to pick the field to focus.
    return firstRefusal({{u"公司名称", typed.gsmc, kName, stored.gsmc},
                         {u"公司电话", typed.gsdh, kName, stored.gsdh},
                         {u"公司地址", typed.gsdz, kNote, stored.gsdz},
                         {u"其它说明", typed.gsqt, kNote, stored.gsqt}});
}

void savePrintInfo(Tdbhouse& db, const PrintInfo& info)
{
    Transaction t(db);
    // Compares with the row as it is now, not with the copy a window read earlier.
    if (const auto r = printInfoRefusal(info, printInfo(db)))
        throw AppError(r->message);
    loadPrintInfo(db);  // the row exists before the update
    // There is no where clause, as the table is meant to hold a single row.
    Query(db, "update zf_dyszb set gsmc=:gsmc, gsdh=:gsdh, gsdz=:gsdz, gsqt=:gsqt, zleft=:zleft")
        .bind("gsmc", info.gsmc)
        .bind("gsdh", info.gsdh)
        .bind("gsdz", info.gsdz)
        .bind("gsqt", info.gsqt)
        .bindInt("zleft", info.zleft)
        .exec();
    t.commit();
}

}  // namespace lk::parameters

/*
 * Queries and edits rooms, their tenants' names and their rental history, and describes the
 * columns of two printed lists. The queries start from a fixed condition and append further ones
 * for the filter fields that are filled in, with values bound rather than written into the SQL.
 * Renaming is the one operation that touches two tables: it makes its checks first, reports a
 * refusal as an enum value that renameRefusalText turns into a message, and writes only
 * afterwards, in a transaction.
 */
#include "finance/roomqueries.h"
#include "base/errors.h"
#include "base/pinyin.h"
#include "base/words.h"
#include "base/fieldtext.h"
#include "db/query.h"
#include "db/transaction.h"

namespace lk::finance {

std::shared_ptr<const ResultSet> roomStatus(Tdbhouse& db, const RoomStatusFilter& f)
{
    if (f.state.isEmpty())
        throw AppError(QStringLiteral("房间状态不能为空！"));
    Query q(db);
    // The brackets matter: "and" binds tighter than "or", so without them the conditions added
    // below would limit only the rooms matched by fjmc.
    q.add("select * from zf_fjb where (fjbh like :fjbh or fjmc like :fjmc )");
    q.bindStartsWith("fjbh", f.text).bindStartsWith("fjmc", f.text);
    if (f.state == words::kVacant || f.state == words::kLet) {
        q.add("and fjzt= :fjzt").bind("fjzt", f.state);
        if (!f.area.isEmpty())
            q.add("and ssqy= :ssqy").bind("ssqy", f.area);
        if (!f.building.isEmpty() && f.building != words::kAll)
            q.add("and zmc= :zmc").bind("zmc", f.building);
    } else {
        // Reached for each state other than vacant and let. Reservation is kept in its own column,
        // fjydzt, so a reserved room is found whatever its fjzt says.
        q.add("and fjydzt= :fjydzt").bind("fjydzt", words::kReserved);
        if (!f.area.isEmpty())
            q.add("and ssqy= :ssqy").bind("ssqy", f.area);
    }
    switch (f.order) {
    case RoomOrder::Entry:
        q.add("order by iid");
        break;
    case RoomOrder::Location:
        q.add("order by ssqy collate PINYIN, zmc collate PINYIN, dymc collate PINYIN, fjbh");
        break;
    case RoomOrder::LeaseStart:
        q.add("order by ksrq,iid");
        break;
    }
    q.open();
    return q.result();
}

QString contactLine(Tdbhouse& db, qint64 fkiid, const QString& fkxm)
{
    Query q(db);
    // An id identifies the tenant directly. Without one the name decides, and of several tenants
    // with the same name the one with the lowest iid is used.
    if (fkiid > 0)
        q.add("select dhhm,sjhm from zf_fkxxb where iid= :iid").bindInt("iid", fkiid);
    else
        q.add("select dhhm,sjhm from zf_fkxxb where fkxm= :fkxm order by iid limit 1").bind("fkxm", fkxm);
    q.open();
    if (q.isEmpty())
        return QStringLiteral("用户联系方式:");
    return QStringLiteral("用户联系方式:") + q.asString("dhhm") + QStringLiteral("   ") + q.asString("sjhm");
}

namespace {

// Shared by renameTenant, which only asks whether there is a refusal, and renameRefusalText, which
// shows its wording, so the test and the message cannot disagree.
std::optional<QString> badName(const QString& name)
{
    return fieldtext::refusal(QStringLiteral("姓名"), name.trimmed(), fieldtext::kName);
}

}  // namespace

QString renameRefusalText(RenameRefusal r, const QString& newName)
{
    switch (r) {
    case RenameRefusal::EmptyName:
        return QStringLiteral("姓名不能为空！");
    case RenameRefusal::BadName:
        return badName(newName).value_or(QString());
    case RenameRefusal::NoTenant:
        return QStringLiteral("此房间没有租户，不能修改姓名！");
    case RenameRefusal::NoRoom:
        return QStringLiteral("此房间已不存在，请重新查询！");
    case RenameRefusal::None:
        break;
    }
    return {};
}

// Checks run from the typed name to the room to its tenant, and the first failure is returned
// before anything is written.
RenameRefusal renameTenant(Tdbhouse& db, qint64 roomIid, const QString& newName)
{
    const QString name = newName.trimmed();
    if (name.isEmpty())
        return RenameRefusal::EmptyName;
    if (badName(name))
        return RenameRefusal::BadName;
    Query room(db);
    room.add("select fkxm, fkiid from zf_fjb where iid= :iid").bindInt("iid", roomIid).open();
    if (room.isEmpty())
        return RenameRefusal::NoRoom;
    const QString oldName = room.asString("fkxm");
    qint64 tenantIid = room.asInt("fkiid");
    if (tenantIid <= 0) {
        if (oldName.trimmed().isEmpty())
            return RenameRefusal::NoTenant;
        // No id on the row: only a name that points at one tenant is followed.
        Query t(db);
        // Two rows are enough to see that a name is ambiguous. With one match that tenant is
        // renamed as well; with none or two the id becomes 0 and only the room row changes.
        t.add("select iid from zf_fkxxb where fkxm= :fkxm order by iid limit 2").bind("fkxm", oldName).open();
        tenantIid = t.recordCount() == 1 ? t.asInt("iid") : 0;
    }
    // Both updates share one transaction, so the room and the tenant record cannot end up with
    // different names when the second update fails.
    Transaction tr(db);
    Query(db, "update zf_fjb set fkxm= :fkxm where iid= :iid").bind("fkxm", name).bindInt("iid", roomIid).exec();
    if (tenantIid > 0)
        // the tenant search goes by name or initials: both follow the new name
        Query(db, "update zf_fkxxb set fkxm= :fkxm, pyzjh= :pyzjh where iid= :iid")
            .bind("fkxm", name)
            .bind("pyzjh", PinyinInitials(name))
            .bindInt("iid", tenantIid)
            .exec();
    tr.commit();
    return RenameRefusal::None;
}

std::shared_ptr<const ResultSet> rentalHistory(Tdbhouse& db, const RentalHistoryFilter& f)
{
    Query q(db);
    // The room matches by its start but the tenant below must match in full. This condition is
    // present even for an empty room, so the optional parts can begin with "and".
    q.add("select * from zf_fjczbakb where fjbh like :fjbh").bindStartsWith("fjbh", f.room);
    if (!f.tenant.isEmpty())
        q.add("and fkxm= :fkxm").bind("fkxm", f.tenant);
    if (!f.area.isEmpty())
        q.add("and ssqy= :ssqy").bind("ssqy", f.area);
    q.add("order by fjbh,ksrq,iid");
    q.open();
    return q.result();
}

void deleteHistoryRow(Tdbhouse& db, qint64 iid)
{
    Query(db, "delete from zf_fjczbakb where iid= :iid").bindInt("iid", iid).exec();
}

ListResult deposits(Tdbhouse& db, const DepositFilter& f)
{
    Query q(db);
    // Column names cannot be bound as parameters, so the list is put into the text. It has to
    // contain yjje, because columnCents returns 0 for a column it does not find.
    q.add(QStringLiteral("select %1 from zf_fjb where (fjbh like :fjbh or fjmc like :fjmc )").arg(kDepositColumns));
    q.bindStartsWith("fjbh", f.text).bindStartsWith("fjmc", f.text);
    q.add("and fjzt= :fjzt").bind("fjzt", words::kLet);
    if (!f.area.isEmpty())
        q.add("and ssqy= :ssqy").bind("ssqy", f.area);
    q.add("order by fjbh");
    q.open();
    ListResult r;
    r.rows = q.result();
    r.totalCents = columnCents(*r.rows, QStringLiteral("yjje"));
    return r;
}

ListReport roomStatusReport()
{
    // No summary label is set, so the report has no sums and no extra page. The 13 weights add up
    // to 13.2 over the 281 mm of a landscape line: 1.1 gives about 23.4 mm and 1.8 about 38.3 mm.
    ListReport r;
    r.title = QStringLiteral("房间出租情况报表");
    r.orientation = QPageLayout::Landscape;
    const auto R = ListAlign::Right;
    r.columns = {{QStringLiteral("房间编号"), "fjbh", 1.1},    {QStringLiteral("房间名称"), "fjmc", 1.8},
                 {QStringLiteral("房间类型"), "fjlx", 0.9},    {QStringLiteral("房间状态"), "fjzt", 0.9},
                 {QStringLiteral("房间面积"), "fjmj", 0.9, R}, {QStringLiteral("房间用途"), "fjyt", 0.9},
                 {QStringLiteral("日租价格"), "rzjg", 0.9, R}, {QStringLiteral("月租价格"), "yzjg", 0.9, R},
                 {QStringLiteral("水表度数"), "sbds", 0.9, R}, {QStringLiteral("电表度数"), "dbds", 0.9, R},
                 {QStringLiteral("出租类型"), "czlx", 0.9},    {QStringLiteral("租赁日期"), "ksrq", 1.1},
                 {QStringLiteral("结束日期"), "dqrq", 1.1}};
    return r;
}

ListReport rentalHistoryReport()
{
    ListReport r;
    r.title = QStringLiteral("房间出租历史报表");
    const auto R = ListAlign::Right;
    // Nine columns fit the default portrait page: the weights add up to 9.6 over 194 mm, so the
    // narrowest, 0.8, gets about 16.2 mm. The field names must match columns of the rows from
    // rentalHistory, or the column prints blank.
    r.columns = {{QStringLiteral("房间编号"), "fjbh", 1.1},    {QStringLiteral("房间名称"), "fjmc", 1.8},
                 {QStringLiteral("房间类型"), "fjlx", 0.9},    {QStringLiteral("电表度数"), "dbds", 0.9, R},
                 {QStringLiteral("水表度数"), "sbds", 0.9, R}, {QStringLiteral("租赁日期"), "ksrq", 1.1},
                 {QStringLiteral("到期日期"), "dqrq", 1.1},    {QStringLiteral("房客姓名"), "fkxm", 1},
                 {QStringLiteral("住户人数"), "rs", 0.8, R}};
    return r;
}

}  // namespace lk::finance

#include "finance/chargequeries.h"
#include "base/errors.h"
#include "base/text.h"
#include "base/words.h"
#include "db/query.h"
#include "db/values.h"

namespace lk::finance {

namespace {

ListResult finish(Query& q)
{
    q.open();
    ListResult r;
    r.rows = q.result();
    r.totalCents = columnCents(*r.rows, QStringLiteral("ssje"));
    return r;
}

// Date range on one column: on or after the first day, before the day after
// the last, so lines charged during the last day count.
void addDateRange(Query& q, const QString& column, const QString& from, const QString& to)
{
    const auto d1 = dateFilter(from);
    const auto d2 = dateFilter(to);
    if (d1)
        q.add(QStringLiteral("and %1>= :d1").arg(column)).bindDate("d1", *d1);
    if (d2)
        q.add(QStringLiteral("and %1< :d2").arg(column)).bindDate("d2", d2->addDays(1));
}

// searched: the planner may read the rows through an index on the column;
// else it only tests the rows another condition found.
void addEquals(Query& q, const QString& column, const QString& value, bool searched = true)
{
    if (!value.isEmpty())
        q.add(QStringLiteral("and %1%2= :%2").arg(QLatin1String(searched ? "" : "+"), column)).bind(column, value);
}

bool hasBuilding(const QString& building)
{
    return !building.isEmpty() && building != words::kAll;
}

void addBuilding(Query& q, const QString& building, bool searched = true)
{
    if (hasBuilding(building))
        addEquals(q, QStringLiteral("zmc"), building, searched);
}

void addRemark(Query& q, const QString& remark)
{
    if (!fieldtext::cleaned(remark).isEmpty())
        q.add("and bzsm like :bzsm").bindContains("bzsm", remark);
}

QStringList firstColumn(Query& q)
{
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << valueToString(q.current().resultSet()->rows[q.recNo()][0]);
    return out;
}

// "0" or empty means any; anything else must be a whole number.
qint64 periodValue(const QString& text, const QString& what)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    const auto v = parseInteger(t);
    if (!v)
        throw AppError(QStringLiteral("“%1”不是有效的%2！").arg(text, what));
    return *v;
}

}  // namespace

std::optional<QDate> dateFilter(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const auto d = parseDate(t);
    if (!d)
        throw AppError(QStringLiteral("“%1”不是有效的日期！").arg(text));
    return d;
}

QStringList areaNames(Tdbhouse& db)
{
    Query q(db);
    q.add("select fznr from zf_fjfzszb where fzbz= :fzbz order by iid").bind("fzbz", QStringLiteral("所属区域"));
    return firstColumn(q);
}

QStringList buildingNames(Tdbhouse& db)
{
    Query q(db, "select distinct zmc from zf_fjb order by zmc collate PINYIN");
    QStringList out{words::kAll};
    for (const QString& b : firstColumn(q))
        if (!b.isEmpty())
            out << b;
    return out;
}

QStringList chargeItemNames(Tdbhouse& db)
{
    Query q(db, "select sfmc from zf_sfxmb order by iid");
    return firstColumn(q);
}

QStringList roomNumbers(Tdbhouse& db)
{
    Query q(db, "select fjbh from zf_fjb order by iid");
    return firstColumn(q);
}

namespace {

// A list's order: in SQL and as the program sorts it, each field as the
// lists order it (names in the collation PINYIN, the room number without
// regard to case, as in the table).
void setOrder(PagedList& l, const QStringList& fields)
{
    QStringList sql;
    l.order.clear();
    for (const QString& f : fields) {
        const SortKey key = listOrderKey(f);
        sql << (key.pinyin ? f + QStringLiteral(" collate PINYIN") : f);
        l.order.push_back(key);
    }
    l.orderBy = sql.join(QStringLiteral(", "));
}

// The index a list's first page walks (see the indexes of schema version
// 6): for a building or an area one that starts with it and goes on in the
// list's order, so the walk reads that building's or area's rows only. A
// tenant's rows are few: the planner finds them by the tenant and sorts
// them, rather than walk an index in the list's order to find them.
QString firstPageIndex(const QString& table, const char* order, const QString& tenant, const QString& area,
                       const QString& building)
{
    if (!tenant.isEmpty())
        return {};
    QString name = QStringLiteral("ix_%1_%2").arg(table, QLatin1String(order));
    if (hasBuilding(building))
        return name + QStringLiteral("_zmc");
    if (!area.isEmpty())
        return name + QStringLiteral("_ssqy");
    return name;
}

// Of a paid list's filters only the narrowest is searched through an index:
// a tenant's rows, else a building's, else an area's. Without it the planner
// may prefer an area's index that holds every column it reads to the
// tenant's, and read the whole area.
void addPlaceFilter(Query& q, const QString& tenant, const QString& area, const QString& building)
{
    addEquals(q, QStringLiteral("ssqy"), area, tenant.isEmpty() && !hasBuilding(building));
    addBuilding(q, building, tenant.isEmpty());
}

// The room (start of its number or name), the tenant and the date range
// of a paid list.
void addPaidFilter(Query& q, const QString& room, const QString& tenant, const QString& dateField,
                   const QString& from, const QString& to)
{
    q.add("where (fjbh like :fjbh or fjmc like :fjmc )");
    q.bindStartsWith("fjbh", room).bindStartsWith("fjmc", room);
    addEquals(q, QStringLiteral("fkxm"), tenant);
    addDateRange(q, dateField, from, to);
}

}  // namespace

PagedList chargeSummaryList(const ChargeSummaryFilter& f)
{
    PagedList l;
    l.table = QStringLiteral("zf_fjsfhzb");
    l.filter = [f](Query& q) {
        addPaidFilter(q, f.room, f.tenant, QStringLiteral("jzrq"), f.from, f.to);
        addPlaceFilter(q, f.tenant, f.area, f.building);
    };
    l.totals = QStringLiteral("lk_cents(ssje) as ssje");
    switch (f.order) {
    case SummaryOrder::Location:
        setOrder(l, {"ssqy", "zmc", "fjbh", "iid"});
        l.orderIndex = firstPageIndex(l.table, "place", f.tenant, f.area, f.building);
        break;
    case SummaryOrder::FeeMonth:
        setOrder(l, {"nf", "yf", "fjbh", "iid"});
        break;
    case SummaryOrder::Tenant:
        setOrder(l, {"fkxm", "fjbh", "iid"});
        l.orderIndex = firstPageIndex(l.table, "tenant", f.tenant, f.area, f.building);
        break;
    }
    return l;
}

std::shared_ptr<const ResultSet> receiptLines(Tdbhouse& db, const QString& zdlsh, const QString& fjbh)
{
    Query q(db);
    // A manual entry has no serial: it is nobody's receipt.
    q.add("select * from zf_fjsfmxb where zdlsh= :zdlsh and fjbh= :fjbh and zdlsh<>'' order by fjbh,nf,yf,iid");
    q.bind("zdlsh", zdlsh).bind("fjbh", fjbh).open();
    return q.result();
}

PagedList chargeDetailList(const ChargeDetailFilter& f)
{
    PagedList l;
    l.columns = kDetailColumns;
    l.table = QStringLiteral("zf_fjsfmxb");
    l.filter = [f](Query& q) {
        addPaidFilter(q, f.room, f.tenant, QStringLiteral("sfrq"), f.from, f.to);
        addEquals(q, QStringLiteral("fymc"), f.item);
        addPlaceFilter(q, f.tenant, f.area, f.building);
    };
    l.totals = QStringLiteral("lk_cents(ssje) as ssje");
    if (f.order == DetailOrder::Location) {
        setOrder(l, {"ssqy", "zmc", "dymc", "fjbh", "iid"});
        l.orderIndex = firstPageIndex(l.table, "place", f.tenant, f.area, f.building);
    } else {
        setOrder(l, {"fkxm", "fjbh", "iid"});
        l.orderIndex = firstPageIndex(l.table, "tenant", f.tenant, f.area, f.building);
    }
    return l;
}

ListResult utilityArrears(Tdbhouse& db, const UtilityArrearsFilter& f)
{
    const qint64 year = periodValue(f.year, QStringLiteral("年份"));
    const qint64 month = periodValue(f.month, QStringLiteral("月份"));
    Query q(db);
    q.add("select * from zf_fjsfmxlsb where sfsf= :sfsf and sflx= :sflx").bind("sfsf", words::kPending);
    q.bind("sflx", f.power ? words::kPower : words::kWater);
    q.add("and fjbh like :fjbh").bindStartsWith("fjbh", f.room);
    if (year != 0)
        q.add("and nf= :nf").bindInt("nf", year);
    if (month != 0)
        q.add("and yf= :yf").bindInt("yf", month);
    addEquals(q, QStringLiteral("ssqy"), f.area);
    addBuilding(q, f.building);
    addRemark(q, f.remark);
    q.add("order by iid");
    return finish(q);
}

ListResult otherArrears(Tdbhouse& db, const OtherArrearsFilter& f)
{
    Query q(db);
    q.add("select * from zf_fjsfmxlsb where sfsf= :sfsf").bind("sfsf", words::kPending);
    q.add("and (sflx is null or sflx not in (:k1, :k2))").bind("k1", words::kPower).bind("k2", words::kWater);
    q.add("and fjbh like :fjbh").bindStartsWith("fjbh", f.room);
    addDateRange(q, QStringLiteral("jzrq"), f.from, f.to);
    addEquals(q, QStringLiteral("ssqy"), f.area);
    addBuilding(q, f.building);
    addRemark(q, f.remark);
    q.add("order by iid");
    return finish(q);
}

ArrearsDeletion deleteArrears(Tdbhouse& db, qint64 iid)
{
    if (!db.isSuperOperator())
        throw AppError(QStringLiteral("您不是ADMIN用户，不能使用本功能！"));
    Query line(db);
    line.add("select zdlsh, fjbh from zf_fjsfmxlsb where iid= :iid and sfsf= :sfsf");
    line.bindInt("iid", iid).bind("sfsf", words::kPending).open();
    if (line.isEmpty())
        return {};
    const QString zdlsh = line.asString("zdlsh");
    ArrearsDeletion d;
    d.wholeSlip = !zdlsh.trimmed().isEmpty();
    Query q(db);
    if (d.wholeSlip)
        q.add("delete from zf_fjsfmxlsb where zdlsh= :zdlsh and fjbh= :fjbh and sfsf= :sfsf")
            .bind("zdlsh", zdlsh)
            .bind("fjbh", line.asString("fjbh"));
    else
        q.add("delete from zf_fjsfmxlsb where iid= :iid and sfsf= :sfsf").bindInt("iid", iid);
    d.lines = q.bind("sfsf", words::kPending).exec();
    return d;
}

ListReport chargeSummaryReport()
{
    ListReport r;
    r.title = QStringLiteral("收费汇总报表");
    r.summaryLabel = QStringLiteral("合计栏：");
    const auto R = ListAlign::Right;
    r.columns = {{QStringLiteral("手工单号"), "sgdh", 1.1},        {QStringLiteral("房间编号"), "fjbh", 1.1},
                 {QStringLiteral("房间名称"), "fjmc", 1.6},        {QStringLiteral("房间类型"), "fjlx", 0.9},
                 {QStringLiteral("房客姓名"), "fkxm", 1},          {QStringLiteral("应收金额"), "ysfje", 1, R, true},
                 {QStringLiteral("扣折金额"), "zkje", 1, R, true}, {QStringLiteral("实收金额"), "ssje", 1, R, true},
                 {QStringLiteral("操作员"), "czy", 0.8},           {QStringLiteral("收费日期"), "jzrq", 1.6}};
    return r;
}

ListReport chargeDetailReport()
{
    ListReport r;
    r.title = QStringLiteral("收费明细报表");
    r.summaryLabel = QStringLiteral("合计栏：");
    const auto R = ListAlign::Right;
    r.columns = {{QStringLiteral("房间编号"), "fjbh", 1.1}, {QStringLiteral("房间名称"), "fjmc", 1.6},
                 {QStringLiteral("手工单号"), "sgdh", 1},   {QStringLiteral("费用名称"), "fymc", 1.1},
                 {QStringLiteral("房客姓名"), "fkxm", 1},   {QStringLiteral("单价"), "dj", 0.8, R},
                 {QStringLiteral("数量"), "sl", 0.7, R},    {QStringLiteral("收费金额"), "ssje", 1, R, true},
                 {QStringLiteral("操作员"), "czy", 0.8},    {QStringLiteral("收费日期"), "sfrq", 1.6}};
    return r;
}

}  // namespace lk::finance

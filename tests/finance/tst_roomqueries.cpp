/*
 * Runs the room queries and tenant edits of the finance code against real tables and compares what
 * they return or leave behind. Each test builds its own test::TestEnv, inserts just the rows that
 * tell a right answer from a near miss, calls the function and then reads rows or single values
 * back through SQL. Nothing is shared between tests, but inside one the steps build on each other:
 * filters keep the fields set earlier, and later renames count on the names left by earlier ones.
 * The last tests ask SQLite for its query plans, so there the statement text and the index names
 * matter and not the rows.
 */
#include "base/errors.h"
#include "base/paths.h"
#include "db/schema.h"
#include "finance/roomqueries.h"
#include "financefixture.h"
#include "base/words.h"
#include "db/query.h"
#include "db/resultrows.h"
#include <QtTest>

using namespace lk;
using namespace lk::finance;
using lk::test::addRoom;

namespace {

// Reduces a result to its room numbers in row order, so that one comparison checks which rooms
// came back and how they were sorted. An empty result gives an empty list; rs must not be null.
QStringList rooms(const std::shared_ptr<const ResultSet>& rs)
{
    QStringList out;
    for (int i = 0; i < rs->size(); ++i)
        out << Record(rs, i).asString("fjbh");
    return out;
}

}  // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class TstRoomQueries : public QObject {
    Q_OBJECT

private slots:
    // One filter object serves the whole test, so each check also carries the state, order,
    // building and area set before it.
    void roomsByState()
    {
        test::TestEnv env;
        addRoom(env, "101");
        addRoom(env, "102", {{"fjzt", QStringLiteral("已租")}, {"ksrq", "2024-03-01"}});
        addRoom(env, "103", {{"fjzt", QStringLiteral("已租")}, {"ksrq", "2024-01-01"}, {"zmc", QStringLiteral("2幢")}});
        addRoom(env, "104", {{"fjydzt", QStringLiteral("预订")}, {"zmc", QStringLiteral("2幢")}});
        // Let and reserved at once, and without a start date: 105 has to turn up in both lists.
        addRoom(
            env, "105",
            {{"fjzt", QStringLiteral("已租")}, {"fjydzt", QStringLiteral("预订")}, {"ssqy", QStringLiteral("B区")}});

        RoomStatusFilter f;
        f.state = words::kLet;
        QCOMPARE(rooms(roomStatus(env.db, f)), QStringList({"102", "103", "105"}));
        f.order = RoomOrder::LeaseStart;
        QCOMPARE(rooms(roomStatus(env.db, f)).first(), QString("105"));  // no start date sorts first
        // 103 and 104 both stand in 2幢, but only 103 is let, so state and building must hold
        // together. The LeaseStart order is still set.
        f.building = QStringLiteral("2幢");
        QCOMPARE(rooms(roomStatus(env.db, f)), QStringList{"103"});
        // reserved: by the reservation flag whatever the state, the building plays no part
        f.state = kStateReservedItem;
        // 104 stands in 2幢 and is still expected below, which a filter that applied 1幢 would drop.
        f.building = QStringLiteral("1幢");
        f.order = RoomOrder::Entry;
        QCOMPARE(rooms(roomStatus(env.db, f)), QStringList({"104", "105"}));
        // Unlike the building, the area does narrow the reserved list: 104 falls out and 105
        // stays.
        f.area = QStringLiteral("B区");
        QCOMPARE(rooms(roomStatus(env.db, f)), QStringList{"105"});
        // An empty state is an error and does not mean every room.
        f.state.clear();
        QVERIFY_THROWS_EXCEPTION(AppError, roomStatus(env.db, f));
    }

    // Two tenants share the name 王伟 and the room points at the second through fkiid. A rename that
    // went by name would change both, so the checks read each tenant by its iid.
    void renameChangesTheOneTenantOfTheRow()
    {
        test::TestEnv env;
        const qint64 t1 = test::insertRow(env.db, "zf_fkxxb",
                                          {{"fkxm", QStringLiteral("王伟")}, {"sjhm", "13800000001"}});
        const qint64 t2 = test::insertRow(env.db, "zf_fkxxb",
                                          {{"fkxm", QStringLiteral("王伟")}, {"sjhm", "13800000002"}});
        const qint64 room = addRoom(
            env, "101", {{"fjzt", QStringLiteral("已租")}, {"fkxm", QStringLiteral("王伟")}, {"fkiid", t2}});
        test::insertRow(env.db, "zf_fjczbakb", {{"fjbh", "101"}, {"fkxm", QStringLiteral("王伟")}, {"fkiid", t2}});

        // A name of blanks only counts as empty. The next call shows the trimming on a real name:
        // " 王卫 " is stored as 王卫.
        QCOMPARE(renameTenant(env.db, room, "  "), RenameRefusal::EmptyName);
        QCOMPARE(renameTenant(env.db, room, QStringLiteral(" 王卫 ")), RenameRefusal::None);
        QCOMPARE(env.scalar("select fkxm from zf_fjb where fjbh='101'"), QStringLiteral("王卫"));
        QCOMPARE(env.scalar(QStringLiteral("select fkxm from zf_fkxxb where iid=%1").arg(t2)), QStringLiteral("王卫"));
        // The tenant was inserted without pyzjh, so the initials found here come from the rename.
        QCOMPARE(env.scalar(QStringLiteral("select pyzjh from zf_fkxxb where iid=%1").arg(t2)), QString("ww"));
        QCOMPARE(env.scalar(QStringLiteral("select fkxm from zf_fkxxb where iid=%1").arg(t1)), QStringLiteral("王伟"));
        QCOMPARE(env.scalar("select fkxm from zf_fjczbakb"), QStringLiteral("王伟"));  // history keeps its copy

        // no tenant on the row: refused, nothing renamed (not every nameless tenant)
        test::insertRow(env.db, "zf_fkxxb", {{"fkxm", ""}});
        const qint64 vacant = addRoom(env, "102");
        QCOMPARE(renameTenant(env.db, vacant, QStringLiteral("李娜")), RenameRefusal::NoTenant);
        QCOMPARE(env.count("zf_fkxxb", "fkxm='李娜'"), 0);
        // coalesce lets a null and an empty name both pass as still nameless.
        QCOMPARE(env.scalar("select coalesce(fkxm,'') from zf_fjb where fjbh='102'"), QString());

        // an old row without tenant id: the name is followed only to a single tenant
        const qint64 old = addRoom(env, "103", {{"fkxm", QStringLiteral("王伟")}});
        QCOMPARE(renameTenant(env.db, old, QStringLiteral("张三")), RenameRefusal::None);
        QCOMPARE(env.count("zf_fkxxb", "fkxm='张三'"), 1);  // t1, the only 王伟 left
        const qint64 twice = addRoom(env, "104", {{"fkxm", QStringLiteral("王卫")}});
        // With t2, renamed above, this makes two tenants called 王卫, so the name of room 104 no
        // longer points to one person. The room itself is still renamed and the call reports None.
        test::insertRow(env.db, "zf_fkxxb", {{"fkxm", QStringLiteral("王卫")}});
        QCOMPARE(renameTenant(env.db, twice, QStringLiteral("赵六")), RenameRefusal::None);
        QCOMPARE(env.count("zf_fkxxb", "fkxm='赵六'"), 0);  // two namesakes: neither
        QCOMPARE(env.scalar("select fkxm from zf_fjb where fjbh='104'"), QStringLiteral("赵六"));
        QCOMPARE(renameTenant(env.db, 9999, QStringLiteral("赵六")), RenameRefusal::NoRoom);
    }

    // The tenant found again under the new name's initials, which differ
    // from the old ones ("ww").
    void renameGivesTheNewInitials_data()
    {
        // "typed" goes into the rename and "name" is what must be stored; they differ only in the
        // row with blanks around the name.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("other surname") << QStringLiteral("李娜") << QStringLiteral("李娜") << "ln";
        QTest::newRow("four characters") << QStringLiteral("欧阳修文") << QStringLiteral("欧阳修文") << "oyxw";
        QTest::newRow("letters kept") << QStringLiteral("Tom李") << QStringLiteral("Tom李") << "Toml";
        QTest::newRow("blanks around") << QStringLiteral(" 张三 ") << QStringLiteral("张三") << "zs";
    }
    void renameGivesTheNewInitials()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        QFETCH(QString, initials);
        test::TestEnv env;
        // Starts with the initials "ww", which none of the data rows expects, so initials left
        // unchanged fail in every row.
        const qint64 t = test::insertRow(env.db, "zf_fkxxb", {{"fkxm", QStringLiteral("王伟")}, {"pyzjh", "ww"}});
        const qint64 room =
            addRoom(env, "101", {{"fjzt", QStringLiteral("已租")}, {"fkxm", QStringLiteral("王伟")}, {"fkiid", t}});
        QCOMPARE(renameTenant(env.db, room, typed), RenameRefusal::None);
        // Joining the two columns checks name and initials in one read. In SQL the joined text is
        // null if either part is null, so a missing value fails too.
        QCOMPARE(env.scalar(QStringLiteral("select fkxm || '/' || pyzjh from zf_fkxxb where iid=%1").arg(t)),
                 name + "/" + initials);
        QCOMPARE(env.scalar("select fkxm from zf_fjb where fjbh='101'"), name);
    }

    // The id decides between namesakes. Without one (0) the name is looked up, and of the two
    // called 王伟 the one entered first answers; an unknown name leaves the bare label.
    void contactByTenantId()
    {
        test::TestEnv env;
        test::insertRow(env.db, "zf_fkxxb",
                        {{"fkxm", QStringLiteral("王伟")}, {"dhhm", "010-1"}, {"sjhm", "13800000001"}});
        const qint64 t2 = test::insertRow(
            env.db, "zf_fkxxb", {{"fkxm", QStringLiteral("王伟")}, {"dhhm", "010-2"}, {"sjhm", "13800000002"}});
        QCOMPARE(contactLine(env.db, t2, QStringLiteral("王伟")), QStringLiteral("用户联系方式:010-2   13800000002"));
        QCOMPARE(contactLine(env.db, 0, QStringLiteral("王伟")), QStringLiteral("用户联系方式:010-1   13800000001"));
        QCOMPARE(contactLine(env.db, 0, QStringLiteral("无名")), QStringLiteral("用户联系方式:"));
    }

    void historyByRoomStartAndWholeName()
    {
        test::TestEnv env;
        // The first entry spells out std::tuple so that the braces after it can take the same
        // type. A-10 is entered before A-1, so the order expected below cannot be mere entry
        // order.
        for (const auto& [room, name, start] : {std::tuple{"A-10", "王伟", "2024-02-01"},
                                                {"A-1", "王伟伟", "2024-01-01"},
                                                {"A-1", "王伟", "2023-01-01"},
                                                {"B-1", "王伟", "2023-01-01"}})
            test::insertRow(
                env.db, "zf_fjczbakb",
                {{"fjbh", room}, {"fkxm", QString::fromUtf8(name)}, {"ksrq", start}, {"ssqy", QStringLiteral("A区")}});
        RentalHistoryFilter f;
        f.room = "A-1";
        // The room matches by its start: "A-1" finds A-10 and both A-1 rows, but not B-1.
        QCOMPARE(rentalHistory(env.db, f)->size(), 3);
        f.tenant = QStringLiteral("王伟");
        const auto rs = rentalHistory(env.db, f);
        // The tenant matches whole, so 王伟伟 is left out although it begins with 王伟.
        QCOMPARE(rooms(rs), QStringList({"A-1", "A-10"}));
        QCOMPARE(Record(rs, 0).asString("ksrq"), QString("2023-01-01"));
        // Deletes by iid, so one of the four rows goes and the other rows of the same room or
        // tenant stay.
        deleteHistoryRow(env.db, Record(rs, 0).asInt("iid"));
        QCOMPARE(env.count("zf_fjczbakb"), 3);
    }

    void depositTotalCountsLetRoomsOnly()
    {
        test::TestEnv env;
        addRoom(env, "101", {{"fjzt", QStringLiteral("已租")}, {"yjje", 1000.1}});
        addRoom(env, "102", {{"fjzt", QStringLiteral("已租")}});  // let without deposit
        addRoom(env, "103", {{"yjje", 500.0}});                   // vacant, an old deposit left
        addRoom(env, "201", {{"fjzt", QStringLiteral("已租")}, {"yjje", 0.2}, {"ssqy", QStringLiteral("B区")}});
        ListResult r = deposits(env.db, {});
        QCOMPARE(rooms(r.rows), QStringList({"101", "102", "201"}));
        // 1000.1 + 0.2: room 102 is listed but adds nothing, and the 500 of the vacant room 103 is
        // left out.
        QCOMPARE(r.totalText(), QString("1000.3"));
        r = deposits(env.db, {QString(), QStringLiteral("B区")});
        QCOMPARE(r.totalText(), QString("0.2"));
        // No room matches "9", and the total of no rows must read "0", not an empty text.
        QCOMPARE(deposits(env.db, {"9", QString()}).totalText(), QString("0"));
    }

    // Each row pairs a statement with text its plan must contain. A pattern of '%' narrows
    // nothing, so in those rows another condition has to lead to the index.
    void queryPlansSearchAnIndex_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("index");
        QTest::newRow("receipts by date") << "select * from zf_fjsfhzb where (fjbh like '%' or fjmc like '%') "
                                             "and jzrq>= '2024-04-01' and jzrq< '2024-05-02'"
                                          << "ix_zf_fjsfhzb_jzrq";
        // SQLite can answer an OR through indexes only if both sides have one, so naming the fjmc
        // index here also depends on fjbh being indexed.
        QTest::newRow("receipts by room or name")
            << "select * from zf_fjsfhzb where (fjbh like 'A-1%' or fjmc like 'A-1%')"
            << "ix_zf_fjsfhzb_fjmc";
        QTest::newRow("lines of a receipt")
            << "select * from zf_fjsfmxb where zdlsh= 'SF1' and fjbh= '101' and zdlsh<>''"
            << "ix_zf_fjsfmxb_zdlsh";
        QTest::newRow("paid lines by date") << "select * from zf_fjsfmxb where (fjbh like '%' or fjmc like '%') "
                                               "and sfrq>= '2024-04-01' and sfrq< '2024-05-02'"
                                            << "ix_zf_fjsfmxb_sfrq";
        QTest::newRow("paid lines by room or name")
            << "select * from zf_fjsfmxb where (fjbh like 'A-1%' or fjmc like 'A-1%')"
            << "ix_zf_fjsfmxb_fjmc";
        QTest::newRow("unpaid meters")
            << "select * from zf_fjsfmxlsb where sfsf= '否' and sflx= '电费' and fjbh like '%'"
            << "ix_zf_fjsfmxlsb_arrears";
        QTest::newRow("unpaid others")
            << "select * from zf_fjsfmxlsb where sfsf= '否' and (sflx is null or sflx not in "
               "('电费', '水费')) and fjbh like '%' and jzrq>= '2024-04-01' and jzrq< '2024-05-02'"
            << "ix_zf_fjsfmxlsb_sfsf_jzrq";
        // Only the common start of the index names is given, so any index of this table with that
        // prefix will do.
        QTest::newRow("unpaid of a serial")
            << "delete from zf_fjsfmxlsb where zdlsh= 'SF1' and fjbh= '101' and sfsf= '否'"
            << "ix_zf_fjsfmxlsb_";
        QTest::newRow("rooms by state")
            << "select * from zf_fjb where (fjbh like '%' or fjmc like '%') and fjzt= '已租'"
            << "ix_zf_fjb_fjzt";
        QTest::newRow("reserved rooms")
            << "select * from zf_fjb where (fjbh like '%' or fjmc like '%') and fjydzt= '预订'"
            << "ix_zf_fjb_fjydzt";
        QTest::newRow("history by room") << "select * from zf_fjczbakb where fjbh like 'A-1%' order by fjbh,ksrq,iid"
                                         << "ix_zf_fjczbakb_fjbh";
        QTest::newRow("history by tenant") << "select * from zf_fjczbakb where fjbh like '%' and fkxm= '王伟'"
                                           << "ix_zf_fjczbakb_fkxm";
        QTest::newRow("book entry of a receipt") << "delete from zf_cwb where zdlsh= 'SF1' and fjbh= '101'"
                                                 << "ix_zf_cwb_zdlsh";
    }
    void queryPlansSearchAnIndex()
    {
        QFETCH(QString, sql);
        QFETCH(QString, index);
        test::TestEnv env;
        Query q(env.db, "explain query plan " + sql);
        q.open();
        QString plan;
        for (q.first(); !q.eof(); q.next())
            plan += q.asString("detail") + "\n";
        // an index named, and no table read from end to end
        const QRegularExpression fullScan("^SCAN (TABLE )?\\w+\\s*$", QRegularExpression::MultilineOption);
        // The pattern matches a plan line that ends right after the table name, such as "SCAN
        // TABLE zf_fjb". A scan that goes on with "USING INDEX" is not caught by it.
        QVERIFY2(plan.contains(index) && !plan.contains(fullScan), qPrintable(plan));
    }

    // Makes an older database out of a current one: an index is dropped and the version set back
    // to 1 before closing. Opening it again must bring back both the index and the current
    // version.
    void olderDatabaseGainsTheQueryIndexes()
    {
        test::TestEnv env;
        env.db.execRaw("drop index ix_zf_fjsfmxlsb_arrears");
        env.db.execRaw("PRAGMA user_version=1");
        env.db.close();
        env.db.open(databaseFile(), "test-key");
        QCOMPARE(env.scalar("PRAGMA user_version"), QString::number(schema::kVersion));
        QCOMPARE(env.count("sqlite_master", "name='ix_zf_fjsfmxlsb_arrears'"), 1);
        // the arrears statements search that index
        Query q(
            env.db,
            "explain query plan select * from zf_fjsfmxlsb where sfsf='否' and sflx='电费' and fjbh like '%' and nf=2024");
        q.open();
        QString plan;
        for (q.first(); !q.eof(); q.next())
            plan += q.asString("detail") + "\n";
        QVERIFY2(plan.contains("ix_zf_fjsfmxlsb_arrears"), qPrintable(plan));
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it or the program would not link.
QTEST_MAIN(TstRoomQueries)
#include "tst_roomqueries.moc"

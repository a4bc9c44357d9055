/*
 * Exercises the room register from its query builder and save functions up to the list window and
 * the two room dialogs. Tests build their own TestEnv, fill it through saveNewRoom, act, and then
 * read the tables back by count, scalar or lookup list, so a refused save is shown to have left no
 * trace. Row tables in the slots ending in _data feed the slot of the same name. Where a click
 * opens a modal dialog, the handler that drives it is registered with onModal before the click,
 * because the click returns only after the dialog has closed.
 */
#include "common/ui/gridview.h"
#include "support/modal.h"
#include "register/ui/roomdialogs.h"
#include "register/rooms.h"
#include "register/ui/tformfjxx.h"
#include "support/fakes.h"
#include "base/words.h"
#include "base/errors.h"
#include "db/query.h"
#include "db/resultrows.h"
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace lk;
using namespace lk::rooms;

namespace {

// Fills the five fields a new room must have, with fixed values for type and rent basis, so the
// result saves as it stands. Tests then blank or overwrite single fields, which makes the changed
// field the one cause of a refusal.
RoomInput room(const QString& no, const QString& name, const QString& area, const QString& building = {},
               const QString& unit = {})
{
    RoomInput in;
    in.fjbh = no;
    in.fjmc = name;
    in.fjlx = QStringLiteral("住宅");
    in.czlx = QStringLiteral("月");
    in.ssqy = area;
    in.zmc = building;
    in.dymc = unit;
    return in;
}

// Takes its input by value because saveNewRoom writes cleaned values back into what it is given;
// the caller's copy stays as typed. A failing QVERIFY2 returns from this helper alone: the failure
// is recorded, but the calling test runs on.
void addRoom(test::TestEnv& env, RoomInput in)
{
    const auto refusal = saveNewRoom(env.db, in);
    // The conditional keeps an empty optional from being dereferenced, as the description may be
    // evaluated even when the check passes.
    QVERIFY2(!refusal, qPrintable(refusal ? refusal->message : QString()));
}

// Keeps the row order of the result, so comparing the returned list checks the sort order together
// with the selection. A null result gives an empty list, the same as a result without rows.
QStringList numbers(const std::shared_ptr<const ResultSet>& rs)
{
    QStringList out;
    for (int i = 0; rs && i < rs->size(); ++i)
        out << Record(rs, i).asString("fjbh");
    return out;
}

// Five rooms: "0012" contains 12 without starting with it, "112" is found by its name.
void addQueryFixture(test::TestEnv& env)
{
    // The order of these calls is the order of entry that the byEntry rows expect: 12, 112, 120,
    // x1, 0012. It differs from both the location order and the number order, so a wrong sort
    // cannot pass unnoticed. Moving a line means changing the expected lists.
    addRoom(env, room("12", QStringLiteral("一楼十二"), QStringLiteral("A区"), QStringLiteral("1幢"),
                      QStringLiteral("1单元")));
    addRoom(env, room("112", QStringLiteral("12号房"), QStringLiteral("A区"), QStringLiteral("1幢"),
                      QStringLiteral("1单元")));
    addRoom(env, room("120", QStringLiteral("楼上"), QStringLiteral("B区"), QStringLiteral("2幢")));
    // Has neither building nor unit. This room gives the building list its empty entry and is the
    // one that a filter on an empty building finds.
    addRoom(env, room("x1", QStringLiteral("五"), QStringLiteral("B区")));
    addRoom(env, room("0012", QStringLiteral("三"), QStringLiteral("A区"), QStringLiteral("2幢")));
}

}  // namespace

using lk::test::child;

class TstRooms : public QObject {
    Q_OBJECT

private slots:
    void roomQuery_data()
    {
        // An empty area means no restriction, while an empty building is itself a value to look
        // for; the building filter is switched off by words::kAll instead.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("building");
        QTest::addColumn<bool>("byEntry");
        QTest::addColumn<QStringList>("expected");
        const QString all = words::kAll;
        // Numbers sort as text, so 112 comes before 12. In A区 the rooms of 1幢 come first and 0012
        // in 2幢 follows; in B区 the room without a building, x1, comes before 120 in 2幢.
        QTest::newRow("everything, by area/building/unit/number")
            << ""
            << "" << all << false << QStringList{"112", "12", "0012", "x1", "120"};
        QTest::newRow("prefix on number or name") << "12"
                                                  << "" << all << false << QStringList{"112", "12", "120"};
        // Room 120 starts with 12 but lies in B区. It would slip in if the area were tied to just
        // one side of the "number or name" condition, so the pair 112 (matched by name) and 12
        // (matched by number) shows the area binding both.
        QTest::newRow("prefix and area: the area holds for both columns")
            << "12" << QStringLiteral("A区") << all << false << QStringList{"112", "12"};
        QTest::newRow("building") << ""
                                  << "" << QStringLiteral("2幢") << false << QStringList{"0012", "120"};
        // B区 holds 120 in 2幢 and x1 without a building. The empty text selects x1 alone, where
        // words::kAll would have returned both.
        QTest::newRow("empty building text") << "" << QStringLiteral("B区") << "" << false << QStringList{"x1"};
        QTest::newRow("order of entry") << ""
                                        << "" << all << true << QStringList{"12", "112", "120", "x1", "0012"};
        QTest::newRow("prefix, order of entry") << "12"
                                                << "" << all << true << QStringList{"12", "112", "120"};
        QTest::newRow("unknown area") << "" << QStringLiteral("C区") << all << false << QStringList{};
        // Room 0012 contains 01 from its second character on, so a search that matched inside the
        // number would return it.
        QTest::newRow("wildcard-free text matches no middle") << "01"
                                                              << "" << all << false << QStringList{};
    }
    void roomQuery()
    {
        QFETCH(QString, text);
        QFETCH(QString, area);
        QFETCH(QString, building);
        QFETCH(bool, byEntry);
        QFETCH(QStringList, expected);
        test::TestEnv env;
        addQueryFixture(env);
        // buildRoomQuery only prepares the statement and its values on q; the rows are there after
        // open().
        Query q(env.db);
        buildRoomQuery(q, RoomFilter{text, area, building, byEntry});
        q.open();
        QCOMPARE(numbers(q.result()), expected);
    }

    // By location the list reads area, building and unit in pinyin order
    // (李 before 吴, 白 before 张, 二 before 一: the other way round in their
    // codes), then the number; the building list reads the same way.
    void listByPinyin()
    {
        test::TestEnv env;
        addRoom(env, room("101", "一", QStringLiteral("吴区"), QStringLiteral("白楼"), QStringLiteral("一单元")));
        addRoom(env, room("102", "二", QStringLiteral("李区"), QStringLiteral("张楼"), QStringLiteral("二单元")));
        addRoom(env, room("103", "三", QStringLiteral("李区"), QStringLiteral("白楼"), QStringLiteral("一单元")));
        addRoom(env, room("105", "五", QStringLiteral("李区"), QStringLiteral("白楼"), QStringLiteral("二单元")));
        addRoom(env, room("104", "四", QStringLiteral("李区"), QStringLiteral("白楼"), QStringLiteral("二单元")));
        Query q(env.db);
        buildRoomQuery(q, RoomFilter{"", "", words::kAll, false});
        q.open();
        // 李区 comes before 吴区, which puts 101 last. Within 李区, 白楼 comes before 张楼 (102), and within
        // 白楼, 二单元 (104, 105) comes before 一单元 (103). Rooms 104 and 105 share a whole location and
        // were entered the other way round, so their order shows the number deciding last.
        QCOMPARE(numbers(q.result()), QStringList({"104", "105", "103", "102", "101"}));
        // Four rooms stand in 白楼, yet the list names it once.
        QCOMPARE(buildings(env.db), QStringList({"白楼", "张楼"}));
        QCOMPARE(units(env.db), QStringList({"二单元", "一单元"}));
    }

    void openingListIsEveryRoomByNumber()
    {
        test::TestEnv env;
        addQueryFixture(env);
        Query q(env.db);
        // Without a filter the query takes the form the window opens with: the whole register
        // sorted by number as text, so 0012 leads and 12 falls between 112 and 120.
        buildRoomQuery(q, std::nullopt);
        q.open();
        QCOMPARE(numbers(q.result()), (QStringList{"0012", "112", "12", "120", "x1"}));
        QCOMPARE(buildings(env.db), (QStringList{"", QStringLiteral("1幢"), QStringLiteral("2幢")}));
    }

    // The rows pin the order of the checks: number, name, type, rent basis, area. Where several
    // fields are missing, the first in that order decides both the message and the field to focus.
    // The "edit" rows show that name and rent basis are required when editing too.
    void requiredFields_data()
    {
        QTest::addColumn<QString>("blank");  // fields emptied, comma separated
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("message");
        QTest::addColumn<RoomField>("focus");
        QTest::newRow("number") << "fjbh" << false << QStringLiteral("房间编号不能为空！") << RoomField::Number;
        // The part after the equals sign is the value to put in, here two blanks. Blanks must
        // count as empty, or a room could be saved under a number nobody can see.
        QTest::newRow("number of blanks")
            << "fjbh=  " << false << QStringLiteral("房间编号不能为空！") << RoomField::Number;
        QTest::newRow("number before all others")
            << "fjbh,fjmc,fjlx,czlx,ssqy" << false << QStringLiteral("房间编号不能为空！") << RoomField::Number;
        QTest::newRow("name before type")
            << "fjmc,fjlx" << false << QStringLiteral("房间名称不能为空！") << RoomField::Name;
        QTest::newRow("type before rent basis")
            << "fjlx,czlx" << false << QStringLiteral("房间类型不能为空！") << RoomField::Type;
        QTest::newRow("rent basis before area")
            << "czlx,ssqy" << false << QStringLiteral("是否按月出租不能为空！") << RoomField::MonthlyBasis;
        QTest::newRow("area") << "ssqy" << false << QStringLiteral("所属区域不能为空！") << RoomField::Area;
        QTest::newRow("edit: name") << "fjmc" << true << QStringLiteral("房间名称不能为空！") << RoomField::Name;
        QTest::newRow("edit: rent basis")
            << "czlx" << true << QStringLiteral("是否按月出租不能为空！") << RoomField::MonthlyBasis;
    }
    void requiredFields()
    {
        QFETCH(QString, blank);
        QFETCH(bool, editing);
        QFETCH(QString, message);
        QFETCH(RoomField, focus);
        test::TestEnv env;
        // Gives the edit rows a stored room to work on. The counts are taken after it, so the
        // later comparisons cover just the refused save.
        addRoom(env, room("A1", QStringLiteral("一号"), QStringLiteral("A区")));
        const qint64 rooms = env.count("zf_fjb"), lookups = env.count("zf_fjfzszb");

        // Name, area and type are values the lookup table does not hold yet. If the save wrote its
        // lookup entries before checking the fields, the second count would rise and the test
        // would fail.
        RoomInput in = room(editing ? "A1" : "B1", QStringLiteral("新名"), QStringLiteral("新区"));
        in.fjlx = QStringLiteral("新类型");
        for (const QString& f : blank.split(',')) {
            // "fjbh=  " splits into the name fjbh and two blanks; a plain "fjbh" has no second
            // section and so gives an empty value. A name not listed in the chain below ends up at
            // ssqy, so a new field in the table needs its own branch here.
            const QString name = f.section('=', 0, 0), value = f.section('=', 1);
            QString* field = name == "fjbh"   ? &in.fjbh
                             : name == "fjmc" ? &in.fjmc
                             : name == "fjlx" ? &in.fjlx
                             : name == "czlx" ? &in.czlx
                                              : &in.ssqy;
            *field = value;
        }
        const auto refusal = editing ? saveEditedRoom(env.db, in) : saveNewRoom(env.db, in);
        QVERIFY(refusal);
        QCOMPARE(refusal->message, message);
        QCOMPARE(refusal->field, focus);
        QCOMPARE(env.count("zf_fjb"), rooms);
        QCOMPARE(env.count("zf_fjfzszb"), lookups);
        QCOMPARE(env.scalar("select fjmc from zf_fjb where fjbh = 'A1'"), QStringLiteral("一号"));
    }

    void editAllowsEmptyArea()
    {
        test::TestEnv env;
        addRoom(env, room("A1", QStringLiteral("一号"), QStringLiteral("A区")));
        RoomInput in = room("A1", QStringLiteral("改名"), QString());
        in.ssqy = QString();
        // The same empty area that refuses a new room is accepted for an existing one, and it
        // overwrites the stored area.
        QVERIFY(!saveEditedRoom(env.db, in));
        QCOMPARE(env.scalar("select ssqy from zf_fjb where fjbh = 'A1'"), QString());
        // The new name joins the choices and the former one stays, although no room bears it any
        // more: an edit adds to the list and does not tidy it.
        QCOMPARE(lookupList(env.db, words::kKindName), (QStringList{QStringLiteral("一号"), QStringLiteral("改名")}));
        QCOMPARE(lookupList(env.db, words::kKindArea), QStringList{QStringLiteral("A区")});  // edit adds no area
    }

    // Fields left empty (or blank) are not offered later as a choice.
    void emptyValuesStayOffTheLookupLists()
    {
        test::TestEnv env;
        RoomInput in = room("A1", QStringLiteral("一号"), QStringLiteral("A区"));
        // Two ordinary blanks here and a full-width blank in the edit below cover both kinds of
        // blank text and both ways of saving.
        in.fjsb = QStringLiteral("  ");
        in.fjyt = QStringLiteral("自住");
        addRoom(env, in);
        RoomInput edited = room("A1", QStringLiteral("一号"), QString());
        edited.bzsm = QStringLiteral("\u3000");  // the blank of a Chinese input method
        QVERIFY(!saveEditedRoom(env.db, edited));
        // The second argument of trim is a set of characters, the ordinary blank and code 12288,
        // which is U+3000. The coalesce makes a NULL entry count as empty as well; without it such
        // a row would escape the count.
        QCOMPARE(env.scalar("select count(*) from zf_fjfzszb where trim(coalesce(fznr, ''), ' ' || char(12288)) = ''"),
                 QString("0"));
        QCOMPARE(lookupList(env.db, words::kKindUse), QStringList{QStringLiteral("自住")});
        QCOMPARE(lookupList(env.db, words::kKindType), QStringList{QStringLiteral("住宅")});
    }

    // Numbers are compared without regard to case or surrounding blanks, so "  A101 " and " a101"
    // both collide with A101. The comparison covers the whole number: A1011 merely begins with it
    // and is accepted.
    void duplicateNumbers_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("refused");
        QTest::newRow("same") << "A101" << true;
        QTest::newRow("blanks around") << "  A101 " << true;
        QTest::newRow("other case") << "a101" << true;
        QTest::newRow("other case and blanks") << " a101" << true;
        QTest::newRow("longer") << "A1011" << false;
    }
    void duplicateNumbers()
    {
        QFETCH(QString, number);
        QFETCH(bool, refused);
        test::TestEnv env;
        addRoom(env, room("A101", QStringLiteral("一号"), QStringLiteral("A区")));
        const qint64 lookups = env.count("zf_fjfzszb");
        // The name and area are new, so an unchanged lookup count proves that the duplicate was
        // found before anything was written. The input is trimmed even when the save is refused,
        // but its case is kept: " a101" comes back as "a101".
        RoomInput in = room(number, QStringLiteral("新名"), QStringLiteral("新区"));
        const auto refusal = saveNewRoom(env.db, in);
        if (!refused) {
            QVERIFY(!refusal);
            QCOMPARE(env.count("zf_fjb"), 2);
            return;
        }
        QVERIFY(refusal);
        QCOMPARE(refusal->message, QStringLiteral("系统已存在相同的房间编号，不能保存！"));
        QCOMPARE(env.count("zf_fjb"), 1);
        QCOMPARE(env.count("zf_fjfzszb"), lookups);
        QCOMPARE(in.fjbh, number.trimmed());  // the dialog shows the trimmed number
    }

    void newRoomDefaults()
    {
        test::TestEnv env;
        // Blanks are put around number and name to show that trimming reaches both the stored row
        // and the caller's input. The area in square metres is left empty and comes back as "0".
        RoomInput in = room("  B7 ", QStringLiteral(" 七号 "), QStringLiteral("A区"));
        in.bjts = "5";
        QVERIFY(!saveNewRoom(env.db, in));
        QCOMPARE(in.fjbh, QString("B7"));
        QCOMPARE(in.fjmc, QStringLiteral("七号"));
        QCOMPARE(in.fjmj, QString("0"));
        Query q(env.db, "select * from zf_fjb");
        q.open();
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.asString("fjbh"), QString("B7"));
        QCOMPARE(q.asString("fjmc"), QStringLiteral("七号"));
        QCOMPARE(q.asString("fjzt"), QStringLiteral("空闲"));
        QCOMPARE(q.asString("fjydzt"), QStringLiteral("空闲"));
        QCOMPARE(q.asString("sffj"), QStringLiteral("是"));
        // These columns must be stored as NULL, not as an empty text or a zero date. The column
        // name doubles as the failure message, so a failing run tells which one it was.
        for (const char* f : {"ksrq", "dqrq", "htdqrq", "yjrq", "fkxm"})
            QVERIFY2(q.isNull(f), f);
        // The opposite rule holds for amounts, readings and counts: left empty, they are stored as
        // 0. The null check comes first so that the zero is known to be a stored value.
        for (const char* f : {"fjmj", "rzjg", "yzjg", "nzjg", "mpfwyf", "dbds", "sbds", "yfsl", "zqts"}) {
            QVERIFY2(!q.isNull(f), f);
            QCOMPARE(q.asFloat(f), 0.0);
        }
        QCOMPARE(q.asInt("bjts"), 5);
    }

    void lookupListsGrowOnce()
    {
        test::TestEnv env;
        // Both rooms share name, area, type and decoration. Each list must still show one entry,
        // so saving has to look for an existing value before adding one.
        RoomInput a = room("1", QStringLiteral("甲"), QStringLiteral("东区"));
        a.fjzxqk = QStringLiteral("精装");
        addRoom(env, a);
        RoomInput b = room("2", QStringLiteral("甲"), QStringLiteral("东区"));
        b.fjzxqk = QStringLiteral("精装");
        addRoom(env, b);
        QCOMPARE(lookupList(env.db, words::kKindDecoration), QStringList{QStringLiteral("精装")});
        QCOMPARE(lookupList(env.db, words::kKindArea), QStringList{QStringLiteral("东区")});
        QCOMPARE(lookupList(env.db, words::kKindName), QStringList{QStringLiteral("甲")});
        QCOMPARE(lookupList(env.db, words::kKindType), QStringList{QStringLiteral("住宅")});
        QCOMPARE(lookupList(env.db, words::kKindUse), QStringList{});  // left empty
    }

    // Texts that are not acceptable numbers are reported differently from missing fields:
    // saveNewRoom throws AppError instead of returning a refusal. Lead days must be whole, not
    // negative and below an upper limit that 100000 exceeds; the floor area must not be negative.
    void badNumbersWriteNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("two points") << "fjmj"
                                    << "1.2.3";
        QTest::newRow("lone minus") << "yzjg"
                                    << "-";
        QTest::newRow("pasted letters") << "mpfwyf"
                                        << "abc";
        QTest::newRow("fractional lead days") << "bjts"
                                              << "1.5";
        QTest::newRow("negative area") << "fjmj"
                                       << "-5";
        QTest::newRow("negative lead days") << "bjts"
                                            << "-1";
        QTest::newRow("lead days beyond ten years") << "bjts"
                                                    << "100000";
    }
    void badNumbersWriteNothing()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        test::TestEnv env;
        RoomInput in = room("C1", QStringLiteral("丙"), QStringLiteral("A区"));
        (field == "fjmj" ? in.fjmj : field == "yzjg" ? in.yzjg : field == "mpfwyf" ? in.mpfwyf : in.bjts) = value;
        // The room is otherwise complete, so its type, name and area would each have made a lookup
        // entry. Finding both tables empty afterwards shows that the exception leaves no
        // half-finished save behind.
        QVERIFY_THROWS_EXCEPTION(AppError, saveNewRoom(env.db, in));
        QCOMPARE(env.count("zf_fjb"), 0);
        QCOMPARE(env.count("zf_fjfzszb"), 0);
    }

    // Texts the register keeps on one line, as wide as the grids, the board
    // and the printed forms show them: both dialogs refuse the rest with a
    // message and write nothing.
    void hostileTextsAreRefused_data()
    {
        // The limits are 20 characters for the number, 50 for the name and 255 for the note. The
        // rows sit on both sides of each limit, so a change of a limit must move its rows and
        // messages too.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");  // empty: saved
        QTest::newRow("line break in the number") << "fjbh"
                                                  << "10\n1"
                                                  << "房屋编号不能含有换行或控制字符！";
        QTest::newRow("carriage return in the number") << "fjbh"
                                                       << "10\r1"
                                                       << "房屋编号不能含有换行或控制字符！";
        QTest::newRow("tab in the number") << "fjbh"
                                           << "10\t1"
                                           << "房屋编号不能含有换行或控制字符！";
        // The length of 4 is passed because the text contains a NUL; without it the string would
        // end after "10" and the case would test a plain number.
        QTest::newRow("nul in the number") << "fjbh" << QString::fromUtf16(u"10\u00001", 4)
                                           << "房屋编号不能含有换行或控制字符！";
        QTest::newRow("number of 10,000 characters") << "fjbh" << QString(10000, QLatin1Char('9'))
                                                     << "房屋编号不能超过20个字符！";
        QTest::newRow("number of 20 characters") << "fjbh" << QString(20, QLatin1Char('9')) << "";
        // U+2028 breaks a line without being a control character such as \n or \r, so a check for
        // control characters alone would let it through.
        QTest::newRow("line separator in the name") << "fjmc" << QStringLiteral("一\u2028号")
                                                    << "房屋名称不能含有换行或控制字符！";
        QTest::newRow("name of 51 characters")
            << "fjmc" << QString(51, QChar(u'房')) << "房屋名称不能超过50个字符！";
        QTest::newRow("line break in the building") << "zmc"
                                                    << "1幢\n2幢"
                                                    << "幢名称不能含有换行或控制字符！";
        QTest::newRow("note of 256 characters")
            << "bzsm" << QString(256, QChar(u'注')) << "房屋备注不能超过255个字符！";
        QTest::newRow("note of 255 characters") << "bzsm" << QString(255, QChar(u'注')) << "";
        // Characters that show nothing would make two numbers that read alike.
        QTest::newRow("zero-width space after the number") << "fjbh" << QStringLiteral("101\u200B")
                                                           << "房屋编号不能含有不可见的字符！";
        QTest::newRow("byte order mark before the number") << "fjbh" << QStringLiteral("\uFEFF101")
                                                           << "房屋编号不能含有不可见的字符！";
        QTest::newRow("direction override in the number") << "fjbh" << QStringLiteral("10\u202E1")
                                                          << "房屋编号不能含有不可见的字符！";
        QTest::newRow("word joiner in the number") << "fjbh" << QStringLiteral("10\u20601")
                                                   << "房屋编号不能含有不可见的字符！";
        // Lengths count characters, not halves of a pair.
        QTest::newRow("number of 11 emoji") << "fjbh" << QString::fromUcs4(U"\U0001F600").repeated(11) << "";
        // An emoji takes two UTF-16 units, so QString::size() would give 22 for the accepted
        // number of 11 and 100 for the accepted name of 50. With 21 emoji the limit is passed in
        // characters as well.
        QTest::newRow("number of 21 emoji") << "fjbh" << QString::fromUcs4(U"\U0001F600").repeated(21)
                                            << "房屋编号不能超过20个字符！";
        QTest::newRow("name of 50 emoji") << "fjmc" << QString::fromUcs4(U"\U0001F600").repeated(50) << "";
    }
    void hostileTextsAreRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        test::TestEnv env;
        // Shared by the new-room and the edit half of the test, so both get exactly the same
        // value. A field name not in the chain falls to bzsm.
        auto set = [&](RoomInput& in) {
            (field == "fjbh" ? in.fjbh : field == "fjmc" ? in.fjmc : field == "zmc" ? in.zmc : in.bzsm) = value;
        };
        RoomInput in = room("A1", QStringLiteral("一号"), QStringLiteral("A区"));
        set(in);
        const auto refused = saveNewRoom(env.db, in);
        QCOMPARE(refused ? refused->message : QString(), message);
        QCOMPARE(env.count("zf_fjb"), message.isEmpty() ? 1 : 0);
        // type, name and area, and the note when one was saved
        QCOMPARE(env.count("zf_fjfzszb"), message.isEmpty() ? (field == "bzsm" ? 4 : 3) : 0);
        if (field == "fjbh")
            return;  // the edit dialog does not write the number
        // The edit half needs a stored room with harmless texts, under a number other than A1,
        // because A1 may have been saved above.
        addRoom(env, room("B1", QStringLiteral("二号"), QStringLiteral("A区")));
        RoomInput edited = room("B1", QStringLiteral("二号"), QStringLiteral("A区"));
        set(edited);
        const auto refusedEdit = saveEditedRoom(env.db, edited);
        QCOMPARE(refusedEdit ? refusedEdit->message : QString(), message);
        // Name, building and note are joined into one text: if it still reads 二号, the name is
        // unchanged and the other two are empty. The coalesce is needed because joining with NULL
        // gives NULL.
        if (!message.isEmpty())
            QCOMPARE(env.scalar("select fjmc || coalesce(zmc, '') || coalesce(bzsm, '') from zf_fjb where fjbh='B1'"),
                     QStringLiteral("二号"));
    }

    // Names and notes keep what shows and lose what does not: the stored
    // text reads as it looks.
    void invisibleCharactersLeaveNamesAndNotes()
    {
        test::TestEnv env;
        // The same U+200B that refuses a number is silently removed from a name. Name, building
        // and note each carry such characters, and the joined text read back shows all three
        // without them.
        RoomInput in = room("A1", QStringLiteral("\uFEFF一\u200B号"), QStringLiteral("A区"), QStringLiteral("1\u202A幢"));
        in.bzsm = QStringLiteral("朝\u200D南\u2066");
        addRoom(env, in);
        QCOMPARE(env.scalar("select fjmc || '/' || zmc || '/' || bzsm from zf_fjb"), QStringLiteral("一号/1幢/朝南"));
    }

    // A note stored with a line break (by an older version, or another
    // window) never blocks changing the room's name: it is cleaned as the row
    // is written. A line break typed now is still refused.
    // A name stored before the caps is kept when its room is edited, but not
    // offered as a choice the room dialog would then refuse.
    void storedLongNameIsNotOffered()
    {
        test::TestEnv env;
        addRoom(env, room("302", QStringLiteral("房302"), QStringLiteral("南区")));
        const QString longName = QString(60, QChar(u'长'));
        // Written straight into the table because saving 60 characters through saveNewRoom would
        // be refused at 50.
        env.db.execRaw(QStringLiteral("update zf_fjb set fjmc = '%1' where fjbh = '302'").arg(longName));
        RoomInput edited = room("302", longName, QStringLiteral("南区"));
        // The over-long name equals the stored one, which is why the edit goes through; the same
        // text typed for a new room would be refused.
        QVERIFY(!saveEditedRoom(env.db, edited));
        QCOMPARE(env.scalar("select fjmc from zf_fjb"), longName);
        QVERIFY(!lookupList(env.db, words::kKindName).contains(longName));
    }

    void storedBadNoteDoesNotBlockTheEdit()
    {
        test::TestEnv env;
        addRoom(env, room("301", QStringLiteral("房301"), QStringLiteral("南区")));
        // The line break has to be placed by SQL, as a save would refuse it. This happens before
        // the window is opened, so the list and the dialog start from the bad note.
        env.db.execRaw("update zf_fjb set bzsm = '朝南' || char(10) || '两窗' where fjbh = '301'");
        TFormfjxx w(env.ctx, nullptr);
        w.show();
        child<QPushButton>(&w, "spSkinButton3")->click();
        w.grid()->setCurrentRow(0);
        // Must be registered before spSkinButton2 is clicked: that click opens the edit dialog and
        // does not return while it is open. Only the name is changed here, so the note goes back
        // as the dialog loaded it.
        test::onModal([&](QDialog* d) {
            auto* dlg = qobject_cast<TFormxgfjxx*>(d);
            QVERIFY(dlg);
            dlg->ComboBox7->setEditText(QStringLiteral("改过的名"));
            child<QPushButton>(dlg, "spSkinButton1")->click();
            // A refused save would leave the dialog open and the click below waiting for it.
            // Closing it lets the test reach its checks and fail there with the logged message.
            if (d->isVisible())  // refused: the dialog stays open for correcting
                d->reject();
        });
        child<QPushButton>(&w, "spSkinButton2")->click();
        QVERIFY2(env.prompter.log.isEmpty(), qPrintable(env.prompter.log.join("; ")));
        // The stored line break has become one blank: 朝南, break, 两窗 now reads "朝南 两窗".
        QCOMPARE(env.scalar("select fjmc || '/' || bzsm from zf_fjb"), QStringLiteral("改过的名/朝南 两窗"));

        // The counterpart: this break is not in the stored note but comes with the input, so the
        // edit is refused and the cleaned note stays as it was.
        RoomInput typed = room("301", QStringLiteral("改过的名"), QStringLiteral("南区"));
        typed.bzsm = QStringLiteral("朝南\n三窗");
        const auto refused = saveEditedRoom(env.db, typed);
        QCOMPARE(refused ? refused->message : QString(), QStringLiteral("房屋备注不能含有换行或控制字符！"));
        QCOMPARE(env.scalar("select bzsm from zf_fjb"), QStringLiteral("朝南 两窗"));
    }

    // Pasted into the new-room dialog: the message, the focus on the field,
    // and what was typed stays for correcting.
    void newRoomDialogRefusesAPastedLineBreak()
    {
        test::TestEnv env;
        TFormxzfjxx dlg(env.ctx, nullptr);
        dlg.show();
        // The click and the focus check need a window that is really on screen, so the test waits
        // for it first.
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.setInput(room("A1", QStringLiteral("一号"), QStringLiteral("A区"), QStringLiteral("1幢\n")));
        QTest::mouseClick(child<QPushButton>(&dlg, "spSkinButton1"), Qt::LeftButton);
        QCOMPARE(env.prompter.texts(), QStringList{QStringLiteral("幢名称不能含有换行或控制字符！")});
        // ComboBox9 holds the building, the field that was refused. The number beside it must
        // survive, so that the user corrects one field and does not start again.
        QVERIFY(dlg.ComboBox9->hasFocus());
        QCOMPARE(dlg.Edit1->text(), QString("A1"));
        QCOMPARE(env.count("zf_fjb"), 0);
    }

    // For a let room (已租) with an end date, saving sets yjrq to dqrq minus the lead days:
    // 2024-03-05 less 10 days crosses the leap day and gives 2024-02-24. A let room without an end
    // date has its yjrq cleared. In the other states shown the stored date is left alone, whatever
    // the lead days.
    void alarmDateOnEdit_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("leaseEnd");
        QTest::addColumn<QString>("leadDays");
        QTest::addColumn<QString>("expected");
        QTest::newRow("let room with an end date") << QStringLiteral("已租") << "2024-06-30"
                                                   << "10"
                                                   << "2024-06-20";
        // Empty lead days count as 0, so the alarm falls on the end date itself, and 0 is what
        // gets stored.
        QTest::newRow("let room, lead days 0") << QStringLiteral("已租") << "2024-06-30"
                                               << ""
                                               << "2024-06-30";
        QTest::newRow("let room across a month") << QStringLiteral("已租") << "2024-03-05"
                                                 << "10"
                                                 << "2024-02-24";
        QTest::newRow("let room without an end date") << QStringLiteral("已租") << ""
                                                      << "10"
                                                      << "";
        QTest::newRow("vacant room keeps its date") << QStringLiteral("空闲") << "2024-06-30"
                                                    << "10"
                                                    << "2024-01-01";
        QTest::newRow("reserved room keeps its date") << QStringLiteral("预订") << ""
                                                      << "3"
                                                      << "2024-01-01";
    }
    void alarmDateOnEdit()
    {
        QFETCH(QString, state);
        QFETCH(QString, leaseEnd);
        QFETCH(QString, leadDays);
        QFETCH(QString, expected);
        test::TestEnv env;
        addRoom(env, room("D1", QStringLiteral("丁"), QStringLiteral("A区")));
        // State and lease end are not set through the room input here, so they are put into the
        // row directly. The preset yjrq of 2024-01-01 equals none of the computed dates, which
        // tells "kept" apart from "calculated anew". No where clause is needed with a single room.
        Query u(env.db, "update zf_fjb set fjzt = :s, dqrq = :d, yjrq = '2024-01-01'");
        // An empty leaseEnd is bound as an invalid QDate, which stands for a lease without an end
        // date.
        u.bind("s", state).bindDate("d", leaseEnd.isEmpty() ? QDate() : QDate::fromString(leaseEnd, Qt::ISODate));
        u.exec();
        RoomInput in = room("D1", QStringLiteral("丁"), QStringLiteral("A区"));
        in.bjts = leadDays;
        QVERIFY(!saveEditedRoom(env.db, in));
        QCOMPARE(env.scalar("select yjrq from zf_fjb"), expected);
        QCOMPARE(env.scalar("select bjts from zf_fjb"), leadDays.isEmpty() ? QString("0") : leadDays);
    }

    // The list window: three rooms in two areas, filters, count, export.
    void listWindowFiltersAndExport()
    {
        test::TestEnv env;
        addRoom(env, room("101", QStringLiteral("一零一"), QStringLiteral("东区"), QStringLiteral("1幢")));
        addRoom(env, room("102", QStringLiteral("一零二"), QStringLiteral("东区"), QStringLiteral("1幢")));
        addRoom(env, room("201", QStringLiteral("二零一"), QStringLiteral("西区"), QStringLiteral("2幢")));
        TFormfjxx w(env.ctx, nullptr);
        w.show();
        QCOMPARE(w.grid()->rowCount(), 3);
        QCOMPARE(w.countText(), QString("3"));  // the opening list is counted too
        auto* area = child<QComboBox>(&w, "ComboBox2");
        auto* building = child<QComboBox>(&w, "ComboBox3");
        // The area box opens empty and lists just the two areas, whereas the building box opens on
        // words::kAll and counts it as an entry: 所有, 1幢 and 2幢 make three.
        QCOMPARE(area->currentText(), QString());
        QCOMPARE(area->count(), 2);  // no "所有" among the areas
        QCOMPARE(building->currentText(), words::kAll);
        QCOMPARE(building->count(), 3);

        // Changing a filter box does not change the list by itself; the list follows when
        // spSkinButton3 is clicked. The area must be emptied again below, or 2幢 would be searched
        // for within 东区 and find nothing.
        area->setEditText(QStringLiteral("东区"));
        child<QPushButton>(&w, "spSkinButton3")->click();
        QCOMPARE(w.countText(), QString("2"));
        QCOMPARE(numbers(w.grid()->result()), (QStringList{"101", "102"}));

        area->setEditText(QString());
        building->setCurrentText(QStringLiteral("2幢"));
        child<QPushButton>(&w, "spSkinButton3")->click();
        QCOMPARE(numbers(w.grid()->result()), QStringList{"201"});
        QCOMPARE(w.countText(), QString("1"));

        const QString file = env.path("rooms.xlsx");
        // Queues the answer for the file dialog before the export asks for it, since the click
        // runs the whole export before returning.
        env.files.results.push_back(file);
        child<QPushButton>(&w, "spSkinButton5")->click();
        QVERIFY(QFile::exists(file));

        // An empty result exports nothing and asks for no file.
        child<QLineEdit>(&w, "Edit1")->setText("nothing");
        child<QPushButton>(&w, "spSkinButton3")->click();
        QCOMPARE(w.countText(), QString("0"));
        // The captions grow with each file request, so an unchanged count shows that the empty
        // list was turned away before a file name was asked for.
        const int asked = env.files.captions.size();
        child<QPushButton>(&w, "spSkinButton5")->click();
        QCOMPARE(env.files.captions.size(), asked);
        QCOMPARE(env.prompter.log.size(), 1);  // where the one export went
        QVERIFY(env.prompter.log[0].startsWith("info:提示:文件已保存到"));
    }

    void editFromListReturnsToTheRoom()
    {
        test::TestEnv env;
        for (const char* no : {"301", "302", "303"})
            addRoom(env, room(no, QStringLiteral("房") + no, QStringLiteral("南区")));
        // Gives the middle room a lease end, so that entering lead days in the dialog yields an
        // alarm date to look for.
        Query u(env.db, "update zf_fjb set fjzt = '已租', dqrq = '2024-06-30' where fjbh = '302'");
        u.exec();
        TFormfjxx w(env.ctx, nullptr);
        w.show();
        child<QRadioButton>(&w, "rb2")->setChecked(true);
        child<QPushButton>(&w, "spSkinButton3")->click();
        // Rows count from 0, so this is 302. The middle room is chosen because a list that jumped
        // back to the first or last row after saving would show a different number.
        w.grid()->setCurrentRow(1);
        QString shownNumber;
        test::onModal([&](QDialog* d) {
            auto* dlg = qobject_cast<TFormxgfjxx*>(d);
            QVERIFY(dlg);
            // Copied out so it can be compared after the dialog has closed. If the handler never
            // ran, the text would still be empty and the comparison would fail.
            shownNumber = dlg->Edit1->text();
            QVERIFY(dlg->Edit1->isReadOnly());
            dlg->ComboBox7->setEditText(QStringLiteral("改过的名"));
            // Edit5 takes the lead days: 10 days before 2024-06-30 gives the 2024-06-20 expected
            // in the reloaded list.
            dlg->Edit5->setText("10");
            child<QPushButton>(dlg, "spSkinButton1")->click();
        });
        child<QPushButton>(&w, "spSkinButton2")->click();
        QCOMPARE(shownNumber, QString("302"));
        // Saving has reloaded the list and put the cursor back on the edited room; the new name
        // and date show that the row is fresh. The filter checked below still asks for order of
        // entry, so the reload used the user's last search and not the opening list.
        QCOMPARE(w.grid()->currentRecord().asString("fjbh"), QString("302"));
        QCOMPARE(w.grid()->currentRecord().asString("fjmc"), QStringLiteral("改过的名"));
        QCOMPARE(w.grid()->currentRecord().asString("yjrq"), QString("2024-06-20"));
        QVERIFY(w.filter() && w.filter()->byEntry);  // the list keeps its statement
        QVERIFY(env.prompter.log.isEmpty());
    }

    void newRoomDialogEntersRoomsInARow()
    {
        test::TestEnv env;
        addRoom(env, room("501", QStringLiteral("五零一"), QStringLiteral("北区"), QStringLiteral("5幢"),
                          QStringLiteral("1单元")));
        TFormfjxx w(env.ctx, nullptr);
        w.show();
        QCOMPARE(w.countText(), QString("1"));
        QStringList messages;
        test::onModal([&](QDialog* d) {
            auto* dlg = qobject_cast<TFormxzfjxx*>(d);
            QVERIFY(dlg);
            // Fills the form from the room entered last, number included. The number must
            // therefore be changed before saving, which the refused save below confirms.
            dlg->copyLast();
            QCOMPARE(dlg->Edit1->text(), QString("501"));
            QCOMPARE(dlg->ComboBox9->currentText(), QStringLiteral("5幢"));
            QCOMPARE(dlg->ComboBox8->currentText(), QString());  // the area is not copied
            dlg->ComboBox8->setEditText(QStringLiteral("新区"));
            dlg->Edit2->setText("2.5");
            QVERIFY(!dlg->save());  // same number as the room copied
            // Taken at this moment and compared after the dialog has closed, which also proves
            // that the handler ran.
            messages = env.prompter.texts();
            dlg->Edit1->setText("502");
            dlg->ComboBox7->setEditText(QStringLiteral("五零二"));
            QVERIFY(dlg->save());
            // Ready for the next room: only rent basis and fee per square metre stay.
            QCOMPARE(dlg->Edit1->text(), QString());
            QCOMPARE(dlg->ComboBox8->currentText(), QString());
            QCOMPARE(dlg->ComboBox4->currentText(), QStringLiteral("月"));
            QCOMPARE(dlg->Edit2->text(), QString("2.5"));
            // The area typed for 502 is offered at once, so the dialog refreshes its choices after
            // a save without being reopened.
            QVERIFY(dlg->ComboBox8->findText(QStringLiteral("新区")) >= 0);
            // The window behind is updated while the dialog is still open: its cursor already
            // stands on the new room.
            QCOMPARE(w.grid()->currentRecord().asString("fjbh"), QString("502"));
            QCOMPARE(w.countText(), QString("2"));  // the list behind counts the new room
            // Goes further than the reset after a save, clearing the rent basis and the fee as
            // well.
            dlg->clearAll();
            QCOMPARE(dlg->ComboBox4->currentText(), QString());
            QCOMPARE(dlg->Edit2->text(), QString());
            // Closes the dialog; until then the click that opened it below does not return.
            child<QPushButton>(dlg, "spSkinButton8")->click();
        });
        child<QPushButton>(&w, "spSkinButton1")->click();
        QCOMPARE(messages, QStringList{QStringLiteral("系统已存在相同的房间编号，不能保存！")});
        QCOMPARE(env.count("zf_fjb"), 2);
        QCOMPARE(env.scalar("select ssqy from zf_fjb where fjbh = '502'"), QStringLiteral("新区"));
        QCOMPARE(env.scalar("select mpfwyf from zf_fjb where fjbh = '502'"), QString("2.5"));
    }

    // "A区 " typed with a trailing blank (or a full-width one before it) is the
    // area "A区": one entry in the area list, its rooms listed under it, and
    // found by the start of a name typed with blanks around it.
    void anAreaTypedWithBlanksIsTheSameArea()
    {
        test::TestEnv env;
        addRoom(env, room("101", QStringLiteral("一号"), QStringLiteral("A区")));
        TFormxzfjxx dlg(env.ctx, nullptr);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // One area has a trailing ordinary blank, the other a leading full-width one. Both rooms
        // go through the real dialog, and an empty prompter log shows that the blanks are cleaned
        // without a message.
        for (const auto& [no, area] : {std::pair{"102", QStringLiteral("A区 ")}, std::pair{"103", QStringLiteral("\u3000A区")}}) {
            dlg.setInput(room(no, QStringLiteral("二号 "), area));
            child<QPushButton>(&dlg, "spSkinButton1")->click();
            QVERIFY2(env.prompter.log.isEmpty(), qPrintable(env.prompter.log.join("; ")));
        }
        QCOMPARE(lookupList(env.db, words::kKindArea), QStringList{QStringLiteral("A区")});
        Query q(env.db);
        buildRoomQuery(q, RoomFilter{QString(), QStringLiteral("A区")});
        QCOMPARE(numbers(q.open().result()), (QStringList{"101", "102", "103"}));
        // The same Query is built again with other conditions, so nothing of the first filter may
        // remain. Name and area are both typed with blanks and still match; 101 drops out because
        // its name is 一号.
        buildRoomQuery(q, RoomFilter{QStringLiteral(" 二号 "), QStringLiteral("A区 ")});
        QCOMPARE(numbers(q.open().result()), (QStringList{"102", "103"}));
    }

    void badNumberInDialogShowsErrorBox()
    {
        test::TestEnv env;
        TFormxzfjxx dlg(env.ctx, nullptr);
        dlg.show();
        RoomInput in = room("E1", QStringLiteral("戊"), QStringLiteral("A区"));
        // Two points make this no number, so the save throws. The dialog has to catch that and
        // show an error box, which the log marks with "error:"; the number typed stays for another
        // try.
        in.fjmj = "1..2";
        dlg.setInput(in);
        child<QPushButton>(&dlg, "spSkinButton1")->click();
        QCOMPARE(env.prompter.log.size(), 1);
        QVERIFY(env.prompter.log[0].startsWith("error:"));
        QCOMPARE(env.count("zf_fjb"), 0);
        QCOMPARE(dlg.Edit1->text(), QString("E1"));  // the entered values stay
    }
};

// Supplies main() with the application object the widgets need and runs the slots of TstRooms. The
// moc include must follow the class, because Q_OBJECT is used in a .cpp file and the generated
// code needs the full definition above it.
QTEST_MAIN(TstRooms)
#include "tst_rooms.moc"

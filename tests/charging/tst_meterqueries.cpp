// The meter lists driven through their windows: the unified list's filters
// and orders, and the paid water and electricity query's order and columns
// after a kind is chosen.
#include "charging/ui/tformsdcx.h"
#include "charging/ui/tformtycbgl.h"
#include "common/ui/gridview.h"
#include "leasing/leasingfixture.h"
#include "support/modal.h"
#include "db/resultrows.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace lk;
using namespace lk::test;

namespace {

// The shown rows as "fjbh" or "fjbh/nf/yf".
QStringList shown(DataGrid* grid, bool withMonth = false)
{
    QStringList rows;
    // Rows are read by model index from first to last, so a comparison with this list checks the
    // order as well as which rows are there.
    for (int i = 0; i < grid->rowCount(); ++i) {
        const Record r = grid->model()->record(i);
        rows << (withMonth ? r.asString("fjbh") + "/" + r.asString("nf") + "/" + r.asString("yf") : r.asString("fjbh"));
    }
    return rows;
}

// Looks the field up in the model's columns and asks the grid about the matching view column. The
// view index is one higher because the row number column comes first.
bool columnHidden(DataGrid* grid, const char* field)
{
    const auto& cols = grid->model()->columns();
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].field == QLatin1String(field))
            return grid->isColumnHidden(i + 1);  // after "序号"
    // A field the grid does not have ends the run here, so a misspelt name cannot pass as hidden
    // or shown. As qFatal does not return, no value is needed after the loop.
    qFatal("no column %s", field);
}

// Writes a line straight into the table, past the save rules, so a test can set any building,
// month or date. The amount is fixed at 1.0, which makes a total equal to the number of lines.
void addLine(TestEnv& env, const char* table, const QString& fjbh, const QString& sflx, const QString& ssqy,
             const QString& zmc, const QString& dymc, int nf, int yf, const QDate& jzrq)
{
    QVariantMap row{{"zdlsh", "SF1"}, {"fjbh", fjbh}, {"fjmc", "房" + fjbh}, {"sflx", sflx},
                    {"fymc", sflx},   {"ssqy", ssqy}, {"zmc", zmc},          {"dymc", dymc},
                    {"nf", nf},       {"yf", yf},     {"ssje", 1.0},         {"jzrq", jzrq}};
    if (QLatin1String(table) == QLatin1String("zf_fjsfmxb"))
        row["sfrq"] = jzrq;  // settled lines only
    insertRow(env.db, table, row);
}

}  // namespace

// The environment is declared before the window in each test, so the window, which was given
// env.ctx, is destroyed first.
class TestMeterQueries : public QObject {
    Q_OBJECT
private slots:
    void unifiedListFiltersAndOrders_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("building");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("rows");
        // The order goes by area, building and unit before the room: 102 is A区 1幢 1单元, 101 is A区
        // 1幢 2单元, 201 is in 2幢 and 1001 in B区. Sorting by room number alone would put 101 first.
        QTest::newRow("by room") << ""
                                 << ""
                                 << "所有"
                                 << "rrb1" << QStringList{"102", "101", "201", "1001"};
        // Year counts before month: 2023/12 (1001), then 2024/3, 2024/4 and 2024/5.
        QTest::newRow("by year and month") << ""
                                           << ""
                                           << "所有"
                                           << "rrb2" << QStringList{"1001", "102", "201", "101"};
        // The order in which the test inserts the lines, which matches neither of the two orders
        // above.
        QTest::newRow("by entry") << ""
                                  << ""
                                  << "所有"
                                  << "rrb3" << QStringList{"201", "101", "102", "1001"};
        QTest::newRow("area") << ""
                              << "A区"
                              << "所有"
                              << "rrb3" << QStringList{"201", "101", "102"};
        QTest::newRow("building") << ""
                                  << ""
                                  << "1幢"
                                  << "rrb3" << QStringList{"101", "102", "1001"};
        // Drops 201. Room 103 also begins with 10 but stays out because of its date.
        QTest::newRow("room prefix") << "10"
                                     << ""
                                     << "所有"
                                     << "rrb3" << QStringList{"101", "102", "1001"};
        // The filters narrow each other: 101 and 102 fit the room and the building, but only 1001
        // is in B区 as well.
        QTest::newRow("all three") << "10"
                                   << "B区"
                                   << "1幢"
                                   << "rrb1" << QStringList{"1001"};
    }
    void unifiedListFiltersAndOrders()
    {
        QFETCH(QString, room);
        QFETCH(QString, area);
        QFETCH(QString, building);
        QFETCH(QString, order);
        TestEnv env;
        addRoom(env, "101");
        addRoom(env, "201", {{"zmc", "2幢"}});
        // Dates are counted back from the environment's clock. The line seven days old is expected
        // in the list and the one eight days old is not, which pins the edge of the default date
        // range.
        const QDate day = env.clock.day;
        addLine(env, "zf_fjsfmxlsb", "201", "水费", "A区", "2幢", "1单元", 2024, 4, day.addDays(-1));
        addLine(env, "zf_fjsfmxlsb", "101", "水费", "A区", "1幢", "2单元", 2024, 5, day);
        addLine(env, "zf_fjsfmxlsb", "102", "水费", "A区", "1幢", "1单元", 2024, 3, day.addDays(-7));
        addLine(env, "zf_fjsfmxlsb", "1001", "水费", "B区", "1幢", "1单元", 2023, 12, day);
        addLine(env, "zf_fjsfmxlsb", "101", "电费", "A区", "1幢", "2单元", 2024, 5, day);              // another kind
        addLine(env, "zf_fjsfmxlsb", "103", "水费", "A区", "1幢", "1单元", 2024, 5, day.addDays(-8));  // too old

        TFormtycbgl list(env.ctx, nullptr);
        list.show();
        child<QLineEdit>(&list, "Edit1")->setText(room);
        child<QComboBox>(&list, "ComboBox7")->setCurrentText(area);
        child<QComboBox>(&list, "ComboBox1")->setCurrentText(building);
        // On a QComboBox that is not editable, setCurrentText does nothing when the text is not
        // among its items. Without this check a missing building would look like a filter that
        // failed.
        QCOMPARE(child<QComboBox>(&list, "ComboBox1")->currentText(), building);
        QTest::mouseClick(child<QRadioButton>(&list, qPrintable(order)), Qt::LeftButton);
        // The query runs after the filters and the order are set, so the rows compared below
        // reflect all four settings.
        QTest::mouseClick(child<QPushButton>(&list, "spSkinButton1"), Qt::LeftButton);
        QTEST(shown(list.grid()), "rows");
    }

    // A kind button lists every building by room, year and month, whatever
    // the building box and the order buttons say; "查询" follows them again.
    void paidQueryKindOrdersByRoomYearAndMonth()
    {
        TestEnv env;
        addRoom(env, "101");
        // Room 102 is registered in 2幢 while its paid line below says 1幢. The last comparison
        // finds it under 1幢, so the building filter goes by the line and not by the room.
        addRoom(env, "102", {{"zmc", "2幢"}});
        const QDate day = env.clock.day;
        // The lines are entered out of the expected order, so entry order cannot pass for the
        // sort. The water line must be left out by the kind.
        addLine(env, "zf_fjsfmxb", "102", "电费", "A区", "1幢", "1单元", 2024, 5, day);
        addLine(env, "zf_fjsfmxb", "101", "电费", "A区", "2幢", "1单元", 2024, 6, day);
        addLine(env, "zf_fjsfmxb", "101", "电费", "A区", "2幢", "1单元", 2023, 12, day);
        addLine(env, "zf_fjsfmxb", "101", "电费", "A区", "2幢", "1单元", 2024, 5, day);
        addLine(env, "zf_fjsfmxb", "101", "水费", "A区", "2幢", "1单元", 2024, 1, day);

        TFormsdcx w(env.ctx, nullptr);
        w.show();
        // With year and month empty the period does not limit the query, and lines of 2023 and
        // 2024 can appear together.
        child<QLineEdit>(&w, "Edit2")->clear();
        child<QLineEdit>(&w, "Edit3")->clear();
        child<QComboBox>(&w, "ComboBox2")->setCurrentText("1幢");
        QTest::mouseClick(child<QRadioButton>(&w, "rrb3"), Qt::LeftButton);
        QTest::mouseClick(child<QRadioButton>(&w, "rb3"), Qt::LeftButton);
        QCOMPARE(shown(w.grid(), true), (QStringList{"101/2023/12", "101/2024/5", "101/2024/6", "102/2024/5"}));
        // Four lines at 1.0 each.
        QCOMPARE(w.totalText(), QString("4"));
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton3"), Qt::LeftButton);
        QCOMPARE(shown(w.grid(), true), QStringList{"102/2024/5"});
    }

    // The reading columns: electricity at opening (whatever kind is checked),
    // then those of the kind clicked.
    void paidQueryColumnsFollowTheKind()
    {
        TestEnv env;
        TFormsdcx w(env.ctx, nullptr);
        w.show();
        DataGrid* g = w.grid();
        QVERIFY(child<QRadioButton>(&w, "rb4")->isChecked());
        // Gives one sign per field in the order of the list, '+' for shown and '-' for hidden.
        // "++--" therefore means the electricity readings are visible and the water readings are
        // not.
        const auto columns = [&] {
            QString s;
            for (const char* f : {"scdbsl", "bcdbsl", "scsbsl", "bcsbsl"})
                s += columnHidden(g, f) ? '-' : '+';
            return s;
        };
        QCOMPARE(columns(), QString("++--"));
        // The button is already checked, and a click on a checked radio button emits clicked but
        // not toggled. The columns must therefore react to the click itself.
        QTest::mouseClick(child<QRadioButton>(&w, "rb4"), Qt::LeftButton);
        QCOMPARE(columns(), QString("--++"));
        QTest::mouseClick(child<QRadioButton>(&w, "rb3"), Qt::LeftButton);
        QCOMPARE(columns(), QString("++--"));
        QTest::mouseClick(child<QRadioButton>(&w, "rb4"), Qt::LeftButton);
        QCOMPARE(columns(), QString("--++"));
    }
};

QTEST_MAIN(TestMeterQueries)
#include "tst_meterqueries.moc"

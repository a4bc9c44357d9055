#include "charging/ui/pendinglinestab.h"
#include "common/ui/gridview.h"
#include "db/textcolumns.h"
#include "db/pagedquery.h"
#include "db/query.h"
#include "db/resultmodel.h"
#include "db/resultrows.h"
#include "db/rowsort.h"
#include "support/fakes.h"
#include <QHeaderView>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest>
#include <algorithm>
#include <ctime>

using namespace lk;

namespace {
std::shared_ptr<ResultSet> rows(int n)
{
    auto rs = std::make_shared<ResultSet>();
    rs->columns = {"fjbh", "je"};
    rs->index = {{"fjbh", 0}, {"je", 1}};
    for (int i = 0; i < n; ++i)
        rs->rows.push_back({QString("R%1").arg(i + 1), double(i) / 2});
    return rs;
}

void clickTitle(DataGrid& g, int column)
{
    QHeaderView* h = g.horizontalHeader();
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
}

// n rows of a table "t" in entry order: room numbers that differ in case
// only, repeated Chinese names, whole and fractional amounts, nulls in each.
std::shared_ptr<const ResultSet> fillRooms(test::TestEnv& env, int n)
{
    env.db.execRaw("create table t (iid integer primary key, fjbh text collate nocase, fkxm text, je)");
    env.db.execRaw(
        QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1)"
            " insert into t (fjbh, fkxm, je) select"
            " case when i % 89 = 0 then null else substr('aAbB', i % 4 + 1, 1) || '-' || (i * 37 % 600) end,"
            " case when i % 97 = 0 then null"
            "  else substr('王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗', i * 7 % 20 + 1, 1)"
            "  || substr('伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超兰霞平刚桂', i * 13 % 26 + 1, 1)"
            "  || substr('伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超兰霞平刚桂 ', i * 31 % 27 + 1, 1) end,"
            " case when i % 50 = 0 then null when i % 3 = 0 then i * 17 % 1000 else (i * 17 % 1000) / 4.0 end"
            " from n")
            .arg(n));
    Query q(env.db, "select * from t order by iid");
    q.open();
    return q.result();
}

QVector<qint64> sqlIds(test::TestEnv& env, const QString& orderBy)
{
    Query q(env.db, "select iid from t order by " + orderBy);
    q.open();
    QVector<qint64> out;
    for (int r = 0; r < q.recordCount(); ++r)
        out << q.at(r).asInt("iid");
    return out;
}

QVector<qint64> shownIds(const DataGrid& g)
{
    const auto rs = g.model()->result();
    const int c = rs->column("iid");
    QVector<qint64> out;
    for (int r = 0; r < g.model()->rowCount(); ++r)
        out << rs->rows.integer(g.model()->sourceRow(r), c);
    return out;
}

// Where two orders part, for a readable failure.
QString firstDifference(const QVector<qint64>& got, const QVector<qint64>& want)
{
    if (got.size() != want.size())
        return QStringLiteral("%1 rows, not %2").arg(got.size()).arg(want.size());
    for (int i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return QStringLiteral("row %1: iid %2, not %3").arg(i).arg(got[i]).arg(want[i]);
    return {};
}

// Time this thread has run: a loaded machine lengthens the wall clock of
// the same work, hardly this.
qint64 threadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void wheel(QWidget* w, int deltaY)
{
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, deltaY), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}
}  // namespace

class TstDataGrid : public QObject {
    Q_OBJECT
private slots:
    void columnsFitTheirValuesAfterEveryLoad()
    {
        DataGrid g;
        g.setColumns({{"fjbh", "房间编号", 30}, {"je", "金额", 30}});  // set widths far too narrow
        const auto load = [&](const QString& no, double amount) {
            auto rs = std::make_shared<ResultSet>();
            rs->columns = {"fjbh", "je"};
            rs->index = {{"fjbh", 0}, {"je", 1}};
            rs->rows.push_back({no, amount});
            g.setResult(rs);
        };
        const auto fits = [&](int column) {
            const QString text = g.model()->index(0, column).data().toString();
            return g.columnWidth(column) >= g.fontMetrics().horizontalAdvance(text) + 4;
        };
        load("A1", 5);
        QVERIFY(fits(1) && fits(2));
        // A later load with longer values widens the columns again.
        load("+8613700000000", 148123456.75);
        QVERIFY2(fits(1), qPrintable(QString::number(g.columnWidth(1))));
        QVERIFY2(fits(2), qPrintable(QString::number(g.columnWidth(2))));
        // Headers are not cut either.
        QVERIFY(g.columnWidth(1) >= g.fontMetrics().horizontalAdvance("房间编号"));
    }

    // Only the widest texts are laid out: the width must still be the one
    // Qt measures cell by cell, also where the longest text is not the widest.
    void columnsAreAsWideAsQtMeasuresThem()
    {
        auto rs = std::make_shared<ResultSet>();
        rs->columns = {"fjbh", "je"};
        rs->index = {{"fjbh", 0}, {"je", 1}};
        const QStringList texts{"iiiiiiiiiiiiiiiiiiii", "llllllllllllllll", "1111111111111", "房间",
                                "W-房间号码W", "ffffffffffffffff", "......................"};
        for (int i = 0; i < 120; ++i)
            rs->rows.push_back({texts[(i * 5) % texts.size()], i == 77 ? 1234567.25 : double(i)});
        for (bool shown : {false, true}) {
            DataGrid g;
            g.resize(500, 300);
            g.setColumns({{"fjbh", "号"}, {"je", "额"}});
            if (shown) {
                g.show();
                QVERIFY(QTest::qWaitForWindowExposed(&g));
            }
            g.setResult(rs);
            for (int c = 0; c < 3; ++c) {
                const int qt = std::max(std::max(static_cast<QAbstractItemView&>(g).sizeHintForColumn(c), g.horizontalHeader()->sectionSizeHint(c)),
                                        c == 0 ? 44 : 0);
                QCOMPARE(g.columnWidth(c), qt);
            }
        }
    }

    void rowsAndCurrentRecord()
    {
        DataGrid g;
        g.setColumns({{"fjbh", "房间编号"}, {"je", "金额"}});
        QCOMPARE(g.currentRow(), -1);
        QVERIFY(!g.currentRecord().isValid());

        QSignalSpy changed(&g, &DataGrid::currentRowChanged);
        g.setResult(rows(5));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().at(0).toInt(), 0);
        QCOMPARE(g.model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("序号"));
        QCOMPARE(g.model()->data(g.model()->index(2, 0), Qt::DisplayRole).toInt(), 3);
        QVERIFY(g.columnWidth(0) < 60);  // the row-number column is narrow
        QCOMPARE(g.currentRecord().asString("fjbh"), QString("R1"));

        g.setCurrentRow(3);
        QCOMPARE(changed.last().at(0).toInt(), 3);
        QCOMPARE(g.currentRecord().asString("fjbh"), QString("R4"));
        QCOMPARE(g.selectionModel()->selectedRows().size(), 1);

        // A refresh may keep the row; a shorter result clamps it.
        g.setResult(rows(5), true);
        QCOMPARE(g.currentRow(), 3);
        g.setResult(rows(2), true);
        QCOMPARE(g.currentRow(), 1);
        g.setResult(rows(5));
        QCOMPARE(g.currentRow(), 0);
        g.setResult(rows(0), true);
        QCOMPARE(g.currentRow(), -1);
        QCOMPARE(changed.last().at(0).toInt(), -1);
        QVERIFY(!g.currentRecord().isValid());
    }

    void wheelMovesOneRowPerNotch()
    {
        DataGrid g;
        g.resize(300, 200);
        g.setResult(rows(4));
        QWidget* vp = g.viewport();
        wheel(vp, -120);  // towards the user: down
        QCOMPARE(g.currentRow(), 1);
        wheel(vp, -240);
        QCOMPARE(g.currentRow(), 3);
        wheel(vp, -120);  // stays on the last row
        QCOMPARE(g.currentRow(), 3);
        wheel(vp, 120);
        QCOMPARE(g.currentRow(), 2);
        // Fine-grained wheels add up to a notch.
        wheel(vp, 60);
        QCOMPARE(g.currentRow(), 2);
        wheel(vp, 60);
        QCOMPARE(g.currentRow(), 1);
    }

    void activation()
    {
        DataGrid g;
        g.setResult(rows(3));
        g.setCurrentRow(2);
        QSignalSpy activated(&g, &DataGrid::rowActivated);
        QTest::keyClick(&g, Qt::Key_Return);
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.last().at(0).toInt(), 2);
        emit g.doubleClicked(g.model()->index(1, 1));
        QCOMPARE(activated.last().at(0).toInt(), 1);
        // Read-only.
        QCOMPARE(g.editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    void sortsByClickedTitle()
    {
        auto rs = std::make_shared<ResultSet>();
        rs->columns = {"fjbh", "je"};
        rs->index = {{"fjbh", 0}, {"je", 1}};
        for (const auto& [room, amount] :
             std::initializer_list<std::pair<const char*, double>>{{"B2", 10}, {"A10", 9}, {"A9", 100}})
            rs->rows.push_back({QString(room), amount});
        DataGrid g;
        g.resize(400, 200);
        g.setColumns({{"fjbh", "房间编号"}, {"je", "金额"}});
        g.setSortable(true);
        g.setResult(rs);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        auto shown = [&g] {
            QStringList out;
            for (int r = 0; r < g.rowCount(); ++r)
                out << g.model()->record(r).asString("fjbh");
            return out;
        };
        QCOMPARE(shown(), (QStringList{"B2", "A10", "A9"}));  // entry order until a title is clicked
        QHeaderView* h = g.horizontalHeader();
        const QPoint amountTitle(h->sectionViewportPosition(2) + h->sectionSize(2) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, amountTitle);
        QCOMPARE(shown(), (QStringList{"A10", "B2", "A9"}));  // amounts as numbers, not as text
        QCOMPARE(g.model()->mappedRows(), 3);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, amountTitle);
        QCOMPARE(shown(), (QStringList{"A9", "B2", "A10"}));
        // Row numbers count the rows as shown; the current record is the shown one.
        QCOMPARE(g.model()->index(0, 0).data().toInt(), 1);
        g.setCurrentRow(0);
        QCOMPARE(g.currentRecord().asString("fjbh"), QString("A9"));
        // A reload keeps the order.
        g.setResult(std::make_shared<ResultSet>(*rs));
        QCOMPARE(shown(), (QStringList{"A9", "B2", "A10"}));
        // No sort column gives the entry order back, without a mapping.
        g.sortByColumn(-1, Qt::AscendingOrder);
        QCOMPARE(shown(), (QStringList{"B2", "A10", "A9"}));
        QCOMPARE(g.model()->mappedRows(), 0);
    }

    // The record made current stays current through a title click: the
    // highlight goes with it to its new row, and that row is told.
    void titleClickKeepsTheCurrentRecord()
    {
        auto rs = std::make_shared<ResultSet>();
        rs->columns = {"fjbh", "je"};
        rs->index = {{"fjbh", 0}, {"je", 1}};
        rs->rows = {{QString("B2"), 10.0}, {QString("A10"), 9.0}, {QString("A9"), 100.0}};
        DataGrid g;
        g.resize(400, 200);
        g.setColumns({{"fjbh", "房间编号"}, {"je", "金额"}});
        g.setSortable(true);
        g.setResult(rs);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(g.model()->index(1, 1)).center());
        QCOMPARE(g.currentRecord().asString("fjbh"), QString("A10"));
        QSignalSpy changed(&g, &DataGrid::currentRowChanged);
        for (const auto& [row, calls] : {std::pair{0, 1}, std::pair{2, 2}}) {  // by amount, then reversed
            clickTitle(g, 2);
            QCOMPARE(g.currentRow(), row);
            QCOMPARE(g.currentRecord().asString("fjbh"), QString("A10"));
            const QModelIndexList selected = g.selectionModel()->selectedRows();
            QCOMPARE(selected.size(), 1);
            QCOMPARE(selected.first().row(), row);
            QCOMPARE(changed.count(), calls);
            QCOMPARE(changed.last().at(0).toInt(), row);
        }
        // A click on the row now under the old row number is a move.
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(g.model()->index(1, 1)).center());
        QCOMPARE(changed.last().at(0).toInt(), 1);
        QCOMPARE(g.currentRecord().asString("fjbh"), QString("B2"));
    }

    // A title click orders the rows as the lists' "order by" does: names in
    // the collation PINYIN, numbers by value, room numbers without regard
    // to case; a second click is the exact reverse where values differ, and
    // rows of equal value keep the order they came in, both ways. 50,000
    // rows take about as long as the program's own sort of them.
    void titleClickOrdersAsTheLists()
    {
        constexpr int kRows = 50000;
        test::TestEnv env;
        const auto rs = fillRooms(env, kRows);
        QCOMPARE(rs->size(), kRows);
        DataGrid g;
        g.resize(700, 400);
        g.setColumns({{"fjbh", "房间编号"}, {"fkxm", "租户姓名"}, {"je", "金额"}});
        g.setSortable(true);
        g.setResult(rs);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));

        // the program's own sort of the same rows, the collator opened
        sortedRows(*rs, {listOrderKey("fkxm")});
        qint64 own = threadMs();
        sortedRows(*rs, {listOrderKey("fkxm")});
        own = threadMs() - own;

        const struct {
            int column;
            QString orderBy;
        } cases[] = {{2, "fkxm collate PINYIN"}, {3, "je"}, {1, "fjbh"}};
        for (const auto& c : cases) {
            g.setCurrentRow(0);  // the first row as it came: iid 1
            const qint64 current = g.currentRecord().asInt("iid");
            const qint64 before = threadMs();
            clickTitle(g, c.column);
            const qint64 took = threadMs() - before;
            QCOMPARE(g.model()->sortOrder(), Qt::AscendingOrder);
            const QString up = firstDifference(shownIds(g), sqlIds(env, c.orderBy + ", iid"));
            QVERIFY2(up.isEmpty(), qPrintable(c.orderBy + ": " + up));
            // the current record is kept and in view
            QCOMPARE(g.currentRecord().asInt("iid"), current);
            QVERIFY(g.viewport()->rect().contains(g.visualRect(g.currentIndex()).center()));
            if (c.column == 2) {
                qInfo("%d rows by name: title click %lld ms, own sort %lld ms", kRows, took, own);
                QVERIFY2(took <= 3 * own + 40, qPrintable(QStringLiteral("%1 ms, own sort %2 ms").arg(took).arg(own)));
            }
            clickTitle(g, c.column);
            QCOMPARE(g.model()->sortOrder(), Qt::DescendingOrder);
            const QString down = firstDifference(shownIds(g), sqlIds(env, c.orderBy + " desc, iid"));
            QVERIFY2(down.isEmpty(), qPrintable(c.orderBy + " desc: " + down));
            QCOMPARE(g.currentRecord().asInt("iid"), current);
        }
    }

    // A long list still reading its rest sorts every row on a title click,
    // not the first page, and keeps the current record, also one that had
    // been read on demand.
    void titleClickOnAListStillComing()
    {
        test::TestEnv env;
        fillRooms(env, 5000);
        PagedList list;
        list.table = "t";
        list.orderBy = "fjbh, iid";
        list.order = {listOrderKey("fjbh"), listOrderKey("iid")};
        PagedQuery paged(env.db);
        paged.setSliceMs(0);
        paged.start(list);
        DataGrid g;
        g.resize(700, 400);
        g.setColumns({{"fjbh", "房间编号"}, {"fkxm", "租户姓名"}, {"je", "金额"}});
        g.setSortable(true);
        g.setPagedResult(&paged);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        QVERIFY(!g.hasAllRows());
        g.setCurrentRow(4000);  // past the first page: read on demand
        const qint64 current = g.currentRecord().asInt("iid");
        QCOMPARE(current, sqlIds(env, "fjbh, iid").at(4000));
        QVERIFY(!g.hasAllRows());
        clickTitle(g, 2);
        QVERIFY(g.hasAllRows());
        QCOMPARE(g.rowCount(), 5000);
        const QString diff = firstDifference(shownIds(g), sqlIds(env, "fkxm collate PINYIN, fjbh, iid"));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        QCOMPARE(g.currentRecord().asInt("iid"), current);
    }

    // A title click on a column of words orders it in pinyin, Latin letters
    // without regard to case before the Chinese (长 read cháng); codes
    // without case; numbers kept as text by value. Every column the table of
    // columns names, each on its own.
    void titleClickOrdersEachColumnAsTheTableSays_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("ordered");
        const QStringList words{"Bob", "admin", "张会计", "李出纳", "管理员", "长官"};
        const QStringList inPinyin{"admin", "Bob", "长官", "管理员", "李出纳", "张会计"};
        const QStringList codes{"b-2", "A-10", "a-1", "B-1"};
        const QStringList numbers{"10", "9", "100", "2.5"};
        QSet<QString> seen;
        for (const auto& c : textcolumns::all()) {
            if (seen.contains(c.name))
                continue;
            seen.insert(c.name);
            switch (c.order) {
            case textcolumns::Order::Pinyin:
                QTest::newRow(c.name) << QString(c.name) << words << inPinyin;
                break;
            case textcolumns::Order::NoCase:
                QTest::newRow(c.name) << QString(c.name) << codes << QStringList{"a-1", "A-10", "B-1", "b-2"};
                break;
            case textcolumns::Order::Number:
                QTest::newRow(c.name) << QString(c.name) << numbers << QStringList{"2.5", "9", "10", "100"};
                break;
            case textcolumns::Order::AsStored:
                QTest::newRow(c.name) << QString(c.name) << codes << QStringList{"A-10", "B-1", "a-1", "b-2"};
                break;
            }
        }
    }
    void titleClickOrdersEachColumnAsTheTableSays()
    {
        QFETCH(QString, field);
        QFETCH(QStringList, typed);
        QFETCH(QStringList, ordered);
        auto rs = std::make_shared<ResultSet>();
        rs->columns = {"iid", field};
        rs->index = {{"iid", 0}, {field, 1}};
        for (int i = 0; i < typed.size(); ++i)
            rs->rows.push_back({qint64(i + 1), typed[i]});
        DataGrid g;
        g.resize(400, 300);
        g.setColumns({{field, field}});
        g.setSortable(true);
        g.setResult(rs);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        const auto shown = [&] {
            QStringList out;
            for (int r = 0; r < g.rowCount(); ++r)
                out << g.model()->record(r).asString(field);
            return out;
        };
        clickTitle(g, 1);
        QCOMPARE(shown(), ordered);
        clickTitle(g, 1);
        std::reverse(ordered.begin(), ordered.end());
        QCOMPARE(shown(), ordered);
    }

    // The charge window's pending lines: the Chinese words of 房屋名称,
    // 房屋类型, 备注说明 and 操作员 order in pinyin, not by their bytes.
    void chargeWindowTitlesOrderWordsInPinyin()
    {
        test::TestEnv env;
        const QStringList words{"Bob", "admin", "张会计", "李出纳", "管理员", "长官"};
        for (const QString& w : words)
            test::insertRow(env.db, "zf_fjsfmxlsb",
                            {{"fjbh", "A-101"}, {"sfsf", "否"}, {"fjmc", w}, {"fjlx", w}, {"bzsm", w}, {"czy", w},
                             {"ssje", 10.0}});
        PendingLinesTab tab(env.ctx, "A-101");
        tab.resize(1000, 400);
        tab.reload();
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        DataGrid& g = *tab.grid();
        for (const char* title : {"房屋名称", "房屋类型", "备注说明", "操作员"}) {
            int column = -1;
            for (int c = 0; c < g.model()->columnCount(); ++c)
                if (g.model()->headerData(c, Qt::Horizontal).toString() == QString::fromUtf8(title))
                    column = c;
            QVERIFY2(column > 0, title);
            clickTitle(g, column);
            if (g.model()->sortOrder() != Qt::AscendingOrder)
                clickTitle(g, column);
            QStringList shown;
            for (int r = 0; r < g.rowCount(); ++r)
                shown << g.model()->index(r, column).data().toString();
            QCOMPARE(shown, (QStringList{"admin", "Bob", "长官", "管理员", "李出纳", "张会计"}));
        }
    }

    void tickColumn()
    {
        auto rs = std::make_shared<ResultSet>();
        rs->columns = {"sfxz", "fjbh"};
        rs->index = {{"sfxz", 0}, {"fjbh", 1}};
        rs->rows = {{qint64(0), QString("R1")}, {qint64(1), QString("R2")}};
        DataGrid g;
        g.resize(400, 200);
        g.setColumns({{"sfxz", "选择", 60}, {"fjbh", "房间编号"}});
        g.resultModel()->setCheckField("sfxz");
        g.setResult(rs);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        QCOMPARE(g.model()->index(0, 1).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(g.model()->index(1, 1).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(g.model()->index(1, 1).data().toString(), QString());  // no "1" beside the box

        QSignalSpy asked(g.resultModel(), &ResultModel::checkRequested);
        QSignalSpy activated(&g, &DataGrid::rowActivated);
        // A click anywhere in the cell asks to tick it and makes its row current.
        const QRect cell = g.visualRect(g.model()->index(0, 1));
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cell.topRight() + QPoint(-3, 3));
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.last().at(0).toInt(), 0);
        QCOMPARE(asked.last().at(1).toBool(), true);
        QCOMPARE(g.currentRow(), 0);
        // Space on another column of the current row asks for the row's tick.
        g.setCurrentRow(1);
        g.setCurrentIndex(g.model()->index(1, 2));
        QTest::keyClick(g.viewport(), Qt::Key_Space);
        QCOMPARE(asked.count(), 2);
        QCOMPARE(asked.last().at(0).toInt(), 1);
        QCOMPARE(asked.last().at(1).toBool(), false);
        // A double click on the tick does not activate the row; elsewhere it does.
        emit g.doubleClicked(g.model()->index(0, 1));
        QCOMPARE(activated.count(), 0);
        emit g.doubleClicked(g.model()->index(0, 2));
        QCOMPARE(activated.count(), 1);
        // A click elsewhere asks nothing.
        const int before = asked.count();
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(g.model()->index(1, 2)).center());
        QCOMPARE(asked.count(), before);
    }

    // A note of several lines is as wide as its widest line: three such
    // notes, longer in all than a one-line note, must not leave that one cut.
    // The row numbers of a long list are as wide as its last one.
    void widthsOfLinesAndRowNumbers()
    {
        auto rs = std::make_shared<ResultSet>();
        rs->columns = {"bzsm"};
        rs->index = {{"bzsm", 0}};
        const QString lines = QStringLiteral("房租押金\n押金已退\n水电费用");
        const QString one = QStringLiteral("押金已退还给租户本人");
        for (int i = 0; i < 3; ++i)
            rs->rows.push_back({lines});
        rs->rows.push_back({one});
        DataGrid g;
        g.setColumns({{"bzsm", QStringLiteral("备注")}});
        g.setResult(rs);
        const QModelIndex oneLine = g.model()->index(3, 1);
        QVERIFY2(g.columnWidth(1) >= g.sizeHintForIndex(oneLine).width(),
                 qPrintable(QString::number(g.columnWidth(1))));

        constexpr int kRows = 1008135;
        auto many = std::make_shared<ResultSet>();
        many->columns = {"je"};
        many->index = {{"je", 0}};
        many->rows.setWidth(1);
        many->rows.reserveCells(kRows);
        for (int i = 0; i < kRows; ++i)
            many->rows.appendInt(i);
        g.setColumns({{"je", QStringLiteral("金额")}});
        g.setResult(many);
        const QModelIndex last = g.model()->index(kRows - 1, 0);
        QCOMPARE(last.data().toString(), QString::number(kRows));
        QVERIFY2(g.columnWidth(0) >= g.sizeHintForIndex(last).width(), qPrintable(QString::number(g.columnWidth(0))));
    }
};

QTEST_MAIN(TstDataGrid)
#include "tst_datagrid.moc"

#include "db/pagedquery.h"
#include "common/ui/gridview.h"
#include "finance/chargequeries.h"
#include "finance/listreport.h"
#include "finance/ui/tformsfhzcx.h"
#include "finance/ui/tformsfmxcx.h"
#include "financefixture.h"
#include "support/modal.h"
#include "support/xlsx.h"
#include <QElapsedTimer>
#include "db/query.h"
#include "db/resultrows.h"
#include "db/transaction.h"
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QtTest>
#include <ctime>
#include <sqlite3.h>

using namespace lk;
using namespace lk::finance;
using lk::test::chargeSummary;
using lk::test::child;

namespace {

constexpr int kLines = 7500;  // more than a list reads at once

// Receipts and paid lines with room numbers differing in case, missing
// areas and buildings, repeated tenants and amounts in cents.
void fill(test::TestEnv& env)
{
    Transaction t(env.db);
    QRandomGenerator rng(20241);
    const QStringList rooms{"a-101", "A-101", "A-102", "b-7", "B-70", "101", "区A-1", "幢3"};
    const QStringList tenants{QStringLiteral("王伟"), QStringLiteral("李四"), QStringLiteral("张三"), QString()};
    const QStringList areas{QStringLiteral("东区"), QStringLiteral("西区"), QString()};
    const QStringList buildings{QStringLiteral("1栋"), QStringLiteral("2栋"), QString()};
    Query hz(env.db, "insert into zf_fjsfhzb (zdlsh, fjbh, fjmc, fkxm, ssqy, zmc, jzrq, nf, yf, ssje)"
                     " values (:zdlsh, :fjbh, :fjmc, :fkxm, :ssqy, :zmc, :jzrq, :nf, :yf, :ssje)");
    Query mx(env.db, "insert into zf_fjsfmxb (zdlsh, fjbh, fjmc, fkxm, ssqy, zmc, dymc, fymc, sfrq, ssje)"
                     " values (:zdlsh, :fjbh, :fjmc, :fkxm, :ssqy, :zmc, :dymc, :fymc, :sfrq, :ssje)");
    const auto pick = [&](const QStringList& from) { return from[int(rng.bounded(from.size()))]; };
    for (int i = 0; i < kLines; ++i) {
        const QString serial = QStringLiteral("SF%1").arg(i, 6, 10, QLatin1Char('0'));
        const QString day = QDate(2024, 1, 1).addDays(rng.bounded(150)).toString("yyyy-MM-dd") + " 09:30:00";
        const QString room = pick(rooms), tenant = pick(tenants), area = pick(areas), building = pick(buildings);
        const double amount = double(rng.bounded(200000)) / 100;
        const auto text = [](Query& q, const char* name, const QString& v) {
            v.isEmpty() ? q.bindNull(name) : q.bind(name, v);
        };
        hz.bind("zdlsh", serial).bind("fjbh", room).bind("fjmc", QStringLiteral("房") + room);
        hz.bind("jzrq", day, fieldtext::Stored::Exact);
        text(hz, "fkxm", tenant);
        text(hz, "ssqy", area);
        text(hz, "zmc", building);
        hz.bindInt("nf", 2024).bindInt("yf", 1 + rng.bounded(12)).bindFloat("ssje", amount).exec();
        mx.bind("zdlsh", serial).bind("fjbh", room).bind("fjmc", QStringLiteral("房") + room);
        mx.bind("sfrq", day, fieldtext::Stored::Exact);
        text(mx, "fkxm", tenant);
        text(mx, "ssqy", area);
        text(mx, "zmc", building);
        text(mx, "dymc", pick(buildings));
        mx.bind("fymc", QStringLiteral("房租租金")).bindFloat("ssje", amount).exec();
    }
    t.commit();
}

QStringList ids(const ResultSet& rows, int count = -1)
{
    QStringList out;
    const auto rs = std::make_shared<ResultSet>(rows);
    for (int i = 0, n = count < 0 ? rows.size() : std::min(count, rows.size()); i < n; ++i)
        out << Record(rs, i).asString("iid");
    return out;
}

// The detail window over every line, its rest read 64 rows an event so that
// it is still to come while the test works the grid.
struct DetailWindow {
    TFormsfmxcx w;
    PagedQuery* list;
    explicit DetailWindow(test::TestEnv& env) : w(env.ctx, nullptr), list(w.findChild<PagedQuery*>())
    {
        w.resize(1000, 600);
        w.show();
        list->setSliceMs(0);
        child<QLineEdit>(&w, "Edit2")->clear();
        child<QLineEdit>(&w, "Edit3")->clear();
    }
    DataGrid* grid() const { return w.grid(); }
    void find() { QTest::mouseClick(child<QPushButton>(&w, "spSkinButton3"), Qt::LeftButton); }
    // The serial of a shown row, as painted.
    QString shownSerial(int row) const
    {
        const auto& cols = grid()->model()->columns();
        for (int c = 0; c < cols.size(); ++c)
            if (cols[c].field == QLatin1String("zdlsh"))
                return grid()->model()->index(row, c + 1).data().toString();
        return {};
    }
};

// The rows below the last fully shown one, as the grid paints them now.
int lastPaintedRow(DataGrid* g)
{
    g->viewport()->repaint();
    return g->rowAt(g->viewport()->height() - 2);
}

}  // namespace

// A long list shows its first screenful at once and every row after the
// paint, in one order: the first rows are those the whole list starts with,
// and the count and total are those of every row.
class TstPagedLists : public QObject {
    Q_OBJECT

private slots:
    void firstPageThenEveryRowInOneOrder_data()
    {
        QTest::addColumn<bool>("detail");
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("building");
        QTest::newRow("summary by location") << false << int(SummaryOrder::Location) << "" << "" << "所有";
        QTest::newRow("summary by month") << false << int(SummaryOrder::FeeMonth) << "" << "" << "所有";
        QTest::newRow("summary by tenant") << false << int(SummaryOrder::Tenant) << "" << "" << "所有";
        QTest::newRow("summary, dates") << false << int(SummaryOrder::Location) << "2024-01-15" << "" << "所有";
        QTest::newRow("summary, building") << false << int(SummaryOrder::Location) << "" << "" << "1栋";
        QTest::newRow("detail by location") << true << int(DetailOrder::Location) << "" << "" << "所有";
        QTest::newRow("detail by tenant") << true << int(DetailOrder::Tenant) << "" << "" << "所有";
        QTest::newRow("detail, area") << true << int(DetailOrder::Location) << "" << "东区" << "所有";
        QTest::newRow("summary by tenant, building") << false << int(SummaryOrder::Tenant) << "" << "" << "2栋";
        QTest::newRow("detail by tenant, area") << true << int(DetailOrder::Tenant) << "" << "西区" << "所有";
        QTest::newRow("detail, building") << true << int(DetailOrder::Location) << "" << "" << "1栋";
    }
    void firstPageThenEveryRowInOneOrder()
    {
        QFETCH(bool, detail);
        QFETCH(int, order);
        QFETCH(QString, from);
        QFETCH(QString, area);
        QFETCH(QString, building);
        test::TestEnv env;
        fill(env);
        // the same filter on either list
        const auto filtered = [&](auto f, auto listOf) {
            f.from = from;
            f.area = area;
            f.building = building;
            f.order = decltype(f.order)(order);
            return listOf(f);
        };
        const PagedList list = detail ? filtered(ChargeDetailFilter{}, chargeDetailList)
                                      : filtered(ChargeSummaryFilter{}, chargeSummaryList);
        const auto all = readAll(env.db, list);
        QVERIFY2(all->size() > PagedQuery::kPagedFrom, qPrintable(QString::number(all->size())));

        PagedQuery paged(env.db);
        QSignalSpy completed(&paged, &PagedQuery::completed);
        paged.start(list);
        QVERIFY(!paged.complete());
        QCOMPARE(paged.rows()->size(), PagedQuery::kPageRows);
        QCOMPARE(ids(*paged.rows()), ids(*all, PagedQuery::kPageRows));
        QCOMPARE(paged.rowTotal(), all->size());
        QCOMPARE(paged.totals().asInt("ssje"), columnCents(*all, "ssje"));

        QTRY_COMPARE(completed.count(), 1);
        QVERIFY(paged.complete());
        QCOMPARE(ids(*paged.rows()), ids(*all));
    }

    // A filtered list's count, total and first page search the filter's rows
    // through an index, and the first page of a long list comes from one in
    // the list's order: never a sort of every row, never a walk of a whole
    // index (the unfiltered list walks its order's index up to the page).
    void firstPagesAndTotalsSearchTheirRows_data()
    {
        QTest::addColumn<bool>("detail");
        QTest::addColumn<bool>("byTenant");
        QTest::addColumn<QString>("tenant");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("building");
        QTest::addColumn<QString>("from");
        for (bool detail : {false, true})
            for (bool o : {false, true}) {
                const char* list = detail ? "detail" : "summary";
                const char* by = o ? "tenant" : "location";
                const auto row = [&](const char* what) -> QTestData& { return QTest::addRow("%s by %s, %s", list, by, what); };
                row("no filter") << detail << o << "" << "" << "所有" << "";
                row("area") << detail << o << "" << "东区" << "所有" << "";
                row("building") << detail << o << "" << "" << "1栋" << "";
                row("area and building") << detail << o << "" << "东区" << "1栋" << "";
                row("area, dates") << detail << o << "" << "东区" << "所有" << "2024-01-15";
                row("tenant") << detail << o << "王伟" << "" << "所有" << "";
                row("tenant and area") << detail << o << "王伟" << "东区" << "所有" << "";
            }
    }
    void firstPagesAndTotalsSearchTheirRows()
    {
        QFETCH(bool, detail);
        QFETCH(bool, byTenant);
        QFETCH(QString, tenant);
        QFETCH(QString, area);
        QFETCH(QString, building);
        QFETCH(QString, from);
        test::TestEnv env;
        fill(env);
        const auto filtered = [&](auto f, auto listOf) {
            f.tenant = tenant;
            f.area = area;
            f.building = building;
            f.from = from;
            f.order = byTenant ? decltype(f.order)::Tenant : decltype(f.order)::Location;
            return listOf(f);
        };
        const PagedList list = detail ? filtered(ChargeDetailFilter{}, chargeDetailList)
                                      : filtered(ChargeSummaryFilter{}, chargeSummaryList);
        QStringList sql;
        auto hook = [](unsigned, void* ctx, void* stmt, void*) {
            static_cast<QStringList*>(ctx)->push_back(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))));
            return 0;
        };
        sqlite3_trace_v2(env.db.handle(), SQLITE_TRACE_STMT, hook, &sql);
        PagedQuery paged(env.db);
        paged.start(list);
        sqlite3_trace_v2(env.db.handle(), 0, nullptr, nullptr);
        paged.cancel();
        const bool byFilter = !tenant.isEmpty() || !area.isEmpty() || building != QStringLiteral("所有");
        QVERIFY(sql.size() >= 2);
        bool page = false;
        for (const QString& s : sql) {
            QStringList plan;
            sqlite3_stmt* st = nullptr;
            QCOMPARE(sqlite3_prepare_v2(env.db.handle(), ("explain query plan " + s).toUtf8().constData(), -1, &st,
                                        nullptr),
                     SQLITE_OK);
            while (sqlite3_step(st) == SQLITE_ROW)
                plan << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
            sqlite3_finalize(st);
            const QString shown = plan.join(" | ") + "  <-  " + s;
            const bool first = s.contains(" limit ");
            page = page || first;
            if (first && tenant.isEmpty())
                QVERIFY2(!shown.contains("TEMP B-TREE"), qPrintable(shown));
            if (first && !byFilter)
                QVERIFY2(plan.join('\n').contains(QRegularExpression("^SCAN TABLE \\w+ USING (COVERING )?INDEX "
                                                                     "ix_\\w+_(place|tenant)$")),
                         qPrintable(shown));
            if (!byFilter)
                continue;
            // a tenant's few rows may be sorted
            for (const QString& step : plan)
                QVERIFY2(step.startsWith("SEARCH") || (step.contains("TEMP B-TREE") && !tenant.isEmpty()),
                         qPrintable(shown));
            // a tenant's few rows through the tenant's index, not an area's
            if (!tenant.isEmpty())
                QVERIFY2(shown.contains("_fkxm (fkxm=?"), qPrintable(shown));
        }
        // the lists of an area or a building are long enough to be paged
        QCOMPARE(page, tenant.isEmpty() && !(area.size() && building != QStringLiteral("所有")));
    }

    // By tenant the whole paged summary is the rows sorted by the tenant's
    // name in pinyin, then the room number (case folded) and the entry: the
    // first page is its head and the rest follows on at the seam.
    void summaryByTenantInPinyin()
    {
        test::TestEnv env;
        // names by pinyin; their codes put 张 first and 白 last
        const QStringList names{QString(), "安", "白", "王刚静", "吴刚杰", "张"};
        const int counts[] = {60, 150, 100, 800, 800, 800};
        const QStringList rooms{"a-101", "A-101", "A-102", "b-7", "101", "区A-1"};
        QRandomGenerator rng(7);
        {
            Transaction t(env.db);
            Query hz(env.db, "insert into zf_fjsfhzb (zdlsh, fjbh, fjmc, fkxm, jzrq, nf, yf, ssje)"
                             " values (:zdlsh, :fjbh, :fjmc, :fkxm, '2024-03-01 09:00:00', 2024, 3, 1)");
            QStringList pool;
            for (int n = 0; n < names.size(); ++n)
                for (int i = 0; i < counts[n]; ++i)
                    pool << names[n];
            while (!pool.isEmpty()) {
                const QString name = pool.takeAt(int(rng.bounded(pool.size())));
                const QString room = rooms[int(rng.bounded(rooms.size()))];
                hz.bind("zdlsh", "SF").bind("fjbh", room).bind("fjmc", room);
                name.isEmpty() ? hz.bindNull("fkxm") : hz.bind("fkxm", name);
                hz.exec();
            }
            t.commit();
        }
        struct Line {
            int name;
            QString room;
            qint64 iid;
        };
        std::vector<Line> want;
        Query q(env.db, "select iid, fkxm, fjbh from zf_fjsfhzb");
        for (q.open(); !q.eof(); q.next())
            want.push_back({int(names.indexOf(q.asString("fkxm"))), q.asString("fjbh"), q.asInt("iid")});
        std::sort(want.begin(), want.end(), [](const Line& a, const Line& b) {
            if (a.name != b.name)
                return a.name < b.name;
            // room numbers fold ASCII letters only
            const QByteArray x = a.room.toUtf8().toLower(), y = b.room.toUtf8().toLower();
            if (x != y)
                return x < y;
            return a.iid < b.iid;
        });
        QStringList wantIds;
        for (const Line& l : want)
            wantIds << QString::number(l.iid);

        ChargeSummaryFilter f;
        f.building = "所有";
        f.order = SummaryOrder::Tenant;
        PagedQuery paged(env.db);
        QSignalSpy completed(&paged, &PagedQuery::completed);
        paged.start(chargeSummaryList(f));
        QVERIFY(!paged.complete());
        QCOMPARE(ids(*paged.rows()), wantIds.mid(0, PagedQuery::kPageRows));
        QTRY_COMPARE(completed.count(), 1);
        QCOMPARE(ids(*paged.rows()), wantIds);
    }

    // A short list is read whole at once; a write finishes an open read
    // first, so the rows shown are those the count was taken over.
    void shortListsAtOnceAndWritesWaitForTheRest()
    {
        test::TestEnv env;
        fill(env);
        PagedQuery paged(env.db);
        ChargeSummaryFilter few;
        few.from = "2024-01-01";
        few.to = "2024-01-20";
        paged.start(chargeSummaryList(few));
        QVERIFY(paged.complete());
        QVERIFY(paged.rowTotal() > 0);
        QCOMPARE(paged.rows()->size(), paged.rowTotal());

        QSignalSpy completed(&paged, &PagedQuery::completed);
        paged.start(chargeSummaryList(ChargeSummaryFilter{}));
        QVERIFY(!paged.complete());
        Query(env.db, "delete from zf_fjsfhzb where zdlsh = 'SF000000'").exec();
        QVERIFY(paged.complete());
        QCOMPARE(completed.count(), 1);
        QCOMPARE(paged.rows()->size(), kLines);
        QCOMPARE(env.count("zf_fjsfhzb"), qint64(kLines - 1));
    }

    // The window: the total at once, every row after the paint, and only
    // the rows of the latest query.
    void summaryWindowShowsEveryRowOfItsLatestQuery()
    {
        test::TestEnv env;
        fill(env);
        const auto all = readAll(env.db, chargeSummaryList(ChargeSummaryFilter{}));
        TFormsfhzcx w(env.ctx, nullptr);
        w.resize(1000, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        child<QLineEdit>(&w, "Edit2")->clear();
        child<QLineEdit>(&w, "Edit3")->clear();
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton3"), Qt::LeftButton);
        QCOMPARE(w.totalText(), centsText(columnCents(*all, "ssje")));
        QTRY_VERIFY(w.grid()->hasAllRows());
        QCOMPARE(w.grid()->model()->rowCount(), kLines);

        // printed before the rest has come: the printout holds every row,
        // so its received sum is the window's total
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton3"), Qt::LeftButton);
        QVERIFY(!w.grid()->hasAllRows());
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton4"), Qt::LeftButton);
        QVERIFY(w.grid()->hasAllRows());
        const QString printed = test::readablePdfText(env.printer->files.last());
        QVERIFY2(printed.mid(printed.indexOf(QStringLiteral("合计栏："))).contains(w.totalText()),
                 qPrintable(printed.right(400)));

        // again, then a short range asked for before the rest has come:
        // the first list's rows never reach the second
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton3"), Qt::LeftButton);
        QVERIFY(!w.grid()->hasAllRows());
        child<QLineEdit>(&w, "Edit2")->setText("2024-01-01");
        child<QLineEdit>(&w, "Edit3")->setText("2024-01-20");
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton3"), Qt::LeftButton);
        QVERIFY(w.grid()->hasAllRows());
        QTest::qWait(200);
        ChargeSummaryFilter few;
        few.from = "2024-01-01";
        few.to = "2024-01-20";
        QCOMPARE(w.grid()->model()->rowCount(), chargeSummary(env.db, few).rows->size());
    }

    // From the first paint the grid stands for the whole list: Ctrl+End,
    // PageDown and a drag of the scroll bar to the bottom reach rows not
    // read yet, read only what they show, and stay where they are when the
    // rest comes.
    void theWholeListIsReachableBeforeTheRestHasCome()
    {
        test::TestEnv env;
        fill(env);
        ChargeDetailFilter every;
        const auto all = readAll(env.db, chargeDetailList(every));
        const auto serial = [&](int row) { return Record(all, row).asString("zdlsh"); };
        DetailWindow d(env);
        QVERIFY(QTest::qWaitForWindowExposed(&d.w));
        d.find();
        DataGrid* g = d.grid();
        QVERIFY(!g->hasAllRows());
        QCOMPARE(g->rowCount(), kLines);
        QCOMPARE(g->model()->rowCount(), kLines);
        // Unsorted, the rows pass straight through: the first paint of a
        // long list maps none of them one by one.
        QCOMPARE(g->model()->mappedRows(), 0);
        QVERIFY2(g->verticalScrollBar()->maximum() > kLines - 60, qPrintable(QString::number(g->verticalScrollBar()->maximum())));

        QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(g->currentRow(), kLines - 1);
        QCOMPARE(lastPaintedRow(g), kLines - 1);
        for (int r = kLines - 30; r < kLines; ++r)
            QCOMPARE(d.shownSerial(r), serial(r));
        QCOMPARE(g->currentRecord().asString("zdlsh"), serial(kLines - 1));
        QVERIFY(!g->hasAllRows());
        QCOMPARE(g->model()->mappedRows(), 0);
        QVERIFY2(d.list->rowsReadOnDemand() <= 2 * PagedQuery::kBlockRows,
                 qPrintable(QString::number(d.list->rowsReadOnDemand())));

        // PageDown from the top past the first page
        QTest::keyClick(g, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(g->currentRow(), 0);
        while (g->currentRow() <= PagedQuery::kPageRows + 20)
            QTest::keyClick(g, Qt::Key_PageDown);
        const int paged = g->currentRow();
        QCOMPARE(g->currentRecord().asString("zdlsh"), serial(paged));
        QCOMPARE(d.shownSerial(lastPaintedRow(g)), serial(lastPaintedRow(g)));
        QVERIFY(!g->hasAllRows());

        // the slider dragged to the bottom with the mouse
        QScrollBar* bar = g->verticalScrollBar();
        QStyleOptionSlider opt;
        opt.initFrom(bar);
        opt.orientation = bar->orientation();
        opt.minimum = bar->minimum();
        opt.maximum = bar->maximum();
        opt.sliderPosition = bar->sliderPosition();
        opt.sliderValue = bar->value();
        opt.singleStep = bar->singleStep();
        opt.pageStep = bar->pageStep();
        opt.upsideDown = bar->invertedAppearance();
        const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
        QTest::mousePress(bar, Qt::LeftButton, {}, handle.center());
        for (int y = handle.center().y(); y <= bar->height() + 40; y += 40) {
            QMouseEvent move(QEvent::MouseMove, QPointF(handle.center().x(), y), bar->mapToGlobal(QPointF(handle.center().x(), y)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(bar, &move);
        }
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(handle.center().x(), bar->height() + 40));
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(lastPaintedRow(g), kLines - 1);
        QCOMPARE(d.shownSerial(kLines - 1), serial(kLines - 1));
        QVERIFY(!g->hasAllRows());

        // the rest comes: the current row and what it holds stay
        QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
        QTRY_VERIFY(g->hasAllRows());
        QCOMPARE(g->currentRow(), kLines - 1);
        QCOMPARE(g->currentRecord().asString("zdlsh"), serial(kLines - 1));
        for (int r : {0, PagedQuery::kPageRows, paged, kLines / 2, kLines - 1})
            QCOMPARE(d.shownSerial(r), serial(r));
    }

    // Deleting a receipt far down a long list reads the list again as a
    // fresh query does: the first screen, not every row, and neither the
    // list before the deletion; the current row stays where it was.
    void deletingKeepsTheRowWithoutReadingTheWholeList()
    {
        test::TestEnv env;
        fill(env);
        DetailWindow d(env);
        QVERIFY(QTest::qWaitForWindowExposed(&d.w));
        d.find();
        DataGrid* g = d.grid();
        QVERIFY(!g->hasAllRows());
        const int row = 5000;
        g->setCurrentRow(row);
        const QString gone = g->currentRecord().asString("zdlsh");
        QVERIFY(!gone.isEmpty());
        QSignalSpy completed(d.list, &PagedQuery::completed);
        QTest::mouseClick(child<QPushButton>(&d.w, "spSkinButton4"), Qt::LeftButton);
        QVERIFY(env.prompter.saw(QStringLiteral("您确定要删除您选择的这张单据记录吗？")));
        QCOMPARE(completed.count(), 0);
        QVERIFY(!g->hasAllRows());
        QCOMPARE(env.count("zf_fjsfmxb"), qint64(kLines - 1));
        QCOMPARE(g->rowCount(), kLines - 1);
        QCOMPARE(g->currentRow(), row);
        const auto after = readAll(env.db, chargeDetailList(ChargeDetailFilter{}));
        QCOMPARE(g->currentRecord().asString("iid"), Record(after, row).asString("iid"));
        QCOMPARE(d.shownSerial(lastPaintedRow(g)), Record(after, lastPaintedRow(g)).asString("zdlsh"));

        QTRY_VERIFY(g->hasAllRows());
        QCOMPARE(ids(*g->result()), ids(*after));
        QVERIFY(!ids(*g->result()).isEmpty());
        QCOMPARE(g->currentRow(), row);
    }

    // The rest of a long list is read and sorted without any event of the
    // load taking 50 ms: the window stays answering while it comes.
    void noEventOfTheLoadTakesLong()
    {
        test::TestEnv env;
        env.db.execRaw("create table lk_long (iid integer primary key, k text, v integer)");
        env.db.execRaw("with recursive n(i) as (select 1 union all select i + 1 from n where i < 300000)"
                       " insert into lk_long (k, v) select printf('K%06d', (i * 7919) % 300007), i from n");
        PagedList list;
        list.table = QStringLiteral("lk_long");
        list.orderBy = QStringLiteral("k, iid");
        list.order = {{"k", false}, {"iid", false}};
        PagedQuery paged(env.db);
        paged.start(list);
        QVERIFY(!paged.complete());
        // the time this thread spends in each pass, not the wall clock: a
        // loaded machine lengthens a pass without making it do more
        const auto threadMs = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
        };
        qint64 longest = 0;
        QElapsedTimer total;
        total.start();
        while (!paged.complete() && total.elapsed() < 60000) {
            const qint64 before = threadMs();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, threadMs() - before);
            QThread::usleep(200);
        }
        QVERIFY(paged.complete());
        QVERIFY2(longest < 50, qPrintable(QString::number(longest)));
        QCOMPARE(paged.rows()->size(), 300000);
        QCOMPARE(ids(*paged.rows(), 1000), ids(*readAll(env.db, list), 1000));
    }

    // 导出Excel right after the query, before the rest has come: the export
    // shows its progress and writes the first page at once, the rest is read
    // from the event loop as the export reaches it, and every cell of the
    // workbook is what the grid shows.
    void detailWindowExportsEveryLineAsItReachesIt()
    {
        // Notes when the grid first held every row, counted in rows written.
        class GridWatch : public ProgressService {
        public:
            DataGrid* grid = nullptr;
            qint64 last = -1, wholeAt = -1, shownAt = -2;
            std::unique_ptr<ProgressTask> start(QWidget*, const QString&, const QString&, qint64, bool) override
            {
                struct Task : ProgressTask {
                    GridWatch* w;
                    explicit Task(GridWatch* w) : w(w) {}
                    void setLabel(const QString&) override {}
                    bool advance(qint64 done) override
                    {
                        w->last = done;
                        if (w->wholeAt < 0 && w->grid->hasAllRows())
                            w->wholeAt = done;
                        return true;
                    }
                    bool cancelled() const override { return false; }
                    void showNow() override { w->shownAt = w->last; }
                };
                return std::make_unique<Task>(this);
            }
        };
        test::TestEnv env;
        fill(env);
        GridWatch watch;
        env.ctx.progress = &watch;
        DetailWindow d(env);
        QVERIFY(QTest::qWaitForWindowExposed(&d.w));
        d.find();
        DataGrid* g = d.grid();
        watch.grid = g;
        QVERIFY(!g->hasAllRows());
        const QString file = env.path("收费明细.xlsx");
        env.files.results.push_back(file);
        QTest::mouseClick(child<QPushButton>(&d.w, "spSkinButton2"), Qt::LeftButton);  // 导出Excel
        QCOMPARE(env.desktop.opened, QStringList{file});
        QCOMPARE(watch.shownAt, -1);
        QVERIFY2(watch.wholeAt >= PagedQuery::kPageRows, qPrintable(QString::number(watch.wholeAt)));
        QVERIFY(g->hasAllRows());

        const test::Sheet s = test::readXlsx(file);
        QCOMPARE(s.rows, kLines + 1);
        const int columns = g->model()->columnCount();
        for (int c = 1; c < columns; ++c)
            QCOMPARE(s.at(0, c - 1).toString(), g->model()->headerData(c, Qt::Horizontal).toString());
        int compared = 0;
        for (int r = 0; r < kLines; ++r)
            for (int c = 1; c < columns; ++c) {
                const QString shown = g->model()->index(r, c).data().toString();
                const QString written = s.at(r + 1, c - 1).toString();
                if (shown != written)
                    QFAIL(qPrintable(QStringLiteral("row %1, column %2: shown \"%3\", written \"%4\"")
                                         .arg(r)
                                         .arg(c)
                                         .arg(shown, written)));
                compared += !shown.isEmpty();
            }
        QVERIFY(compared > kLines * 6);
    }

    // 收费明细 printed right after its query, before the rest has come:
    // the printout holds every line, so its sum is the whole total.
    void detailWindowPrintsEveryLine()
    {
        test::TestEnv env;
        fill(env);
        const auto all = readAll(env.db, chargeDetailList(ChargeDetailFilter{}));
        TFormsfmxcx w(env.ctx, nullptr);
        w.resize(1000, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        child<QLineEdit>(&w, "Edit2")->clear();
        child<QLineEdit>(&w, "Edit3")->clear();
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton3"), Qt::LeftButton);  // 查询
        QCOMPARE(w.totalText(), centsText(columnCents(*all, "ssje")));
        QVERIFY(!w.grid()->hasAllRows());
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton1"), Qt::LeftButton);  // 打印报表
        QCOMPARE(env.printer->files.size(), 1);
        const QString printed = test::readablePdfText(env.printer->files.last());
        QVERIFY2(printed.mid(printed.indexOf(QStringLiteral("合计栏："))).contains(w.totalText()),
                 qPrintable(printed.right(400)));
    }
};

QTEST_MAIN(TstPagedLists)
#include "tst_pagedlists.moc"

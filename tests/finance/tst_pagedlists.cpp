#include "db/pagedquery.h"
#include "common/ui/gridview.h"
#include "finance/chargequeries.h"
#include "finance/listreport.h"
#include "finance/ui/tformsfhzcx.h"
#include "finance/ui/tformsfmxcx.h"
#include "financefixture.h"
#include "support/modal.h"
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QtTest>
#include <ctime>

using namespace lk;
using namespace lk::finance;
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
        hz.bind("zdlsh", serial).bind("fjbh", room).bind("fjmc", QStringLiteral("房") + room).bind("jzrq", day);
        text(hz, "fkxm", tenant);
        text(hz, "ssqy", area);
        text(hz, "zmc", building);
        hz.bindInt("nf", 2024).bindInt("yf", 1 + rng.bounded(12)).bindFloat("ssje", amount).exec();
        mx.bind("zdlsh", serial).bind("fjbh", room).bind("fjmc", QStringLiteral("房") + room).bind("sfrq", day);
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
};

QTEST_MAIN(TstPagedLists)
#include "tst_pagedlists.moc"

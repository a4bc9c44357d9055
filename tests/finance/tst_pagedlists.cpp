#include "db/pagedquery.h"
#include "common/ui/gridview.h"
#include "finance/chargequeries.h"
#include "finance/listreport.h"
#include "finance/ui/tformsfhzcx.h"
#include "financefixture.h"
#include "support/modal.h"
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>
#include <sqlite3.h>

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
};

QTEST_MAIN(TstPagedLists)
#include "tst_pagedlists.moc"

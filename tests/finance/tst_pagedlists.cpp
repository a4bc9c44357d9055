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
};

QTEST_MAIN(TstPagedLists)
#include "tst_pagedlists.moc"

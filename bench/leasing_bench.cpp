// Fills a database with a realistic office (rooms in areas and buildings,
// tenants, years of monthly charges) and times the room board's reload and
// paint and the rent-out save.
//
//   lkbench_leasing [--rooms N] [--areas N] [--tenants N] [--years N] [--runs N] [--keep DIR]
#include "base/pinyin.h"
#include "db/tdbhouse.h"
#include "common/docnumbers.h"
#include "base/paths.h"
#include "common/ui/realservices.h"
#include "finance_queries.h"
#include "leasing/rentout.h"
#include "leasing/roomboard.h"
#include "leasing/ui/roomboardview.h"
#include "leasing/ui/tformftgl.h"
#include "base/words.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

using namespace lk;
using namespace lk::leasing;

namespace {

struct Options {
    int rooms = 3000;
    int areas = 10;
    int tenants = 5000;
    int years = 5;
    int runs = 20;
    QString keep;
};

// Messages of the board go to stderr; questions are answered No.
class QuietPrompter : public Prompter {
public:
    void message(const QString& t) override { std::fprintf(stderr, "message: %s\n", qPrintable(t)); }
    void information(const QString& t, const QString&) override { message(t); }
    bool ask(const QString&) override { return false; }
    void error(const QString& t) override { std::fprintf(stderr, "error: %s\n", qPrintable(t)); }
};

// Bulk rows go through one prepared statement each, in one transaction.
class Bulk {
public:
    Bulk(sqlite3* db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr) != SQLITE_OK)
            fail();
    }
    ~Bulk() { sqlite3_finalize(m_st); }
    Bulk& text(int i, const QString& s)
    {
        const QByteArray b = s.toUtf8();
        sqlite3_bind_text(m_st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Bulk& num(int i, double v) { sqlite3_bind_double(m_st, i, v); return *this; }
    Bulk& integer(int i, qint64 v) { sqlite3_bind_int64(m_st, i, v); return *this; }
    Bulk& null(int i) { sqlite3_bind_null(m_st, i); return *this; }
    void run()
    {
        if (sqlite3_step(m_st) != SQLITE_DONE)
            fail();
        sqlite3_reset(m_st);
        sqlite3_clear_bindings(m_st);
    }

private:
    void fail() const
    {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(m_db));
        std::exit(2);
    }
    sqlite3* m_db;
    sqlite3_stmt* m_st = nullptr;
};

QString d(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

struct Fill {
    int letRooms = 0, reservedRooms = 0, dueRooms = 0;
    qint64 paidLines = 0, pendingLines = 0, historyRows = 0;
    QStringList vacant;
};

Fill fillOffice(Tdbhouse& db, const Options& o, const QDate& today)
{
    Fill f;
    QRandomGenerator rng(20240501);
    sqlite3* h = db.handle();
    Transaction t(db);

    Bulk area(h, "insert into zf_fjfzszb (fzbz, fznr) values ('所属区域', ?1)");
    for (int a = 0; a < o.areas; ++a)
        area.text(1, QStringLiteral("%1区").arg(QChar(u'A' + a))).run();

    Bulk tenant(h, "insert into zf_fkxxb (fkxm, sjhm, zjhm, sfrz, djrq, pyzjh) values (?1, ?2, ?3, '否', ?4, ?5)");
    const QString family = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗");
    const QString given = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂");
    for (int i = 0; i < o.tenants; ++i) {
        const QString name = QString(family[i % family.size()]) + given[(i / 7) % given.size()]
            + given[(i / 3) % given.size()];
        tenant.text(1, name).text(2, QStringLiteral("138%1").arg(10000000 + i))
            .text(3, QStringLiteral("1101011990%1").arg(10000000 + i)).text(4, d(today.addDays(-i % 1800)))
            .text(5, PinyinInitials(name)).run();
    }

    Bulk room(h, "insert into zf_fjb (fjbh, fjmc, fjlx, fjmj, fjsb, fjyt, bjts, rzjg, yzjg, nzjg, czlx, fjzt, "
                 "fjydzt, ssqy, zmc, dymc, ksrq, dqrq, yjrq, htdqrq, fkxm, fkiid, rs, yfsl, zqts, yjje, htbhz) "
                 "values (?1, ?2, '单间', ?3, '空调', ?4, 5, ?5, ?6, ?7, '月', ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
                 "?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23)");
    Bulk paid(h, "insert into zf_fjsfmxb (zdlsh, sgdh, fjbh, fjmc, fjlx, sflx, fymc, scdbsl, bcdbsl, scsbsl, bcsbsl, "
                 "sl, dj, ysfje, zkje, ssje, czy, jzrq, sfrq, nf, yf, fkiid, fkxm, ssqy, zmc, dymc) values (?1, '', ?2, "
                 "?3, '单间', ?4, ?4, ?5, ?6, 0, 0, ?7, ?8, ?9, 0, ?9, 'admin', ?10, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)");
    Bulk receipt(h, "insert into zf_fjsfhzb (zdlsh, sgdh, fjbh, fjmc, fjlx, ysfje, zkje, ssje, czy, jzrq, nf, yf, "
                    "fkxm, fkiid, ssqy) values (?1, '', ?2, ?3, '单间', ?4, 0, ?4, 'admin', ?5, ?6, ?7, ?8, ?9, ?10)");
    Bulk pending(h, "insert into zf_fjsfmxlsb (zdlsh, fjbh, fjmc, fjlx, sflx, fymc, sl, dj, ysfje, zkje, ssje, czy, "
                    "jzrq, fkiid, fkxm, ssqy) values (?1, ?2, ?3, '单间', '房租租金', '房租租金', 1, ?4, ?4, 0, ?4, "
                    "'admin', ?5, ?6, ?7, ?8)");
    Bulk history(h, "insert into zf_fjczbakb (fjbh, fjmc, fjlx, ksrq, dqrq, dbds, sbds, fkxm, fkiid, rs, ssqy, htbhz, "
                    "bzsm) values (?1, ?2, '单间', ?3, ?4, 0, 0, ?5, ?6, 2, ?7, ?8, '')");

    const QStringList uses{QStringLiteral("住宅"), QStringLiteral("商铺"), QStringLiteral("办公"), QStringLiteral("仓库")};
    const int perArea = std::max(1, o.rooms / o.areas);
    const int months = o.years * 12;
    qint64 serial = 0;
    for (int i = 0; i < o.rooms; ++i) {
        const int a = std::min(i / perArea, o.areas - 1);
        const QString ssqy = QStringLiteral("%1区").arg(QChar(u'A' + a));
        const QString zmc = QStringLiteral("%1幢").arg(i % perArea / 60 + 1);
        const QString dymc = QStringLiteral("%1单元").arg(i % 60 / 20 + 1);
        const QString fjbh = QStringLiteral("%1-%2").arg(QChar(u'A' + a)).arg(i % perArea + 101);
        const QString fjmc = ssqy + zmc + fjbh;
        const double month = 800 + 50 * (i % 30);
        const int roll = int(rng.bounded(100));
        room.text(1, fjbh).text(2, fjmc).num(3, 30 + i % 90).text(4, uses[i % 4]).num(5, month / 25)
            .num(6, month).num(7, month * 11).text(10, ssqy).text(11, zmc).text(12, dymc);
        if (roll < 65) {  // let, some with rent due
            const qint64 tid = 1 + rng.bounded(o.tenants);
            const QString fkxm = QStringLiteral("租户%1").arg(tid);
            const QDate start = today.addDays(-int(rng.bounded(25)) - 1);
            const QDate end = start.addMonths(1).addDays(-1);
            const bool due = roll < 12;
            const QDate alarm = due ? today.addDays(-int(rng.bounded(10))) : end.addDays(-5);
            const QString contract = QStringLiteral("HT%1001%2").arg(start.toString("yyMMdd")).arg(i % 99999 + 1, 5, 10, QChar('0'));
            room.text(8, words::kLet).text(9, words::kVacant).text(13, d(start)).text(14, d(end)).text(15, d(alarm))
                .text(16, d(today.addYears(1))).text(17, fkxm).integer(18, tid).integer(19, 2).integer(20, 1)
                .integer(21, start.daysTo(end) + 1).num(22, month).text(23, contract).run();
            ++f.letRooms;
            f.dueRooms += due;
            // Years of monthly rent, water and electricity, one receipt a month.
            for (int m = months; m >= 1; --m) {
                const QDate day = today.addMonths(-m);
                const QString zdlsh = QStringLiteral("SF%1001%2").arg(day.toString("yyMMdd")).arg(++serial % 99999 + 1, 5, 10, QChar('0'));
                const struct { const char* kind; double amount; double from, to; } lines[] = {
                    {"房租租金", month, 0, 0}, {"电费", 60.0 + m % 40, 1000.0 + m * 90, 1000.0 + m * 90 + 90},
                    {"水费", 20.0 + m % 10, 0, 0}};
                double total = 0;
                for (const auto& l : lines) {
                    paid.text(1, zdlsh).text(2, fjbh).text(3, fjmc).text(4, QString::fromUtf8(l.kind)).num(5, l.from)
                        .num(6, l.to).num(7, 1).num(8, l.amount).num(9, l.amount).text(10, d(day))
                        .integer(11, day.year()).integer(12, day.month()).integer(13, tid).text(14, fkxm)
                        .text(15, ssqy).text(16, zmc).text(17, dymc).run();
                    total += l.amount;
                    ++f.paidLines;
                }
                receipt.text(1, zdlsh).text(2, fjbh).text(3, fjmc).num(4, total).text(5, d(day))
                    .integer(6, day.year()).integer(7, day.month()).text(8, fkxm).integer(9, tid).text(10, ssqy).run();
                if (m % 12 == 0) {
                    history.text(1, fjbh).text(2, fjmc).text(3, d(day)).text(4, d(day.addYears(1).addDays(-1)))
                        .text(5, fkxm).integer(6, tid).text(7, ssqy).text(8, contract).run();
                    ++f.historyRows;
                }
            }
            pending.text(1, QStringLiteral("SF%1").arg(serial)).text(2, fjbh).text(3, fjmc).num(4, month)
                .text(5, d(today)).integer(6, tid).text(7, fkxm).text(8, ssqy).run();
            ++f.pendingLines;
        } else {
            const bool reserved = roll < 70;
            room.text(8, reserved ? words::kReserved : words::kVacant).text(9, reserved ? words::kReserved : words::kVacant);
            for (int c = 13; c <= 16; ++c)
                room.null(c);
            room.text(17, QString()).integer(18, 0).integer(19, 0).integer(20, 0).integer(21, 0).num(22, 0)
                .text(23, QString()).run();
            if (reserved)
                ++f.reservedRooms;
            else
                f.vacant << fjbh;
        }
    }
    t.commit();
    return f;
}

struct Stats {
    double median = 0, worst = 0;
};

Stats stats(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

template <class F>
Stats timeRuns(int runs, F&& f)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f(i);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return stats(ms);
}

void row(const char* what, const Stats& s, double target = 0)
{
    if (target > 0)
        std::printf("%-44s median %8.2f ms   worst %8.2f ms   target < %.0f ms  %s\n", what, s.median, s.worst,
                    target, s.median < target ? "OK" : "SLOW");
    else
        std::printf("%-44s median %8.2f ms   worst %8.2f ms\n", what, s.median, s.worst);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Options o;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString k = args[i], v = args[i + 1];
        if (k == "--rooms") o.rooms = v.toInt();
        else if (k == "--areas") o.areas = std::max(1, v.toInt());
        else if (k == "--tenants") o.tenants = std::max(1, v.toInt());
        else if (k == "--years") o.years = std::max(1, v.toInt());
        else if (k == "--runs") o.runs = std::max(1, v.toInt());
        else if (k == "--keep") o.keep = v;
        else {
            std::fprintf(stderr, "usage: %s [--rooms N] [--areas N] [--tenants N] [--years N] [--runs N] [--keep DIR]\n", argv[0]);
            return 1;
        }
    }

    QTemporaryDir tmp;
    const QString home = o.keep.isEmpty() ? tmp.path() : o.keep;
    QDir().mkpath(home + "/dat");
    QDir().mkpath(home + "/pic");
    for (const char* f : {"wr.bmp", "yd.bmp", "yr.bmp", "bj.bmp"})
        QFile::copy(QStringLiteral(LK_RESOURCES_DIR "/pic/") + f, home + "/pic/" + f);
    setProgramFolder(home);
    QFile::remove(databaseFile());
    if (!o.keep.isEmpty()) {
        // so the program itself can open the kept folder
        QFile key(databaseKeyFile());
        if (key.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            key.write("bench-key\n");
        }
    }

    Tdbhouse db;
    SystemClock clock;
    QuietPrompter prompter;
    AppContext ctx;
    ctx.db = &db;
    ctx.clock = &clock;
    ctx.prompter = &prompter;
    const QDate today = clock.today();

    QElapsedTimer t;
    t.start();
    db.open(databaseFile(), "bench-key");
    const Fill f = fillOffice(db, o, today);
    std::printf("office: %d rooms in %d areas (%d let, %d of them due, %d reserved, %d vacant), %d tenants,\n"
                "        %lld paid charge lines over %d years, %lld pending lines, %lld history rows; "
                "filled in %.1f s\n\n",
                o.rooms, o.areas, f.letRooms, f.dueRooms, f.reservedRooms, int(f.vacant.size()), o.tenants,
                f.paidLines, o.years, f.pendingLines, f.historyRows, t.elapsed() / 1000.0);

    // The board's query alone, then the whole reload the operator waits for.
    row("board query (all rooms)", timeRuns(o.runs, [&](int) { loadBoard(db, today, {}, BoardOrder::Entry); }));
    row("board query (one area, by location)",
        timeRuns(o.runs, [&](int) { loadBoard(db, today, {BoardFilter::Area, "B区"}, BoardOrder::Location); }));

    TFormftgl board(ctx);
    board.resize(1280, 900);
    board.show();
    QCoreApplication::processEvents();
    const Stats reload = timeRuns(o.runs, [&](int) {
        board.reload();
        board.view()->doItemsLayout();
        board.view()->viewport()->repaint();
    });
    row("board reload + layout + paint", reload, 200);
    QImage canvas(board.size(), QImage::Format_ARGB32_Premultiplied);
    row("board paint alone (whole window)", timeRuns(o.runs, [&](int) { board.render(&canvas); }));
    row("details note of a let room", timeRuns(o.runs, [&](int i) {
        board.chooseCell((i * 97) % std::max(1, board.model()->rowCount()));
    }));

    // Rent-out saves of vacant rooms: checks, then all rows in one transaction.
    Query tq(db, "select iid, fkxm from zf_fkxxb order by iid limit 1");
    tq.open();
    const int saves = std::min<int>(o.runs, int(f.vacant.size()));
    std::vector<double> ms, serials;
    for (int i = 0; i < saves; ++i) {
        RentOutInput in;
        in.fjbh = f.vacant[i];
        in.fjmc = in.fjbh;
        in.ssqy = "A区";
        in.fkxm = tq.asString("fkxm");
        in.fkiid = tq.asString("iid");
        in.count = "1";
        in.start = d(today);
        in.end = d(today.addMonths(1).addDays(-1));
        in.days = QString::number(today.daysTo(today.addMonths(1)));
        in.contractEnd = d(today.addYears(1));
        in.rentDue = "1200";
        in.received = "1200";
        in.dbds = "0";
        in.sbds = "0";
        // The dialog takes its charge serial when it opens, not in the save.
        QElapsedTimer s;
        s.start();
        in.serial = NextBillNoSF(db, today);
        serials.push_back(double(s.nsecsElapsed()) / 1e6);
        s.restart();
        if (auto r = checkRentOut(db, in)) {
            std::fprintf(stderr, "refused: %s\n", qPrintable(r->message));
            return 2;
        }
        saveRentOut(db, today, in);
        ms.push_back(double(s.nsecsElapsed()) / 1e6);
    }
    if (!ms.empty()) {
        row("charge serial at the dialog's opening", stats(serials));
        row("rent-out save (checks + one transaction)", stats(ms), 50);
    }

    benchfinance::fillPendingHistory(db, today);
    const int slowQueries = benchfinance::run(db, today, o.runs);

    std::printf("\ndatabase: %s (%.1f MB)\n", qPrintable(databaseFile()), QFile(databaseFile()).size() / 1048576.0);
    db.close();
    return reload.median < 200 && (ms.empty() || stats(ms).median < 50) && slowQueries == 0 ? 0 : 3;
}

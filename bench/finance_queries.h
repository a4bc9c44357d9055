/*
 * Times the program's query functions against the same SQL stepped directly, both on the program's
 * own connection. run() sets up a filter, the SQL it expects the program to send and the
 * parameters, and passes them to compare(), which checks the statement by a trace, times both
 * sides in turn and prints the result with the plan. The SQL here has to follow the program's text
 * exactly, since a difference counts as a miss. Misses add up in one Outcome, whose total run()
 * returns. fillPendingHistory() commits lasting rows, so it belongs before run() if the arrears
 * figures are to cover them.
 */
#pragma once
// The query windows' statements on the filled office: each through the
// program's rules (rows kept, totals summed) and the same statement through
// the bare sqlcipher C API (every column of every row read), with the ratio
// and the query plan's index use.
#include "charging/receipts_delete.h"
#include "db/tdbhouse.h"
#include "finance/chargequeries.h"
#include "finance/roomqueries.h"
#include "base/words.h"
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <utility>
#include <vector>

namespace lk::benchfinance {

using Params = std::vector<std::pair<const char*, QVariant>>;

// Steps the statement to its end, reading every column; returns the rows.
inline int bareRun(sqlite3* h, const QString& sql, const Params& params)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(h));
        std::exit(2);
    }
    for (const auto& [name, v] : params) {
        // The names in params keep their colon, as in :fjbh, because SQLite looks them up that
        // way.
        const int i = sqlite3_bind_parameter_index(st, name);
        // Only int and qlonglong values are bound as integers; the rest, dates included, go in as
        // text. A number meant for an integer column must therefore be passed as one of these two
        // types.
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
            sqlite3_bind_int64(st, i, v.toLongLong());
        } else {
            const QByteArray b = v.toString().toUtf8();
            // b ends with this pass, so SQLite has to take its own copy.
            sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
    }
    int rows = 0;
    // Volatile, so that the compiler cannot drop the column reads whose results go nowhere else.
    volatile double sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        const int n = sqlite3_column_count(st);
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER:
                sink = sink + double(sqlite3_column_int64(st, c));
                break;
            case SQLITE_FLOAT:
                sink = sink + sqlite3_column_double(st, c);
                break;
            case SQLITE_TEXT:
                // Asks for the length and for the pointer, so the text is really fetched; the last
                // term adds 0 unless the pointer is null.
                sink = sink + sqlite3_column_bytes(st, c) + (sqlite3_column_text(st, c) ? 0 : 1);
                break;
            default:
                break;
            }
        }
    }
    sqlite3_finalize(st);
    return rows;
}

// SQLite answers the prefixed statement with one row for each step of its plan, and the detail
// texts are joined into one line. The parameters are bound by the same rule of types as in
// bareRun().
inline QString planOf(Tdbhouse& db, const QString& sql, const Params& params)
{
    Query q(db, QStringLiteral("explain query plan ") + sql);
    for (const auto& [name, v] : params) {
        // Skips the colon: Query is given fjbh where SQLite is given :fjbh.
        const QString n = QString::fromLatin1(name + 1);
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
            q.bindInt(n, v.toLongLong());
        else
            q.bind(n, v.toString());
    }
    q.open();
    QStringList parts;
    for (q.first(); !q.eof(); q.next())
        parts << q.asString("detail");
    return parts.join(QStringLiteral("; "));
}

// Takes the element at size / 2, so an even count gives the upper of the two middle values: 3, 4,
// 6, 9 give 6. runs must be at least 1, as an empty list has no middle.
inline double medianMs(int runs, const std::function<void()>& f)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// One object goes by reference through all comparisons of a run. It also counts a program that ran
// other statements than expected, and a slow delete.
struct Outcome {
    int slow = 0;  // figures over 100 ms or 1.5 times bare
};

// The text of every statement the program steps while f runs.
inline std::vector<QByteArray> statementsOf(sqlite3* h, const std::function<void()>& f)
{
    std::vector<QByteArray> ran;
    // The C API takes a plain function pointer, so the lambda captures nothing and reaches ran
    // through ctx. A connection has one trace callback, so this displaces any other set on h.
    sqlite3_trace_v2(
        h, SQLITE_TRACE_STMT,
        [](unsigned type, void* ctx, void* stmt, void* text) -> int {
            const char* t = static_cast<const char*>(text);
            // SQLite reports the statements of a trigger with a text that begins with two dashes.
            // They are left out, so a statement that fires triggers still counts as one.
            if (type == SQLITE_TRACE_STMT && !(t && t[0] == '-' && t[1] == '-'))
                static_cast<std::vector<QByteArray>*>(ctx)->push_back(
                    QByteArray(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))));
            return 0;
        },
        &ran);
    f();
    // The trace has to be off before ran is returned, as its context points to this local vector.
    sqlite3_trace_v2(h, 0, nullptr, nullptr);
    return ran;
}

// As the main figures: one warming round, then alternating rounds of the
// program and of bare sqlite; the best round of each (on a shared machine
// other loads only add). The program must run the one statement bare runs.
inline void compare(Tdbhouse& db, Outcome& out, int rounds, const char* what, const std::function<int()>& program,
                    const QString& sql, const Params& params)
{
    int rows = 0;
    // The traced call is also the program's warming round; it is not timed, because tracing adds
    // its own cost.
    const auto ran = statementsOf(db.handle(), [&] { rows = program(); });
    // Compared byte for byte, line breaks included, and exactly one statement is allowed: a
    // separate count or total query makes this false.
    const bool same = ran.size() == 1 && ran.front() == sql.toUtf8();
    int bareRows = bareRun(db.handle(), sql, params);
    // Larger than any real time, so the first round replaces both.
    double mine = 1e300, bare = 1e300;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        rows = program();
        mine = std::min(mine, double(t.nsecsElapsed()) / 1e6);
        t.restart();
        bareRows = bareRun(db.handle(), sql, params);
        bare = std::min(bare, double(t.nsecsElapsed()) / 1e6);
    }
    const double ratio = bare > 0 ? mine / bare : 0;
    // 12 ms against 10 passes at 1.2, and 30 against 15 fails at 2.0. 0.6 against 0.2 passes in
    // spite of its 3.0, because under 1 ms the ratio is not looked at. 120 ms fails at any ratio,
    // and so does a statement that is not the expected one.
    const bool ok = same && mine < 100 && (ratio <= 1.5 || mine < 1);
    if (!ok)
        ++out.slow;
    const QString plan = planOf(db, sql, params);
    // A search of the plan's text: INDEX also matches a covering index, and PRIMARY KEY a lookup
    // by rowid. One match is enough, even if another step scans a table. The outcome is only
    // printed and does not count as a miss.
    const bool indexed = plan.contains(QStringLiteral("INDEX")) || plan.contains(QStringLiteral("PRIMARY KEY"));
    // A difference in row counts adds a note to the line but leaves the verdict as it is.
    std::printf("%-40s %7d rows  %8.2f ms  bare %8.2f ms  x%5.2f  %s%s\n", what, rows, mine, bare, ratio,
                ok ? "OK" : "SLOW", rows != bareRows ? "  (row counts differ!)" : "");
    if (!same) {
        std::printf("    the program ran %d statements, not the one bare runs:\n", int(ran.size()));
        for (const QByteArray& s : ran)
            std::printf("      %s\n", s.constData());
    }
    std::printf("    plan: %s%s\n", qPrintable(plan), indexed ? "" : "  [no index]");
}

// Unpaid meter lines for the last month and every settled line kept in the
// pending table marked paid, as a working office holds them.
inline void fillPendingHistory(Tdbhouse& db, const QDate& today)
{
    // The copy of the settled lines and the two inserts of the loop share one transaction and are
    // committed together.
    Transaction t(db);
    db.execRaw(QStringLiteral(
        "insert into zf_fjsfmxlsb (zdlsh, sgdh, fjbh, fjmc, fjlx, sflx, fymc, scdbsl, bcdbsl, scsbsl, bcsbsl, sl, dj, "
        "ysfje, zkje, ssje, czy, jzrq, nf, yf, fkiid, fkxm, ssqy, zmc, dymc, sfsf) select zdlsh, sgdh, fjbh, fjmc, "
        "fjlx, sflx, fymc, scdbsl, bcdbsl, scsbsl, bcsbsl, sl, dj, ysfje, zkje, ssje, czy, jzrq, nf, yf, fkiid, fkxm, "
        "ssqy, zmc, dymc, '是' from zf_fjsfmxb"));
    const QString d = today.toString(QStringLiteral("yyyy-MM-dd"));
    // Each pass adds one unpaid line for every let room, 30 units at 1.5 making 45. The first
    // arg() fills %1, wherever it stands, and %2 in one go; the next two fill %3 with the year and
    // %4 with the month.
    for (const char* kind : {"电费", "水费"})
        db.execRaw(
            QStringLiteral(
                "insert into zf_fjsfmxlsb (zdlsh, fjbh, fjmc, fjlx, sflx, fymc, sl, dj, ysfje, zkje, ssje, czy, "
                "jzrq, nf, yf, fkiid, fkxm, ssqy, zmc, dymc, sfsf) select 'SF' || iid, fjbh, fjmc, fjlx, '%1', "
                "'%1', 30, 1.5, 45, 0, 45, 'admin', '%2', %3, %4, fkiid, fkxm, ssqy, zmc, dymc, '否' from zf_fjb "
                "where fjzt='已租'")
                .arg(QString::fromUtf8(kind), d)
                .arg(today.year())
                .arg(today.month()));
    t.commit();
}

// Prints one line per statement; returns how many missed their target.
inline int run(Tdbhouse& db, const QDate& today, int runs)
{
    using namespace finance;
    Outcome out;
    // The start is included and the end is not: on the 31st, from is the 1st of the same month and
    // toNext the 1st of the next. The filters are given today as their end, while the expected SQL
    // compares with the day after, so that entries with a time of day on the last day still count.
    const QString from = today.addDays(-30).toString(QStringLiteral("yyyy-MM-dd"));
    const QString toNext = today.addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    const QString to = today.toString(QStringLiteral("yyyy-MM-dd"));
    std::printf("\nquery windows (program vs bare sqlcipher, best of %d alternating rounds after one warming):\n",
                runs);

    // Receipts, as the window opens and "查询" is pressed: the last 31 days.
    {
        ChargeSummaryFilter f;
        f.from = from;
        f.to = to;
        compare(db, out, runs, "收费汇总 last 31 days", [&] { return chargeSummary(db, f).rows->size(); },
                "select * from zf_fjsfhzb where (fjbh like :fjbh or fjmc like :fjmc )\nand jzrq>= :d1\nand jzrq< :d2\n"
                "order by ssqy,zmc,fjbh,iid",
                {{":fjbh", "%"}, {":fjmc", "%"}, {":d1", from}, {":d2", toNext}});
        // The same filter goes on with a room and without dates. The expected SQL then has no jzrq
        // conditions, and the room turns into the prefix pattern B-1%, where an empty room gave %
        // alone.
        f.room = "B-1";
        f.from.clear();
        f.to.clear();
        compare(db, out, runs, "收费汇总 room prefix, all dates", [&] { return chargeSummary(db, f).rows->size(); },
                "select * from zf_fjsfhzb where (fjbh like :fjbh or fjmc like :fjmc )\norder by ssqy,zmc,fjbh,iid",
                {{":fjbh", "B-1%"}, {":fjmc", "B-1%"}});
    }
    // The receipt with the highest iid supplies the serial and room for the next figure and for
    // the delete at the end.
    Query any(db, "select zdlsh, fjbh from zf_fjsfhzb order by iid desc limit 1");
    any.open();
    const QString serial = any.asString("zdlsh"), room = any.asString("fjbh");
    compare(db, out, runs, "收费明细 lines of one receipt", [&] { return receiptLines(db, serial, room)->size(); },
            "select * from zf_fjsfmxb where zdlsh= :zdlsh and fjbh= :fjbh and zdlsh<>'' order by fjbh,nf,yf,iid",
            {{":zdlsh", serial}, {":fjbh", room}});
    {
        ChargeDetailFilter f;
        f.from = from;
        f.to = to;
        compare(db, out, runs, "收费明细查询 opening (31 days)", [&] { return chargeDetail(db, f).rows->size(); },
                "select " + kDetailColumns
                    + " from zf_fjsfmxb where (fjbh like :fjbh or fjmc like :fjmc )\nand sfrq>= :d1\n"
                      "and sfrq< :d2\norder by ssqy,zmc,dymc,fjbh,iid",
                {{":fjbh", "%"}, {":fjmc", "%"}, {":d1", from}, {":d2", toNext}});
        // The dates stay set, so this adds the item to the 31 days of the figure before.
        f.item = QStringLiteral("房租租金");
        compare(
            db, out, runs, "收费明细查询 rent only (31 days)", [&] { return chargeDetail(db, f).rows->size(); },
            "select " + kDetailColumns
                + " from zf_fjsfmxb where (fjbh like :fjbh or fjmc like :fjmc )\nand sfrq>= :d1\n"
                  "and sfrq< :d2\nand fymc= :fymc\norder by ssqy,zmc,dymc,fjbh,iid",
            {{":fjbh", "%"}, {":fjmc", "%"}, {":d1", from}, {":d2", toNext}, {":fymc", QStringLiteral("房租租金")}});
    }
    {
        // Left at its defaults, the filter is expected to ask for unpaid electricity lines of all
        // periods and rooms.
        UtilityArrearsFilter f;
        compare(db, out, runs, "欠费 electricity, all periods", [&] { return utilityArrears(db, f).rows->size(); },
                "select * from zf_fjsfmxlsb where sfsf= :sfsf and sflx= :sflx\nand fjbh like :fjbh\norder by iid",
                {{":sfsf", QStringLiteral("否")}, {":sflx", QStringLiteral("电费")}, {":fjbh", "%"}});
        // The filter takes year and month as strings, but the statement compares numbers, so the
        // parameters below are qlonglong and bareRun() binds them as integers.
        f.year = QString::number(today.year());
        f.month = QString::number(today.month());
        compare(db, out, runs, "欠费 electricity, this month", [&] { return utilityArrears(db, f).rows->size(); },
                "select * from zf_fjsfmxlsb where sfsf= :sfsf and sflx= :sflx\nand fjbh like :fjbh\nand nf= :nf\n"
                "and yf= :yf\norder by iid",
                {{":sfsf", QStringLiteral("否")},
                 {":sflx", QStringLiteral("电费")},
                 {":fjbh", "%"},
                 {":nf", qlonglong(today.year())},
                 {":yf", qlonglong(today.month())}});
        // Covers the lines that are neither electricity nor water. The expected SQL tests for null
        // separately, because null not in (...) is not true in SQL and lines without a kind would
        // drop out.
        OtherArrearsFilter o;
        o.from = from;
        o.to = to;
        compare(db, out, runs, "欠费 other charges (30 days)", [&] { return otherArrears(db, o).rows->size(); },
                "select * from zf_fjsfmxlsb where sfsf= :sfsf\nand (sflx is null or sflx not in (:k1, :k2))\n"
                "and fjbh like :fjbh\nand jzrq>= :d1\nand jzrq< :d2\norder by iid",
                {{":sfsf", QStringLiteral("否")},
                 {":k1", QStringLiteral("电费")},
                 {":k2", QStringLiteral("水费")},
                 {":fjbh", "%"},
                 {":d1", from},
                 {":d2", toNext}});
    }
    {
        RoomStatusFilter f;
        f.state = words::kLet;
        compare(db, out, runs, "出租情况 let rooms", [&] { return roomStatus(db, f)->size(); },
                "select * from zf_fjb where (fjbh like :fjbh or fjmc like :fjmc )\nand fjzt= :fjzt\norder by iid",
                {{":fjbh", "%"}, {":fjmc", "%"}, {":fjzt", words::kLet}});
        // Reserved rooms are found through another column: the condition moves from fjzt to
        // fjydzt, and the value bound is words::kReserved, not the list item given to the filter.
        f.state = kStateReservedItem;
        compare(db, out, runs, "出租情况 reserved rooms", [&] { return roomStatus(db, f)->size(); },
                "select * from zf_fjb where (fjbh like :fjbh or fjmc like :fjmc )\nand fjydzt= :fjydzt\norder by iid",
                {{":fjbh", "%"}, {":fjmc", "%"}, {":fjydzt", words::kReserved}});
    }
    {
        RentalHistoryFilter f;
        compare(db, out, runs, "出租历史 all rows", [&] { return rentalHistory(db, f)->size(); },
                "select * from zf_fjczbakb where fjbh like :fjbh\norder by fjbh,ksrq,iid", {{":fjbh", "%"}});
        // Becomes the pattern C-12%, which takes in C-120 as well as C-12.
        f.room = "C-12";
        compare(db, out, runs, "出租历史 room prefix", [&] { return rentalHistory(db, f)->size(); },
                "select * from zf_fjczbakb where fjbh like :fjbh\norder by fjbh,ksrq,iid", {{":fjbh", "C-12%"}});
    }
    // The rows and the total must both come out of this one statement, since a second query for
    // the total would count as a miss.
    compare(db, out, runs, "押金查询 let rooms and total", [&] { return deposits(db, {}).rows->size(); },
            "select " + kDepositColumns
                + " from zf_fjb where (fjbh like :fjbh or fjmc like :fjmc )\nand fjzt= :fjzt\n"
                  "order by fjbh",
            {{":fjbh", "%"}, {":fjmc", "%"}, {":fjzt", words::kLet}});

    // One receipt deleted (income entry, summary, lines), then rolled back.
    const double del = medianMs(runs, [&] {
        // t leaves its scope without a commit inside the timed call, so undoing the delete is part
        // of the figure, and the next round finds the receipt again.
        Transaction t(db);
        charging::deleteReceipt(db, serial, room);
    });
    std::printf("%-40s %8.2f ms%s\n", "delete a whole receipt (3 tables)", del, del < 50 ? "  OK" : "  SLOW");
    // The delete has its own limit of 50 ms and no bare run to compare with, but it adds to the
    // same count.
    if (del >= 50)
        ++out.slow;
    return out.slow;
}

}  // namespace lk::benchfinance

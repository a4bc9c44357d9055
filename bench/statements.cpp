/*
 * Times the program's rules and its query layer against the same SQL replayed through SQLite's C
 * API, and prints the figures as Markdown tables. A rule first runs under a recorder; the recorded
 * statements and their values then serve as the bare side, so both sides do the same database
 * work. runOperations undoes its writes through a savepoint, runWindowStatements replays only
 * read-only statements of recorded windows, and runCommittedSaves lets its writes reach the file.
 * A figure over its target goes to miss() and is marked in its row. Because the committed saves
 * change the data, whatever runs after them sees another database.
 */
#include "statements.h"
#include "bare.h"
#include "base/words.h"
#include "charging/chargelines.h"
#include "charging/receipts_delete.h"
#include "charging/settlement.h"
#include "common/docnumbers.h"
#include "db/tdbhouse.h"
#include "db/query.h"
#include "db/resultrows.h"
#include "leasing/rentout.h"
#include "leasing/roomboard.h"
#include <QElapsedTimer>
#include <QRegularExpression>
#include <cstdio>
#include <functional>
#include <utility>
#include <map>
#include <set>
#include <sqlite3.h>

using namespace lk;

namespace lkbench {

namespace {

// Results are added here so that the compiler cannot drop a timed call whose value nobody reads: a
// write to a volatile must take place.
volatile qint64 g_sink = 0;

// Returns column 0 of each row as text, in the statement's order. A word is bound to the parameter
// w only when it is not a null QString, which is the default; an empty but non-null word would
// still be bound.
QStringList firstColumn(Tdbhouse& db, const QString& sql, const QString& word = {})
{
    Query q(db, sql);
    if (!word.isNull())
        q.bind(QStringLiteral("w"), word);
    q.open();
    QStringList out;
    for (int r = 0; r < q.recordCount(); ++r)
        out << q.result()->rows.text(r, 0);
    return out;
}

// n rooms spread over the list.
QStringList spread(const QStringList& from, int n)
{
    QStringList out;
    // Stepping by 7919, a prime, visits each place once before any repeats, unless the list's size
    // is a multiple of 7919; a list shorter than n is gone through again. With 100 rooms, i = 0, 1
    // and 2 give places 0, 19 and 38. The product is taken in 64 bits, and an empty list gives an
    // empty sample instead of a division by zero.
    for (int i = 0; i < n && !from.isEmpty(); ++i)
        out << from[int((qint64(i) * 7919) % from.size())];
    return out;
}

// Year, month, day as text: the form in which a rent-out is given its dates here.
QString day(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// The two tenant values a rent-out needs, kept as text: name is filled from fkxm and id from iid.
struct Tenant {
    QString name, id;
};

// Takes the tenant with the lowest iid, so that repeated runs on the same data let to the same
// one.
Tenant firstTenant(Tdbhouse& db)
{
    Query q(db, QStringLiteral("select iid, fkxm from zf_fkxxb order by iid limit 1"));
    q.open();
    return {q.asString(QStringLiteral("fkxm")), q.asString(QStringLiteral("iid"))};
}

// A month's rent-out of a vacant room, as the dialog saves it.
void rentOut(Tdbhouse& db, const Tenant& tenant, const QString& fjbh, const QDate& today)
{
    leasing::RentOutInput in;
    in.fjbh = in.fjmc = fjbh;
    in.fkxm = tenant.name;
    in.fkiid = tenant.id;
    in.count = QStringLiteral("1");
    in.start = day(today);
    // The end is the day before the same day next month: a let from 10 January ends on 9 February.
    // The days below count from 10 January to 10 February, which is 31, the same as counting both
    // ends of the let.
    in.end = day(today.addMonths(1).addDays(-1));
    in.days = QString::number(today.daysTo(today.addMonths(1)));
    in.contractEnd = day(today.addYears(1));
    in.rentDue = in.received = QStringLiteral("1200");
    in.dbds = in.sbds = QStringLiteral("0");
    // the dialog takes its charge serial when it opens, not in the save
    in.serial = NextBillNoSF(db, today);
    // A result here means a refusal. The run then ends with exit code 2, since a time for a save
    // that was refused would mean nothing. The check is part of the timed operation, like the
    // serial above it.
    if (auto r = leasing::checkRentOut(db, in)) {
        std::fprintf(stderr, "refused: %s\n", qPrintable(r->message));
        std::exit(2);
    }
    leasing::saveRentOut(db, today, in);
}

// The settlement of a room's ticked pending lines, received in full.
void settleRoom(Tdbhouse& db, const QString& fjbh, const QDate& today)
{
    // The amount due is known only after this call, so it must precede the values; due and
    // received are then set equal, with a discount of 0. It counts in the timed work.
    const charging::SettlementStart st = charging::prepareSettlement(db, fjbh, today);
    charging::SettlementValues v;
    v.due = v.received = st.due;
    v.dueText = v.receivedText = QString::number(st.due);
    v.discountText = QStringLiteral("0");
    v.chargeDate = QDateTime::currentDateTime();
    g_sink = g_sink + charging::settle(db, fjbh, v, today).lineIids.size();
}

// Let rooms with ticked pending lines.
QStringList roomsToSettle(Tdbhouse& db)
{
    // The lines are only tested with IN, so a room with several pending ticked lines still comes
    // once, and the settlement of that room takes them together.
    return firstColumn(db,
                       QStringLiteral("select fjbh from zf_fjb where fjzt = :w and fjbh in (select fjbh from "
                                      "zf_fjsfmxlsb where sfsf = '否' and sfxz = 1) order by iid"),
                       words::kLet);
}

// Rooms free to let, neither let nor reserved.
QStringList vacantRooms(Tdbhouse& db)
{
    // The one word is bound to w, which stands in both tests, so the letting state and the
    // reservation state must both read vacant. At most 20 rooms come back, those with the highest
    // iid first.
    return firstColumn(
        db, QStringLiteral("select fjbh from zf_fjb where fjzt = :w and fjydzt = :w order by iid desc limit 20"),
        words::kVacant);
}

// Runs the statements of one recorded operation, bare: every column of
// every row read by the C API and kept, as the program keeps its rows.
void replay(std::vector<Kept>& kept)
{
    for (Kept& k : kept) {
        BareRows rows;
        // A limit of -1 steps to the last row. The rows live for one statement only, so giving
        // their memory back falls within the timed replay too.
        k.step(-1, &rows);
    }
}

// A rule of the program against the statements it ran, each recorded with
// its values and kept prepared on the same connection: one warming round,
// then alternating rounds; the best round of each, per operation. Writes run
// in a savepoint rolled back after each operation, outside the timing.
void compareOperation(Tdbhouse& db, const Options& o, const QString& name, int n, bool writes,
                      const std::function<void(int)>& op)
{
    // An operation without a sample, such as a settlement when no room has pending lines, is left
    // out of the table; this also keeps n from being a zero divisor below.
    if (!o.only.match(name).hasMatch() || n <= 0)
        return;
    // The heading is printed by the first operation that passes the filter, so a run that selects
    // none prints no empty table.
    static bool headed = false;
    if (!std::exchange(headed, true))
        std::printf("\n## Operations: the program's rules against the statements they ran, bare\n\n"
                    "Per operation, best of %d alternating rounds after one warming round; bare: the recorded\n"
                    "statements kept prepared on the same connection, every column of every row read by the C API\n"
                    "and kept as SQLite gives it. Writes are rolled back after each.\n\n"
                    "| operation | program ms | bare ms | ratio | target |\n|---|---|---|---|---|\n",
                    std::max(3, o.runs));
    sqlite3* h = db.handle();
    auto begin = [&] {
        if (writes)
            sqlite3_exec(h, "SAVEPOINT bench", nullptr, nullptr, nullptr);
    };
    auto undo = [&] {
        // ROLLBACK TO undoes the changes but leaves the savepoint itself open; without the RELEASE
        // the savepoints would pile up and the transaction would never end.
        if (writes) {
            sqlite3_exec(h, "ROLLBACK TO bench", nullptr, nullptr, nullptr);
            sqlite3_exec(h, "RELEASE bench", nullptr, nullptr, nullptr);
        }
    };
    std::vector<Script> scripts(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        begin();
        // Each index is recorded on its own, as another room may run other statements or bind
        // other values. The recording is undone as well, so the timed rounds start from the same
        // data.
        scripts[size_t(i)] = record(h, [&] { op(i); });
        undo();
    }
    // A Kept is given the address of its Recorded, so scripts must neither be resized nor
    // destroyed while kept is in use.
    std::vector<std::vector<Kept>> kept(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        for (Recorded& r : scripts[size_t(i)]) {
            bindValues(h, r);
            kept[size_t(i)].emplace_back(&r);
            kept[size_t(i)].back().prepare(h);
        }
    // At least three rounds count. Round 0 comes on top as the warming one: with o.runs = 5 there
    // are six passes, of which five count.
    const int rounds = std::max(3, o.runs);
    double mine = 1e300, bare = 1e300;
    for (int r = 0; r <= rounds; ++r) {
        double a = 0, b = 0;
        for (int i = 0; i < n; ++i) {
            begin();
            QElapsedTimer t;
            t.start();
            op(i);
            a += double(t.nsecsElapsed());
            undo();
        }
        // The bare side gets a savepoint of its own for each index, so the recorded writes meet
        // the same data as the program's did.
        for (int i = 0; i < n; ++i) {
            begin();
            QElapsedTimer t;
            t.start();
            replay(kept[size_t(i)]);
            b += double(t.nsecsElapsed());
            undo();
        }
        if (r > 0) {
            // a and b are nanoseconds over all n samples of a round: 10,000,000 ns for 50
            // operations is 10 ms in all and 0.2 ms each.
            mine = std::min(mine, a / 1e6 / n);
            bare = std::min(bare, b / 1e6 / n);
        }
    }
    // The best rounds are compared even when they are not the same round. 0.55 ms against 0.50 ms
    // gives 1.10 and passes; 0.65 ms gives 1.30 and is a miss.
    const double ratio = mine / bare;
    const bool ok = ratio <= 1.2;
    if (!ok)
        miss(QStringLiteral("%1: %2× bare").arg(name).arg(ratio, 0, 'f', 2));
    std::printf("| %s | %.3f | %.3f | %.2f | ≤ 1.2×%s |\n", qPrintable(name), mine, bare, ratio,
                ok ? "" : " **missed**");
    // Each row is pushed out at once, so a long run shows its progress even when the output goes
    // to a file.
    std::fflush(stdout);
}

// How the statement reads its tables: "index" when it searches indexes
// only; otherwise the tables it reads whole ("scan t") and the indexes it
// walks from its first entry on ("walk ix of t"; a walk stops early only
// where the statement has a limit).
QString planOf(sqlite3* h, const Recorded& r)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = "EXPLAIN QUERY PLAN " + r.sql;
    // A statement that cannot be prepared gets a question mark in the plan column and does not end
    // the run.
    if (sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        return QStringLiteral("?");
    // SQLite counts parameters from 1, the vector from 0. A null needs no call, because an unbound
    // parameter reads as NULL. The values must have been read back by bindValues before.
    for (int i = 1; i <= int(r.values.size()); ++i) {
        const Value& v = r.values[size_t(i - 1)];
        if (v.kind == Value::Int)
            sqlite3_bind_int64(st, i, v.i);
        else if (v.kind == Value::Float)
            sqlite3_bind_double(st, i, v.f);
        else if (v.kind == Value::Text)
            sqlite3_bind_text(st, i, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
    }
    QStringList scans;
    // The readable description is the last column of a plan row, so its place is worked out from
    // the column count.
    const int detail = sqlite3_column_count(st) - 1;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const QString d = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, detail)));
        // The match rests on SQLite's own wording. Lines with another opening, such as those for
        // searches, add nothing to the result, which is how "index" comes out at the end.
        if (!d.startsWith(QLatin1String("SCAN TABLE")))
            continue;
        // Words are counted from 0: "SCAN TABLE t USING COVERING INDEX ix" has t as word 2. The
        // text after "INDEX " is 6 characters further on, and its first word, ix, gives "walk ix
        // of t".
        const QString table = d.section(QLatin1Char(' '), 2, 2);
        const int index = d.indexOf(QLatin1String("INDEX "));
        if (d.contains(QLatin1String("USING INTEGER PRIMARY KEY")))
            continue;  // a range of row ids
        if (index < 0)
            scans << QStringLiteral("scan ") + table;
        else
            scans << QStringLiteral("walk %1 of %2")
                         .arg(d.mid(index + 6).section(QLatin1Char(' '), 0, 0), table);
    }
    sqlite3_finalize(st);
    return scans.isEmpty() ? QStringLiteral("index") : scans.join(QStringLiteral(", "));
}

// The parameter names of a statement, without their leading ':'.
QStringList parameterNames(sqlite3* h, const QByteArray& sql)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &st, nullptr);
    QStringList out;
    for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i) {
        const char* n = sqlite3_bind_parameter_name(st, i);
        // A parameter without a name gives an empty string rather than being skipped, so entry i -
        // 1 still belongs to parameter i and lines up with the recorded values.
        out << (n ? QString::fromUtf8(n + 1) : QString());
    }
    sqlite3_finalize(st);
    return out;
}

}  // namespace

void runOperations(Tdbhouse& db, const Options& o)
{
    // Day and time are taken once, so the operations given them work with the same values in each
    // round, even across midnight.
    const QDate today = QDate::currentDate();
    const QDateTime now = QDateTime::currentDateTime();
    const QStringList let = firstColumn(db, QStringLiteral("select fjbh from zf_fjb where fjzt = :w order by iid"),
                                        words::kLet);
    const QStringList all = firstColumn(db, QStringLiteral("select fjbh from zf_fjb order by iid"));
    const QStringList vacant = vacantRooms(db);
    const QStringList letSample = spread(let, 100), roomSample = spread(all, 500);
    const QStringList toSettle = roomsToSettle(db);
    // The sample is never longer than the list, so a short list is not padded with rooms it
    // already gave.
    const QStringList settleSample = spread(toSettle, std::min(20, int(toSettle.size())));

    compareOperation(db, o, QStringLiteral("room look-up by number"), int(roomSample.size()), false, [&](int i) {
        Query q(db, QStringLiteral("select * from zf_fjb where fjbh = :fjbh"));
        // The number is put in lower case while the sample holds it as stored, so the way fjbh
        // compares letters takes part in the timing.
        q.bind(QStringLiteral("fjbh"), roomSample[i].toLower()).open();
        g_sink = g_sink + q.recordCount();
    });
    compareOperation(db, o, QStringLiteral("one room's pending and paid lines"), int(letSample.size()), false,
                     [&](int i) {
                         // Two reads make one operation: the pending lines through the rule, the
                         // paid ones through a plain query. The figure is for both together.
                         g_sink = g_sink + charging::pendingLines(db, letSample[i])->size();
                         Query q(db, QStringLiteral("select * from zf_fjsfmxb where fjbh = :fjbh order by iid"));
                         q.bind(QStringLiteral("fjbh"), letSample[i]).open();
                         g_sink = g_sink + q.recordCount();
                     });
    compareOperation(db, o, QStringLiteral("details note of a let room"), int(letSample.size()), false, [&](int i) {
        g_sink = g_sink + leasing::popupForRoom(db, letSample[i], now).text.size();
    });
    // There is no sample here, only 50 repetitions; the index is ignored, and as nothing is
    // written no savepoint is opened.
    compareOperation(db, o, QStringLiteral("document numbers (receipt and contract)"), 50, false, [&](int) {
        g_sink = g_sink + NextBillNoSF(db, today).size() + NextContractNo(db, today).size();
    });
    compareOperation(db, o, QStringLiteral("settlement of a room (rolled back)"), int(settleSample.size()), true,
                     [&](int i) { settleRoom(db, settleSample[i], today); });
    const Tenant tenant = firstTenant(db);
    compareOperation(db, o, QStringLiteral("rent-out save (rolled back)"), int(vacant.size()), true,
                     [&](int i) { rentOut(db, tenant, vacant[i], today); });
    // The receipts are read once and their rows stay in this query for all rounds. The same ones
    // can be deleted again in each round because each delete is rolled back.
    Query receipt(db, QStringLiteral("select zdlsh, fjbh from zf_fjsfhzb order by iid desc limit 20"));
    receipt.open();
    compareOperation(db, o, QStringLiteral("delete a receipt (rolled back)"), receipt.recordCount(), true, [&](int i) {
        const Record r = receipt.at(i);
        g_sink = g_sink
                 + charging::deleteReceipt(db, r.asString(QStringLiteral("zdlsh")), r.asString(QStringLiteral("fjbh")))
                       .has_value();
    });
}

void runWindowStatements(Tdbhouse& db, const std::vector<WindowScript>& windows, const Options& o)
{
    const int rounds = std::max(5, o.runs);
    std::printf("\n## Statements the windows ran: the program's query layer against bare\n\n"
                "Each statement the windows ran, with every set of values a window bound to it (runs), through\n"
                "lk::Query (rows kept as the grids get them) and bare (one statement kept prepared, every column\n"
                "of every row read by the C API and kept as SQLite gives it, in room reserved from the run\n"
                "before, as the program's kept statements reserve it), on the same connection; per set of\n"
                "values, repeated to at least 2 ms a round, best of %d (up to 50 for a small statement) alternating rounds after a warming\n"
                "one. plan: \"index\" when it searches indexes only, else the tables it reads whole (\"scan\")\n"
                "and the indexes it walks from their first entry on (\"walk\").\n\n"
                "| window | statement | runs | rows | program ms | bare ms | ratio | plan | target |\n"
                "|---|---|---|---|---|---|---|---|---|\n",
                rounds);
    sqlite3* h = db.handle();
    // Each statement once, with the distinct values it was run with.
    struct Group {
        QString window;  // the first that ran it
        std::vector<const Recorded*> runs;
        int windows = 1;
        const WindowScript* lastWindow = nullptr;
    };
    // The map sorts by SQL text; this list keeps the order in which the statements were first met,
    // which is the order they are printed in.
    std::vector<QByteArray> order;
    std::map<QByteArray, Group> groups;
    std::set<QByteArray> seen;
    static const QRegularExpression control(QStringLiteral("^(SAVEPOINT|RELEASE|BEGIN|COMMIT|ROLLBACK)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (const WindowScript& w : windows)
        for (const Recorded& r : w.script) {
            // The insert stands last, so only statements that pass the first two tests are
            // remembered. expanded is the key, so one statement run with the values 1, 2 and 1
            // gives a group with two runs.
            if (!r.readOnly || control.match(QString::fromUtf8(r.sql)).hasMatch() || !seen.insert(r.expanded).second)
                continue;
            // An existing group is left as it is. A new one starts at one window with lastWindow
            // set to it, so the test below does not count that window twice.
            auto [it, added] = groups.try_emplace(r.sql, Group{w.window, {}, 1, &w});
            if (added)
                order.push_back(r.sql);
            // Counts a window once, however many runs it adds to the group. A window that only
            // repeats values already seen was passed over above.
            if (it->second.lastWindow != &w) {
                ++it->second.windows;
                it->second.lastWindow = &w;
            }
            // These pointers lead into the caller's windows, which must stay unchanged until the
            // table is printed.
            it->second.runs.push_back(&r);
        }
    for (const QByteArray& sqlText : order) {
        const Group& g = groups[sqlText];
        const QString sql = QString::fromUtf8(sqlText);
        const QStringList names = parameterNames(h, sqlText);
        // Builds a new Query on each call, so making it, binding by name and opening are all in
        // the program's figure. The names are matched to values by position, so r must be a run of
        // this statement.
        auto program = [&](const Recorded& r) {
            Query q(db, sql);
            for (int i = 0; i < names.size(); ++i) {
                const Value& v = r.values[size_t(i)];
                switch (v.kind) {
                case Value::Null:
                    q.bindNull(names[i]);
                    break;
                case Value::Int:
                    q.bindInt(names[i], v.i);
                    break;
                case Value::Float:
                    q.bindFloat(names[i], v.f);
                    break;
                case Value::Text:
                    q.bind(names[i], QString::fromUtf8(v.bytes));
                    break;
                case Value::Blob:
                    q.bindBlob(names[i], v.bytes);
                    break;
                }
            }
            q.open();
            return q.recordCount();
        };
        // One prepared statement serves the whole group; use() below switches it to the values of
        // the next run.
        Kept k(g.runs.front());
        k.prepare(h);
        // Bare keeps the rows too, as the program does for its grids, in
        // room reserved from the run before (as the program's kept
        // statements reserve).
        size_t lastCells = 0;
        qsizetype lastBytes = 0;
        auto bareRun = [&] {
            BareRows rows;
            rows.reserve(lastCells, lastBytes);
            const qint64 n = k.step(-1, &rows);
            lastCells = rows.cellCount();
            lastBytes = rows.byteCount();
            return n;
        };
        double mine = 0, bare = 0;
        qint64 rows = 0;
        for (const Recorded* r : g.runs) {
            k.use(r);
            QElapsedTimer t;
            t.start();
            rows += program(*r);
            // This first run gives the row count and a rough time. The floor of 1000 ns keeps the
            // divisions below from meeting zero.
            const qint64 once = std::max<qint64>(t.nsecsElapsed(), 1000);
            // A run of 50,000 ns is repeated 2,000,000 / 50,000 + 1 = 41 times, about 2 ms a
            // stretch; a run of 3 ms is made once. For that small statement the rounds become
            // 100,000,000 / 2,050,000 = 48, while a run of 30 ms works out at 3 and is raised to
            // the usual number.
            const int reps = int(std::clamp<qint64>(2000000 / once + 1, 1, 2000));
            // Small statements get more rounds: at least 100 ms a side.
            const int roundsHere = int(std::clamp<qint64>(100000000 / (once * reps), rounds, 50));
            double a = 1e300, b = 1e300;
            for (int round = 0; round <= roundsHere; ++round) {
                t.restart();
                for (int i = 0; i < reps; ++i)
                    g_sink = g_sink + program(*r);
                const double x = double(t.nsecsElapsed()) / 1e6 / reps;
                t.restart();
                for (int i = 0; i < reps; ++i)
                    g_sink = g_sink + bareRun();
                const double y = double(t.nsecsElapsed()) / 1e6 / reps;
                if (round > 0) {
                    a = std::min(a, x);
                    b = std::min(b, y);
                }
            }
            // The best time of each set of values is summed, so slow sets weigh more in the
            // group's ratio than quick ones.
            mine += a;
            bare += b;
        }
        const double ratio = mine / bare;
        const bool ok = ratio <= 1.2;
        QString text = sql.simplified();
        // Longer text is cut to 87 characters and three dots, 90 in all.
        if (text.size() > 90)
            text = text.left(87) + QStringLiteral("...");
        // A bar in the SQL, as in the || operator, would end the table cell early.
        text.replace(QLatin1Char('|'), QLatin1Char('/'));
        if (!ok)
            miss(QStringLiteral("%1: %2 — %3× bare").arg(g.window, text).arg(ratio, 0, 'f', 2));
        const QString where =
            g.windows > 1 ? g.window + QStringLiteral(" (and %1 more)").arg(g.windows - 1) : g.window;
        // The plan is worked out with the values of the first run only, and outside all timing.
        std::printf("| %s | `%s` | %d | %lld | %.3f | %.3f | %.2f | %s | ≤ 1.2×%s |\n", qPrintable(where),
                    qPrintable(text), int(g.runs.size()), rows, mine, bare, ratio,
                    qPrintable(planOf(h, *g.runs.front())), ok ? "" : " **missed**");
        std::fflush(stdout);
    }
}

void runCommittedSaves(Tdbhouse& db, const Options& o)
{
    // The filter is tried on the word "committed", not on the two save names, so both saves run or
    // neither does.
    if (!o.only.match(QStringLiteral("committed")).hasMatch())
        return;
    std::printf("\n## Committed saves (median of the rooms, written to the file)\n\n"
                "| save | rooms | ms | target |\n|---|---|---|---|\n");
    const QDate today = QDate::currentDate();
    // Both room lists are read before the first save, so the rent-outs cannot change which rooms
    // are settled.
    const QStringList vacant = vacantRooms(db);
    const QStringList toSettle = roomsToSettle(db);
    const QStringList settleSample = spread(toSettle, std::min(20, int(toSettle.size())));
    const Tenant tenant = firstTenant(db);
    // Each room is saved once, since a committed save cannot be repeated on the same data; the
    // median keeps one slow write from deciding the figure.
    auto timed = [&](const QString& name, const QStringList& rooms, const std::function<void(const QString&)>& op) {
        std::vector<double> times;
        for (const QString& room : rooms) {
            QElapsedTimer t;
            t.start();
            op(room);
            times.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        const double m = median(times);
        // A negative median is no time at all and counts as a miss.
        const bool ok = m >= 0 && m < 50;
        if (!ok)
            miss(QStringLiteral("%1: %2 ms").arg(name, ms(m)));
        std::printf("| %s | %d | %s | < 50 ms%s |\n", qPrintable(name), int(rooms.size()), qPrintable(ms(m)),
                    ok ? "" : " **missed**");
        std::fflush(stdout);
    };
    timed(QStringLiteral("rent-out save, committed"), vacant,
          [&](const QString& fjbh) { rentOut(db, tenant, fjbh, today); });
    timed(QStringLiteral("settlement, committed"), settleSample,
          [&](const QString& fjbh) { settleRoom(db, fjbh, today); });
}

}  // namespace lkbench

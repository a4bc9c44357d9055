// Fills a database with a realistic office (rooms in areas and buildings,
// tenants, months of charges with their receipts, book entries and rental
// history) and times what the operator waits for, each figure beside the same
// statements run through the bare sqlite3 C API in the same run.
//
//   lkbench_leasing [--rooms N] [--areas N] [--tenants N] [--years N | --lines N] [--runs N] [--keep DIR]
#include "base/pinyin.h"
#include "db/tdbhouse.h"
#include "common/docnumbers.h"
#include "base/paths.h"
#include "common/ui/realservices.h"
#include "finance_queries.h"
#include "leasing/rentout.h"
#include "base/words.h"
#include "leasing/roomboard.h"
#include "leasing/ui/roomboardview.h"
#include "leasing/ui/tformftgl.h"
#include "app/application.h"
#include "charging/settlement.h"
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sqlite3.h>

using namespace lk;
using namespace lk::leasing;

namespace {

struct Options {
    int rooms = 3000;
    int areas = 10;
    int tenants = 5000;
    int years = 5;
    qint64 lines = 0;  // paid charge lines wanted; 0: --years decides
    // Used as it stands for the whole-board figures. The per-room figures take a quarter of it but
    // at least 3, so 20 gives 5 rounds and 8 gives 3. The start-up probes clamp it to between 3
    // and 7.
    int runs = 20;
    // Empty means a temporary folder that is removed when main returns; otherwise the folder stays
    // with the filled database in it.
    QString keep;
    bool fromVersion1 = false;  // time the one-time upgrade of an old file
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
    Bulk(sqlite3* db, const QByteArray& sql) : m_db(db)
    {
        // Preparing once per table means the SQL is parsed a single time however many rows follow.
        // A statement that does not compile ends the process with code 2 through fail().
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &m_st, nullptr) != SQLITE_OK)
            fail();
    }
    // Finalizing matters beyond memory: sqlite3_close refuses to close a connection that still has
    // prepared statements.
    ~Bulk() { sqlite3_finalize(m_st); }
    Bulk& text(int i, const QString& s)
    {
        const QByteArray b = s.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once. The UTF-8 buffer is a local that
        // dies on return, long before run() steps the statement, so SQLITE_STATIC would leave a
        // dangling pointer here.
        sqlite3_bind_text(m_st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Bulk& num(int i, double v)
    {
        sqlite3_bind_double(m_st, i, v);
        return *this;
    }
    Bulk& integer(int i, qint64 v)
    {
        sqlite3_bind_int64(m_st, i, v);
        return *this;
    }
    Bulk& null(int i)
    {
        sqlite3_bind_null(m_st, i);
        return *this;
    }
    // Executes the row bound so far and leaves the statement ready for the next one. These are
    // inserts that return no rows, so anything but SQLITE_DONE counts as a failure.
    void run()
    {
        if (sqlite3_step(m_st) != SQLITE_DONE)
            fail();
        // A stepped statement must be reset before it can be bound again. Reset keeps the old
        // values, so they are cleared too; a parameter that the next row forgets to bind is then
        // stored as NULL instead of repeating the previous row's value.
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

// Dates are stored as text in this form because it sorts in calendar order. The board query relies
// on that when it compares substr(yjrq, 1, 10) with today as plain strings.
QString d(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// What the fill produced. The counters go into the printed summary, while the two lists of room
// numbers supply the samples for the per-room figures. Reserved rooms are counted but stand in
// neither list.
struct Fill {
    int letRooms = 0, reservedRooms = 0, dueRooms = 0, months = 0;
    qint64 paidLines = 0, settledPending = 0, openPending = 0, receipts = 0, bookRows = 0, historyRows = 0;
    QStringList vacant, let;
};

// Area codes stay distinct past the alphabet: A..Z, then A2..Z2, ...
QString areaCode(int a)
{
    // Index 3 gives D. Index 27 gives the letter for 27 % 26 = 1, B, followed by 27 / 26 + 1 = 2,
    // so B2.
    QString c(QChar(u'A' + a % 26));
    if (a >= 26)
        c += QString::number(a / 26 + 1);
    return c;
}

// Builds a name from the index alone, so the tenant table and the room rows agree on it without a
// look-up. Index 25 takes family character 5 and given characters 3 and 8. The three cycles meet
// again after 4620 names, so with the default 5000 tenants some share a name and the id has to
// tell them apart.
QString tenantName(int i)
{
    static const QString family = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗");
    static const QString given = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂");
    return QString(family[i % family.size()]) + given[(i / 7) % given.size()] + given[(i / 3) % given.size()];
}

// Writes the whole office inside one transaction and returns the counts. Rooms are generated one
// after another, and each let room brings its complete billing past with it, so the rows of one
// room lie together in the order they were inserted.
Fill fillOffice(Tdbhouse& db, const Options& o, const QDate& today)
{
    Fill f;
    // The fixed seed gives the same mix of rooms on each run with the same options, which keeps
    // figures comparable. Every draw moves the sequence on, so an added or removed bounded() call
    // changes all rooms after it. The dates still follow today.
    QRandomGenerator rng(20240501);
    sqlite3* h = db.handle();
    Transaction t(db);

    Bulk area(h, "insert into zf_fjfzszb (fzbz, fznr) values ('所属区域', ?1)");
    for (int a = 0; a < o.areas; ++a)
        area.text(1, areaCode(a) + QStringLiteral("区")).run();

    Bulk tenant(h, "insert into zf_fkxxb (fkxm, sjhm, zjhm, sfrz, djrq, pyzjh) values (?1, ?2, ?3, ?4, ?5, ?6)");
    for (int i = 0; i < o.tenants; ++i) {
        const QString name = tenantName(i);
        tenant.text(1, name)
            .text(2, QStringLiteral("138%1").arg(10000000 + i))
            .text(3, QStringLiteral("1101011990%1").arg(10000000 + i))
            .text(4, i % 3 ? QStringLiteral("是") : QStringLiteral("否"))
            .text(5, d(today.addDays(-i % 1800)))
            .text(6, PinyinInitials(name))
            .run();
    }

    // Parameters 1 to 7 and 10 to 12 are bound for every room. Numbers 8, 9 and 13 to 23 depend on
    // the room's state, so both branches below have to bind them before run().
    Bulk room(h, "insert into zf_fjb (fjbh, fjmc, fjlx, fjmj, fjsb, fjyt, bjts, rzjg, yzjg, nzjg, czlx, fjzt, "
                 "fjydzt, ssqy, zmc, dymc, ksrq, dqrq, yjrq, htdqrq, fkxm, fkiid, rs, yfsl, zqts, yjje, htbhz, sffj) "
                 "values (?1, ?2, '单间', ?3, '空调', ?4, 5, ?5, ?6, ?7, '月', ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
                 "?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, '是')");
    // A settled line lives twice: in the paid details and, marked paid, in the pending table.
    const char* lineColumns = "(zdlsh, sgdh, fjbh, fjmc, fjlx, sflx, fymc, scdbsl, bcdbsl, scsbsl, bcsbsl, sl, dj, "
                              "ysfje, zkje, ssje, czy, jzrq, nf, yf, fkiid, fkxm, ssqy, zmc, dymc";
    // Numbered parameters let one bound value fill several columns: ?4 goes to sflx and fymc, ?11
    // to ysfje and ssje, and ?12 to jzrq and sfrq. Numbers 1 to 19 mean the same here as in the
    // pending-table insert below, which lets one chain of binds serve both.
    Bulk paid(h, QByteArray("insert into zf_fjsfmxb ") + lineColumns
                     + ", sfrq) values (?1, '', ?2, ?3, '单间', ?4, ?4, "
                       "?5, ?6, ?7, ?8, ?9, ?10, ?11, 0, ?11, 'admin', ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?12)");
    // Takes the same 19 values as the paid insert, plus ?20 and ?21 for the two state columns that
    // tell a settled line from an open one.
    Bulk settled(
        h,
        QByteArray("insert into zf_fjsfmxlsb ") + lineColumns
            + ", sfsf, sfxz) values (?1, '', ?2, ?3, '单间', "
              "?4, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 0, ?11, 'admin', ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21)");
    Bulk receipt(
        h, "insert into zf_fjsfhzb (zdlsh, sgdh, fjbh, fjmc, fjlx, ysfje, zkje, ssje, czy, jzrq, nf, yf, "
           "fkxm, fkiid, ssqy, zmc, dymc) values (?1, '', ?2, ?3, '单间', ?4, 0, ?4, 'admin', ?5, ?6, ?7, ?8, ?9, "
           "?10, ?11, ?12)");
    Bulk book(h,
              "insert into zf_cwb (bz, sm, rq, je, czy, zdlsh, fjbh, fjmc, bzsm) values ('收入', '房租收入', ?1, ?2, "
              "'admin', ?3, ?4, ?5, '')");
    Bulk history(h, "insert into zf_fjczbakb (fjbh, fjmc, fjlx, ksrq, dqrq, dbds, sbds, fkxm, fkiid, rs, ssqy, htbhz, "
                    "bzsm) values (?1, ?2, '单间', ?3, ?4, ?5, ?6, ?7, ?8, 2, ?9, ?10, '')");
    Bulk reservation(h,
                     "insert into zf_ydb (fjbh, fjmc, ksrq, jsrq, yj, djrq, czy, tell, bz, ssqy) values (?1, ?2, ?3, "
                     "?4, 500, ?5, 'admin', '13800000000', '', ?6)");

    const QStringList uses{QStringLiteral("住宅"), QStringLiteral("商铺"), QStringLiteral("办公"),
                           QStringLiteral("仓库")};
    // Rounded up, so that the areas have room for every unit: 7 rooms in 3 areas give (7 + 2) / 3
    // = 3, hence areas of 3, 3 and 1. With more areas than rooms each room gets an area of its own
    // and the remaining areas stay empty.
    const int perArea = std::max(1, (o.rooms + o.areas - 1) / o.areas);
    // Months of history: --years, or as many as give about --lines paid lines.
    f.months = o.lines > 0 ? std::max(1, int(std::ceil(double(o.lines) / (0.65 * o.rooms * 3)))) : o.years * 12;
    // About 65 percent of the rooms are let and each has three lines a month. For 1,000,000 lines
    // and 3000 rooms that is 1,000,000 / 5850 = 170.9, rounded up to 171 months. The real count
    // differs a little, because which rooms are let is drawn at random.
    const int months = f.months;
    qint64 serial = 0;
    for (int i = 0; i < o.rooms; ++i) {
        // With 3000 rooms in 10 areas, index 375 falls in area 1 at position 75. That gives
        // building 75 / 60 + 1 = 2, unit 15 / 20 + 1 = 1 and the number B-176.
        const int a = std::min(i / perArea, o.areas - 1);
        const QString ssqy = areaCode(a) + QStringLiteral("区");
        const QString zmc = QStringLiteral("%1幢").arg(i % perArea / 60 + 1);
        const QString dymc = QStringLiteral("%1单元").arg(i % 60 / 20 + 1);
        const QString fjbh = QStringLiteral("%1-%2").arg(areaCode(a)).arg(i % perArea + 101);
        const QString fjmc = ssqy + zmc + fjbh;
        const double month = 800 + 50 * (i % 30);
        // One draw decides the room's state: 0 to 11 let with rent due, 12 to 64 let, 65 to 69
        // reserved and 70 to 99 vacant.
        const int roll = int(rng.bounded(100));
        room.text(1, fjbh)
            .text(2, fjmc)
            .num(3, 30 + i % 90)
            .text(4, uses[i % 4])
            .num(5, month / 25)
            .num(6, month)
            .num(7, month * 11)
            .text(10, ssqy)
            .text(11, zmc)
            .text(12, dymc);
        if (roll < 65) {  // let, some with rent due
            // Tenant ids are taken to run from 1 in the order inserted above, hence the 1 + here
            // and the - 1 in the name look-up. If the inserts were reordered, rooms would carry
            // the name of one tenant and the id of another.
            const int tid = 1 + int(rng.bounded(o.tenants));
            const QString fkxm = tenantName(tid - 1);
            // The lease began 1 to 25 days ago and runs to the day before the same date next
            // month, so a start on 10 May ends on 9 June. Today therefore lies inside the term.
            const QDate start = today.addDays(-int(rng.bounded(25)) - 1);
            const QDate end = start.addMonths(1).addDays(-1);
            const bool due = roll < 12;
            // A room drawn as due gets an alarm date between today and nine days back, which meets
            // the board's test of a date not after today. The others get the date five days before
            // the lease ends.
            const QDate alarm = due ? today.addDays(-int(rng.bounded(10))) : end.addDays(-5);
            // The contract number carries the start date and the room index as five digits. The
            // same string goes into the yearly rental history rows below, which ties them to the
            // room.
            const QString contract =
                QStringLiteral("HT%1001%2").arg(start.toString("yyMMdd")).arg(i % 99999 + 1, 5, 10, QChar('0'));
            room.text(8, words::kLet)
                .text(9, words::kVacant)
                .text(13, d(start))
                .text(14, d(end))
                .text(15, d(alarm))
                .text(16, d(today.addYears(1)))
                .text(17, fkxm)
                .integer(18, tid)
                .integer(19, 2)
                .integer(20, 1)
                .integer(21, start.daysTo(end) + 1)
                .num(22, month)
                .text(23, contract)
                .run();
            ++f.letRooms;
            f.dueRooms += due;
            f.let << fjbh;
            // Months of rent, water and electricity (with meter readings), one
            // receipt and one book entry a month.
            double power = 1000, water = 100;
            // Counts down from the oldest month to the current one. Month 0 is the open month, so
            // with months = 60 there are 60 settled months and one that waits. The order matters
            // because the meter readings build up from one pass to the next.
            for (int m = months; m >= 0; --m) {
                const QDate day = today.addMonths(-m);
                const bool open = m == 0;  // this month's lines wait for settlement
                // An empty serial marks lines that have not been settled. A settled month takes
                // one new serial, shared by its three lines, its receipt and its book entry.
                const QString zdlsh = open ? QString()
                                           : QStringLiteral("SF%1001%2")
                                                 .arg(day.toString("yyMMdd"))
                                                 .arg(++serial % 99999 + 1, 5, 10, QChar('0'));
                // Consumption varies with the month number, 60 to 99 for electricity and 4 to 8
                // for water. Month 60 uses 80 and 4, which cost 48 and 14; with a rent of 800 the
                // receipt comes to 862.
                const double kwh = 60 + m % 40, tons = 4 + m % 5;
                const struct {
                    const char* kind;
                    double amount, qty, price, p0, p1, w0, w1;
                } lines[] = {{"房租租金", month, 1, month, 0, 0, 0, 0},
                             {"电费", kwh * 0.6, kwh, 0.6, power, power + kwh, 0, 0},
                             {"水费", tons * 3.5, tons, 3.5, 0, 0, water, water + tons}};
                // Advanced after the lines have taken their opening and closing readings, so next
                // month's opening reading equals this month's closing one: 1000 to 1080, then from
                // 1080 on.
                power += kwh;
                water += tons;
                double total = 0;
                for (const auto& l : lines) {
                    // A settled month goes to both tables. In the open month the null entry skips
                    // the paid table and leaves just the pending row.
                    Bulk* const targets[] = {open ? nullptr : &paid, &settled};
                    for (Bulk* t : targets) {
                        if (!t)
                            continue;
                        t->text(1, zdlsh)
                            .text(2, fjbh)
                            .text(3, fjmc)
                            .text(4, QString::fromUtf8(l.kind))
                            .num(5, l.p0)
                            .num(6, l.p1)
                            .num(7, l.w0)
                            .num(8, l.w1)
                            .num(9, l.qty)
                            .num(10, l.price)
                            .num(11, l.amount)
                            .text(12, d(day))
                            .integer(13, day.year())
                            .integer(14, day.month())
                            .integer(15, tid)
                            .text(16, fkxm)
                            .text(17, ssqy)
                            .text(18, zmc)
                            .text(19, dymc);
                        if (t == &settled)
                            t->text(20, open ? QStringLiteral("否") : QStringLiteral("是")).integer(21, open ? 1 : 0);
                        t->run();
                    }
                    total += l.amount;
                    if (open) {
                        ++f.openPending;
                    } else {
                        ++f.paidLines;
                        ++f.settledPending;
                    }
                }
                // Nothing has been received for the open month, so it gets no receipt, book entry
                // or history row.
                if (open)
                    continue;
                receipt.text(1, zdlsh)
                    .text(2, fjbh)
                    .text(3, fjmc)
                    .num(4, total)
                    .text(5, d(day))
                    .integer(6, day.year())
                    .integer(7, day.month())
                    .text(8, fkxm)
                    .integer(9, tid)
                    .text(10, ssqy)
                    .text(11, zmc)
                    .text(12, dymc)
                    .run();
                book.text(1, d(day)).num(2, total).text(3, zdlsh).text(4, fjbh).text(5, fjmc).run();
                ++f.receipts;
                ++f.bookRows;
                // One history row a year: with 60 months they fall at months 60, 48, 36, 24 and
                // 12. Its readings are the closing ones of that month, since both meters were
                // advanced above.
                if (m % 12 == 0) {
                    history.text(1, fjbh)
                        .text(2, fjmc)
                        .text(3, d(day))
                        .text(4, d(day.addYears(1).addDays(-1)))
                        .num(5, power)
                        .num(6, water)
                        .text(7, fkxm)
                        .integer(8, tid)
                        .text(9, ssqy)
                        .text(10, contract)
                        .run();
                    ++f.historyRows;
                }
            }
        } else {
            const bool reserved = roll < 70;
            room.text(8, reserved ? words::kReserved : words::kVacant)
                .text(9, reserved ? words::kReserved : words::kVacant);
            // The four date columns become NULL rather than empty text, which keeps a room without
            // a lease out of tests such as "yjrq is not null" in the board query.
            for (int c = 13; c <= 16; ++c)
                room.null(c);
            room.text(17, QString())
                .integer(18, 0)
                .integer(19, 0)
                .integer(20, 0)
                .integer(21, 0)
                .num(22, 0)
                .text(23, QString())
                .run();
            if (reserved) {
                reservation.text(1, fjbh)
                    .text(2, fjmc)
                    .text(3, d(today.addDays(3)))
                    .text(4, d(today.addDays(33)))
                    .text(5, d(today))
                    .text(6, ssqy)
                    .run();
                ++f.reservedRooms;
            } else {
                f.vacant << fjbh;
            }
        }
    }
    t.commit();
    return f;
}

// Works on its own copy, so the caller's order is kept. An even count yields the upper of the two
// middle values, not their mean: 1, 2, 3, 4 gives 3. An empty list gives 0.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ---- the same statements through the bare C API -------------------------

// What the project ran, parameters written in, as the trace hook saw it.
using Script = std::vector<QByteArray>;

int recordStatement(unsigned type, void* ctx, void* stmt, void* text)
{
    if (type != SQLITE_TRACE_STMT)
        return 0;
    const char* t = static_cast<const char*>(text);
    // Statements inside a trigger are reported with a leading "--". Recording them would run their
    // work twice in the replay, as the outer statement fires the trigger again by itself.
    if (t && t[0] == '-' && t[1] == '-')  // a trigger's body, part of its statement
        return 0;
    // Returns the SQL with the bound values written in as literals, so the replay needs no
    // binding. The result may be null, in which case the unexpanded text is kept. It is copied
    // into the script before being released with sqlite3_free.
    char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
    static_cast<Script*>(ctx)->push_back(QByteArray(sql ? sql : t));
    sqlite3_free(sql);
    return 0;
}

// Runs f once and returns the statements it executed on this connection, in order. Work done
// through another connection would not be seen.
Script record(sqlite3* h, const std::function<void()>& f)
{
    Script s;
    sqlite3_trace_v2(h, SQLITE_TRACE_STMT, recordStatement, &s);
    f();
    // The hook holds a pointer to the local script, so it has to be taken off before this function
    // returns.
    sqlite3_trace_v2(h, 0, nullptr, nullptr);
    return s;
}

// As a program written straight against sqlite3 runs a statement: prepare,
// step, read every column by its type, finalize.
qint64 replay(sqlite3* h, const Script& script)
{
    qint64 touched = 0;
    for (const QByteArray& sql : script) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "bare: %s\n%s\n", sqlite3_errmsg(h), sql.constData());
            std::exit(2);
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const int n = sqlite3_column_count(st);
            for (int c = 0; c < n; ++c) {
                // Each value is fetched in its stored type, which avoids a conversion inside
                // SQLite that would distort the comparison. NULL adds nothing.
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    touched += sqlite3_column_int64(st, c);
                    break;
                case SQLITE_FLOAT:
                    touched += qint64(sqlite3_column_double(st, c));
                    break;
                case SQLITE_TEXT:
                    touched += *sqlite3_column_text(st, c) + sqlite3_column_bytes(st, c);
                    break;
                case SQLITE_BLOB:
                    sqlite3_column_blob(st, c);
                    touched += sqlite3_column_bytes(st, c);
                    break;
                default:
                    break;
                }
            }
        }
        // The loop also ends on errors such as a violated constraint. A script that fails halfway
        // would give a figure that is too fast, so the process stops instead.
        if (rc != SQLITE_DONE) {
            std::fprintf(stderr, "bare: %s\n%s\n", sqlite3_errmsg(h), sql.constData());
            std::exit(2);
        }
        sqlite3_finalize(st);
    }
    return touched;
}

// One row of the report. A ceiling takes precedence; without one, the ratio to the bare time is
// judged if ratioTarget is set and a bare time above zero exists. Figures with neither are printed
// for information and cannot fail the run.
struct Figure {
    QString name;
    double project = 0;
    double bare = -1;    // < 0: no bare counterpart
    double ceiling = 0;  // ms the user waits at most; 0: none
    bool ratioTarget = true;
    QString unit = QStringLiteral("ms");
};

std::vector<Figure> g_figures;
// Volatile, so the compiler must carry out each store and cannot drop the computation whose result
// ends up here.
volatile qint64 g_sink = 0;

// Times op(i) for i in [0, n) through the project, and the statements it ran
// replayed bare, in alternating rounds after one round of warming; reports
// the best round of each, per operation. Writes run in a savepoint rolled back after each
// operation (outside the timing), so every run meets the same data.
Figure& compare(const QString& name, Tdbhouse& db, int n, int rounds, bool writes, const std::function<void(int)>& op)
{
    sqlite3* h = db.handle();
    // Opened before recording and before the clock starts, so the savepoint appears neither in the
    // scripts nor in the times.
    auto begin = [&] {
        if (writes)
            sqlite3_exec(h, "SAVEPOINT bench", nullptr, nullptr, nullptr);
    };
    auto undo = [&] {
        if (writes) {
            // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then removes
            // it. Without the second step savepoints would pile up over the rounds.
            sqlite3_exec(h, "ROLLBACK TO bench", nullptr, nullptr, nullptr);
            sqlite3_exec(h, "RELEASE bench", nullptr, nullptr, nullptr);
        }
    };
    // Each operation is recorded once, up front, and undone again. The literals in its script fit
    // the data as it stood then, which is why a writing operation must be rolled back after every
    // run: replayed inserts could otherwise collide with rows already there.
    std::vector<Script> scripts(size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        begin();
        scripts[size_t(i)] = record(h, [&] { op(i); });
        undo();
    }
    std::vector<double> mine, bare;
    // Goes to rounds inclusive because round 0 only warms the caches and is thrown away. At least
    // one further round is required, as the minimum below is taken from the collected times and
    // needs an element.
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
        for (int i = 0; i < n; ++i) {
            begin();
            QElapsedTimer t;
            t.start();
            g_sink = g_sink + replay(h, scripts[size_t(i)]);
            b += double(t.nsecsElapsed());
            undo();
        }
        if (r > 0) {
            // From nanoseconds for the whole round to milliseconds per operation. An empty sample
            // divides by 1 and yields 0 for both sides; a bare time of 0 is then shown without a
            // ratio and counts as met.
            mine.push_back(a / 1e6 / std::max(n, 1));
            bare.push_back(b / 1e6 / std::max(n, 1));
        }
    }
    // Best round of each: on a shared machine the other loads only add.
    g_figures.push_back(
        {name, *std::min_element(mine.begin(), mine.end()), *std::min_element(bare.begin(), bare.end())});
    // The reference points into g_figures, and the next push_back may move the elements. Use it at
    // once, as the callers do to clear ratioTarget.
    return g_figures.back();
}

void printFigures()
{
    std::printf("%-46s %12s %12s %7s   %s\n", "figure", "lodgekeel", "bare sqlite", "ratio", "target");
    for (const Figure& f : g_figures) {
        // The same tests decide in allMet(), so a changed limit has to be changed in both. A
        // project time of 3.0 against 2.0 bare is 1.5 and still OK, 3.2 is 1.6 and SLOW; a time
        // equal to its ceiling is SLOW.
        QString target;
        if (f.ceiling > 0)
            target = QStringLiteral("< %1 %2 %3").arg(f.ceiling).arg(f.unit, f.project < f.ceiling ? "OK" : "SLOW");
        else if (f.bare > 0 && f.ratioTarget)
            target = QStringLiteral("ratio <= 1.5 %1").arg(f.project / f.bare <= 1.5 ? "OK" : "SLOW");
        const QString bare = f.bare >= 0 ? QString::number(f.bare, 'f', 3) : QStringLiteral("-");
        const QString ratio = f.bare > 0 ? QString::number(f.project / f.bare, 'f', 2) : QStringLiteral("-");
        if (target.isEmpty())
            target = QStringLiteral("-");
        std::printf("%-46s %9.3f %-2s %12s %7s   %s\n", qPrintable(f.name), f.project, qPrintable(f.unit),
                    qPrintable(bare), qPrintable(ratio), qPrintable(target));
    }
}

// Turns the targets of printFigures() into one answer for the exit code. Figures without a target
// are passed over.
bool allMet()
{
    for (const Figure& f : g_figures) {
        if (f.ceiling > 0 && f.project >= f.ceiling)
            return false;
        if (f.ceiling <= 0 && f.ratioTarget && f.bare > 0 && f.project / f.bare > 1.5)
            return false;
    }
    return true;
}

// ---- start-up to the login dialog -----------------------------------------

// In a probe child: the first dialog named "loginfm" that is shown ends the
// process once the events queued with it are handled, printing the peak
// resident size so far.
class LoginWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && o->isWidgetType() && o->objectName() == QLatin1String("loginfm")) {
            // A zero timer fires from the event loop after the Show event has been delivered,
            // whereas exiting right here would cut the dialog off before it had handled it.
            QTimer::singleShot(0, [] {
                // The peak of this program image (getrusage would include the
                // parent's peak inherited through fork).
                long peakKiB = 0;
                // The line looks like "VmHWM: 98304 kB"; the first word after the label is the
                // number. Where this file does not exist the peak stays 0 and the marker is still
                // printed, so the start-up time can be measured without the memory.
                QFile status(QStringLiteral("/proc/self/status"));
                if (status.open(QIODevice::ReadOnly))
                    for (const QByteArray& line : status.readAll().split('\n'))
                        if (line.startsWith("VmHWM:"))
                            peakKiB = line.mid(6).trimmed().split(' ').value(0).toLong();
                std::printf("shown %ld\n", peakKiB);
                // _Exit skips destructors and does not flush stdio. Without this flush the marker
                // could stay in the buffer, since stdout is a pipe in a probe, and the parent
                // would not find it.
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        // False passes the event on, so watching does not change how the dialog behaves.
        return false;
    }
};

// Qt calls this when the application object is constructed, so it reaches the one created inside
// runApplication() as well as the one in bareDialog(). The variable is set by probe() for its
// children alone; the benchmark itself runs without the filter.
void installLoginWatch()
{
    if (qEnvironmentVariableIsSet("LKBENCH_PROBE"))
        qApp->installEventFilter(new LoginWatch(qApp));
}
Q_COREAPP_STARTUP_FUNCTION(installLoginWatch)

int bareDialog(int argc, char** argv)
{
    // The baseline for the start-up figure: a plain Qt process with a few widgets and no database.
    // Its dialog bears the object name that LoginWatch looks for, so both kinds of probe end in
    // the same way and exec() is not expected to return.
    QApplication app(argc, argv);
    QDialog dlg;
    dlg.setObjectName(QStringLiteral("loginfm"));
    dlg.setWindowTitle(QStringLiteral("用户登录"));
    auto* v = new QVBoxLayout(&dlg);
    v->addWidget(new QLabel(QStringLiteral("栖木物业房屋出租管理系统软件"), &dlg));
    v->addWidget(new QLineEdit(&dlg));
    v->addWidget(new QPushButton(QStringLiteral("登录"), &dlg));
    dlg.show();
    return app.exec();
}

struct ProbeRun {
    double ms = 0;
    double peakMB = 0;
};

// Starts this same executable in one of its probe modes and measures from launch to exit. The
// child ends itself once its dialog is shown, so the exit stands for that moment. A child that
// cannot start or takes longer than two minutes yields zeros.
ProbeRun probe(const QStringList& args)
{
    QProcess p;
    // Built from the current environment, so the platform plugin that main() chose reaches the
    // child too.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LKBENCH_PROBE"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        std::fprintf(stderr, "probe %s did not show its dialog\n", qPrintable(args.join(' ')));
        return {};
    }
    ProbeRun r;
    r.ms = double(t.nsecsElapsed()) / 1e6;
    const QByteArray out = p.readAllStandardOutput();
    // The marker is searched for, since the program may print other text before it. "shown 98304"
    // becomes 98304 / 1024 = 96 MB.
    const int at = out.indexOf("shown ");
    if (at < 0)
        std::fprintf(stderr, "probe %s: %s\n", qPrintable(args.join(' ')), p.readAllStandardError().constData());
    else
        r.peakMB = out.mid(at + 6).trimmed().toDouble() / 1024.0;
    return r;
}

// The program's start-up waits a designed second before the login dialog;
// that second is taken off so the figure shows the work.
constexpr double kLoginDelayMs = 1000;

void startupFigures(const QString& home, int runs)
{
    // Program and baseline probes take turns, so a change in the machine's load meets both. The
    // delay is subtracted from the program's time alone, as the bare dialog does not wait.
    std::vector<double> prog, bare, progMem, bareMem;
    for (int i = 0; i < runs; ++i) {
        const ProbeRun a = probe({QStringLiteral("--probe-program"), home});
        const ProbeRun b = probe({QStringLiteral("--probe-bare")});
        prog.push_back(a.ms - kLoginDelayMs);
        progMem.push_back(a.peakMB);
        bare.push_back(b.ms);
        bareMem.push_back(b.peakMB);
    }
    Figure f{QStringLiteral("start-up to login dialog (less the 1 s wait)"), median(prog), median(bare)};
    // The two processes do very different work, so the ratio is printed but not judged.
    f.ratioTarget = false;
    g_figures.push_back(f);
    Figure m{QStringLiteral("peak memory at the login dialog"), median(progMem), median(bareMem)};
    m.ratioTarget = false;
    m.unit = QStringLiteral("MB");
    g_figures.push_back(m);
}

// Leaves the filled file as the first version of the program did: 1 KB
// pages, the room-number index on trim(fjbh), no contract or lease-end index,
// version 1; the program's next open converts and upgrades it.
void makeVersion1(const QString& file, const QByteArray& key)
{
    sqlite3* h = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &h);
    sqlite3_key(h, key.constData(), int(key.size()));
    const QString old = file + ".v1";
    // A leftover from an earlier run would be attached as it is, and the export would meet tables
    // that already exist.
    QFile::remove(old);
    // The order counts. The page size has to be known before the first page is read, and that of
    // the attached file before the export writes to it. The current triggers and indexes go first
    // so that the export copies the old schema. sqlcipher_export does not carry user_version over,
    // so it is set on the new file separately.
    const QStringList steps{"PRAGMA cipher_page_size=4096",
                            "drop trigger tr_zf_fjb_fjbh_insert",
                            "drop trigger tr_zf_fjb_fjbh_update",
                            "drop index ux_zf_fjb_fjbh",
                            "drop index ix_zf_fjb_htbhz",
                            "drop index ix_zf_fjb_dqrq",
                            "create unique index ux_zf_fjb_fjbh on zf_fjb(trim(fjbh) collate nocase)",
                            "PRAGMA user_version=1",
                            QStringLiteral("ATTACH DATABASE '%1' AS v1 KEY '%2'").arg(old, QString::fromUtf8(key)),
                            "PRAGMA v1.cipher_page_size=1024",
                            "SELECT sqlcipher_export('v1')",
                            "PRAGMA v1.user_version=1",
                            "DETACH DATABASE v1"};
    for (const QString& sql : steps) {
        char* err = nullptr;
        if (sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(sql), err);
            std::exit(2);
        }
    }
    sqlite3_close(h);
    // QFile::rename does not overwrite an existing file, so the original has to go first.
    QFile::remove(file);
    QFile::rename(old, file);
}

}  // namespace

int main(int argc, char** argv)
{
    // Children of the start-up figure.
    if (argc >= 2 && std::strcmp(argv[1], "--probe-bare") == 0)
        return bareDialog(1, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--probe-program") == 0) {
        // Rebuilds the command line as the program would get it, with --home and the folder. The
        // option is a local array because argv entries must be writable.
        char home[] = "--home";
        char* args[] = {argv[0], home, argv[2], nullptr};
        return lk::runApplication(3, args);
    }

    // Has to happen before QApplication is constructed, which is when the platform plugin is
    // loaded. A value already set is respected, so the benchmark can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Options o;
    const QStringList args = app.arguments();
    // Options are read as pairs of name and value. Text that is not a number converts to 0, which
    // the lower bounds turn into 1, or for --lines into 0, leaving the choice to --years.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString k = args[i], v = args[i + 1];
        if (k == "--rooms")
            o.rooms = std::max(1, v.toInt());
        else if (k == "--areas")
            o.areas = std::max(1, v.toInt());
        else if (k == "--tenants")
            o.tenants = std::max(1, v.toInt());
        else if (k == "--years")
            o.years = std::max(1, v.toInt());
        else if (k == "--lines")
            o.lines = std::max<qint64>(0, v.toLongLong());
        else if (k == "--runs")
            o.runs = std::max(1, v.toInt());
        else if (k == "--keep")
            o.keep = v;
        else if (k == "--from-version1")
            o.fromVersion1 = v == "yes";
        else {
            std::fprintf(stderr,
                         "usage: %s [--rooms N] [--areas N] [--tenants N] [--years N | --lines N] [--runs N] "
                         "[--keep DIR] [--from-version1 yes]\n",
                         argv[0]);
            return 1;
        }
    }
    // The program name plus complete pairs makes an odd count. An even one means the last option
    // has no value, and the loop above has left it unread.
    if (args.size() % 2 == 0) {
        std::fprintf(stderr, "%s: option %s needs a value\n", argv[0], qPrintable(args.last()));
        return 1;
    }

    QTemporaryDir tmp;
    const QString home = o.keep.isEmpty() ? tmp.path() : o.keep;
    QDir().mkpath(home + "/dat");
    QDir().mkpath(home + "/pic");
    for (const char* f : {"wr.bmp", "yd.bmp", "yr.bmp", "bj.bmp"})
        QFile::copy(QStringLiteral(LK_RESOURCES_DIR "/pic/") + f, home + "/pic/" + f);
    setProgramFolder(home);
    // Whatever database lies in the folder is deleted, also with --keep, so the fill starts from
    // an empty one. Do not point --keep at a folder whose data matters.
    QFile::remove(databaseFile());
    {
        // the program itself opens the folder (start-up figure, --keep)
        QFile key(databaseKeyFile());
        if (key.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            // Must match the key given to db.open() and makeVersion1() below, or the program
            // started by the probe could not open the file.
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
    // The fill time covers creating the database as well as writing the rows.
    db.open(databaseFile(), "bench-key");
    const Fill f = fillOffice(db, o, today);
    const double fillSeconds = t.elapsed() / 1000.0;
    // A fresh connection, as the operator's program has after start-up.
    db.close();
    // Negative means that no upgrade was timed, and the line about it is left out of the report.
    double upgradeSeconds = -1;
    if (o.fromVersion1) {
        // Runs between close() and open() so that no connection holds the file. The first open()
        // afterwards does the upgrade being timed; closing again lets the figures below start from
        // a fresh connection in both cases.
        makeVersion1(databaseFile(), "bench-key");
        QElapsedTimer u;
        u.start();
        db.open(databaseFile(), "bench-key");
        upgradeSeconds = u.elapsed() / 1000.0;
        db.close();
    }
    db.open(databaseFile(), "bench-key");
    std::printf("office: %d rooms in %d areas (%d let, %d of them due, %d reserved, %d vacant), %d tenants,\n"
                "        %d months: %lld paid charge lines, %lld settled and %lld open lines in the pending table,\n"
                "        %lld receipts, %lld book entries, %lld rental history rows; filled in %.1f s, %.1f MB\n\n",
                o.rooms, o.areas, f.letRooms, f.dueRooms, f.reservedRooms, int(f.vacant.size()), o.tenants, f.months,
                f.paidLines, f.settledPending, f.openPending, f.receipts, f.bookRows, f.historyRows, fillSeconds,
                QFile(databaseFile()).size() / 1048576.0);

    if (upgradeSeconds >= 0)
        std::printf("one-time upgrade of this office as a version-1 file (1 KB pages to 4 KB, room numbers and "
                    "indexes): %.1f s\n\n",
                    upgradeSeconds);

    // Rooms spread over the office for the per-room figures.
    auto spread = [](const QStringList& from, int n) {
        QStringList out;
        // Steps through the list by a large prime. For 1950 rooms the picks are 0, 119, 238 and so
        // on. No room comes twice while n is at most the list size, unless that size is a multiple
        // of 7919; a larger n repeats rooms.
        for (int i = 0; i < n && !from.isEmpty(); ++i)
            out << from[int((qint64(i) * 7919) % from.size())];
        return out;
    };
    const int rounds = std::max(3, o.runs / 4);
    const QStringList letSample = spread(f.let, 100);
    // Reserved rooms are in neither list, so they are not looked up.
    QStringList allRooms = f.let + f.vacant;
    const QStringList roomSample = spread(allRooms, 500);

    // The board's statement through the query layer alone (rows stored, no cells).
    compare(QStringLiteral("board query, query layer only (all rooms)"), db, 1, o.runs, false, [&](int) {
        Query q(db, QStringLiteral("select fjbh, fjyt, fjzt, case when fjzt = :let and yjrq is not null"
                                   " and substr(yjrq, 1, 10) <= :today then 1 else 0 end as due"
                                   " from zf_fjb where 1<>0 order by iid"));
        q.bind(QStringLiteral("let"), words::kLet).bindDate(QStringLiteral("today"), today).open();
        g_sink = g_sink + q.recordCount();
    });
    // The board's rules: the query and one cell (number, caption, picture)
    // per room, work bare SQLite does not do; shown beside it, no ratio target.
    compare(QStringLiteral("board reload: query + cells (all rooms)"), db, 1, o.runs, false, [&](int) {
        g_sink = g_sink + qint64(loadBoard(db, today, {}, BoardOrder::Entry).size());
    }).ratioTarget = false;
    compare(QStringLiteral("board reload: query + cells (one area)"), db, 1, o.runs, false, [&](int) {
        g_sink = g_sink
                 + qint64(loadBoard(db, today, {BoardFilter::Area, areaCode(1) + "区"}, BoardOrder::Location).size());
    }).ratioTarget = false;
    compare(QStringLiteral("room look-up by number"), db, int(roomSample.size()), rounds, false, [&](int i) {
        Query q(db, QStringLiteral("select * from zf_fjb where fjbh = :fjbh"));
        // The fill stores numbers with capitals, such as A-101, and they are asked for here as
        // a-101. Finding the row therefore depends on the comparison ignoring case.
        q.bind(QStringLiteral("fjbh"), roomSample[i].toLower()).open();
        g_sink = g_sink + q.recordCount();
    });
    compare(QStringLiteral("one room's pending and paid lines"), db, int(letSample.size()), rounds, false, [&](int i) {
        g_sink = g_sink + charging::pendingLines(db, letSample[i])->size();
        Query q(db, QStringLiteral("select * from zf_fjsfmxb where fjbh = :fjbh order by iid"));
        q.bind(QStringLiteral("fjbh"), letSample[i]).open();
        g_sink = g_sink + q.recordCount();
    });
    // Taken once, so that each round asks for and writes the same moment.
    const QDateTime now = clock.now();
    compare(QStringLiteral("details note of a let room"), db, int(letSample.size()), rounds, false,
            [&](int i) { g_sink = g_sink + popupForRoom(db, letSample[i], now).text.size(); });
    compare(QStringLiteral("document numbers (receipt and contract)"), db, 50, rounds, false,
            [&](int) { g_sink = g_sink + NextBillNoSF(db, today).size() + NextContractNo(db, today).size(); });

    // Pays a room's open lines in full with no discount, the amount coming from
    // prepareSettlement(). Used twice: first under a savepoint by compare(), later for real by
    // committed().
    auto settleRoom = [&](const QString& fjbh) {
        const charging::SettlementStart st = charging::prepareSettlement(db, fjbh, today);
        charging::SettlementValues v;
        v.due = v.received = st.due;
        v.dueText = v.receivedText = QString::number(st.due);
        v.discountText = QStringLiteral("0");
        v.chargeDate = now;
        g_sink = g_sink + charging::settle(db, fjbh, v, today).lineIids.size();
    };
    // Capped at the number of let rooms so that spread() does not repeat one. The committed run
    // below settles each room for good.
    const QStringList settleSample = spread(f.let, std::min(20, int(f.let.size())));
    compare(QStringLiteral("settlement of a room (rolled back)"), db, int(settleSample.size()), rounds, true,
            [&](int i) { settleRoom(settleSample[i]); });

    // Read once outside the timing; the same first tenant serves for every rent-out.
    Query tq(db, "select iid, fkxm from zf_fkxxb order by iid limit 1");
    tq.open();
    auto rentOut = [&](const QString& fjbh) {
        RentOutInput in;
        in.fjbh = fjbh;
        in.fjmc = in.fjbh;
        in.ssqy = areaCode(0) + "区";
        in.fkxm = tq.asString("fkxm");
        in.fkiid = tq.asString("iid");
        in.count = "1";
        in.start = d(today);
        in.end = d(today.addMonths(1).addDays(-1));
        // Counts both ends of the term: from 1 May to 31 May is 31 days, the same as the distance
        // from 1 May to 1 June.
        in.days = QString::number(today.daysTo(today.addMonths(1)));
        in.contractEnd = d(today.addYears(1));
        in.rentDue = "1200";
        in.received = "1200";
        in.dbds = "0";
        in.sbds = "0";
        // the dialog takes its charge serial when it opens, not in the save
        in.serial = NextBillNoSF(db, today);
        // A value here means the input was refused. Timing a save that did not take place would be
        // worthless, so the run stops.
        if (auto r = checkRentOut(db, in)) {
            std::fprintf(stderr, "refused: %s\n", qPrintable(r->message));
            std::exit(2);
        }
        saveRentOut(db, today, in);
    };
    // The first vacant rooms, each listed once. That is needed because the committed run really
    // lets them, after which they are no longer vacant.
    const QStringList vacantSample = f.vacant.mid(0, std::min<int>(20, int(f.vacant.size())));
    compare(QStringLiteral("rent-out save (rolled back)"), db, int(vacantSample.size()), rounds, true,
            [&](int i) { rentOut(vacantSample[i]); });

    // What the operator waits for, committed to the file.
    TFormftgl board(ctx);
    board.resize(1280, 900);
    board.show();
    // Lets the first show, layout and paint finish, so that they do not fall into the first
    // sample.
    QCoreApplication::processEvents();
    std::vector<double> ms;
    for (int i = 0; i < o.runs; ++i) {
        QElapsedTimer r;
        r.start();
        board.reload();
        // Layout and paint are forced here, because Qt would otherwise put them off to the event
        // loop and the clock would stop before they had run. repaint() draws at once where
        // update() would just queue it.
        board.view()->doItemsLayout();
        board.view()->viewport()->repaint();
        ms.push_back(double(r.nsecsElapsed()) / 1e6);
    }
    Figure reload{QStringLiteral("board reload + layout + paint (window)"), median(ms)};
    reload.ceiling = 200;
    g_figures.push_back(reload);

    // Runs op once per room with no savepoint, so the time includes the commit. The changes stay
    // in the file, which is why this comes after the rolled-back comparisons that expect the data
    // as filled. An empty sample adds no figure.
    auto committed = [&](const QString& name, const QStringList& rooms, const std::function<void(const QString&)>& op) {
        std::vector<double> times;
        for (const QString& room : rooms) {
            QElapsedTimer r;
            r.start();
            op(room);
            times.push_back(double(r.nsecsElapsed()) / 1e6);
        }
        if (times.empty())
            return;
        Figure c{name, median(times)};
        c.ceiling = 50;
        g_figures.push_back(c);
    };
    committed(QStringLiteral("rent-out save, committed"), vacantSample, rentOut);
    committed(QStringLiteral("settlement, committed"), settleSample, settleRoom);
    // The query windows' statements, with their own section and targets; the
    // office above already keeps its settled lines in the pending table.
    const int slowQueries = benchfinance::run(db, today, o.runs);
    // Closed before the start-up probes, whose child processes open the same database file.
    db.close();

    startupFigures(home, std::max(3, std::min(o.runs, 7)));

    printFigures();
    std::printf("\nbare sqlite: the statements each figure ran, recorded with their values, run through\n"
                "sqlite3_prepare/step/column on the same connection; per operation, best of %d rounds (board: %d)\n"
                "alternating with the program's. Ceilings: medians of the program's own runs, committed.\n"
                "Start-up: wall time of a fresh process until its login dialog is shown, median of the runs.\n",
                rounds, o.runs);
    std::printf("database: %s (%.1f MB)\n", qPrintable(databaseFile()), QFile(databaseFile()).size() / 1048576.0);
    // Exit codes: 0 when every target is met, 3 when one is missed here or in the query section, 1
    // for a wrong command line, 2 when a statement or a rent-out failed.
    return allMet() && slowQueries == 0 ? 0 : 3;
}

// A realistic office for the benchmark: rooms in areas, buildings and units,
// tenants, months of rent, water and electricity lines with their receipts
// and book entries, rental history, reservations, owners and debts.
#include "office.h"
#include "base/pinyin.h"
#include "base/words.h"
#include "db/transaction.h"
#include "db/collation.h"
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sqlite3.h>

using namespace lk;

namespace lkbench {

namespace {

// Bulk rows go through one prepared statement each, in one transaction.
class Bulk {
public:
    // Statements take parameters numbered from 1. A statement that fails to prepare ends the
    // process in fail(), so a constructed Bulk can be used without checking.
    Bulk(sqlite3* db, const QByteArray& sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &m_st, nullptr) != SQLITE_OK)
            fail();
    }
    ~Bulk() { sqlite3_finalize(m_st); }
    Bulk& text(int i, const QString& s)
    {
        // b dies when this returns, so SQLITE_TRANSIENT makes SQLite take its own copy. A null
        // QString becomes zero-length text here, not SQL NULL; null() is the way to write NULL.
        const QByteArray b = s.toUtf8();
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
    void run()
    {
        // An insert yields no rows, so SQLITE_DONE is its one good result. The reset readies the
        // statement for the next row, and clearing the bindings turns a parameter left unbound
        // next time into NULL instead of this row's value.
        if (sqlite3_step(m_st) != SQLITE_DONE)
            fail();
        sqlite3_reset(m_st);
        sqlite3_clear_bindings(m_st);
    }

private:
    void fail() const
    {
        // std::exit() does not unwind the stack, so after a failed row fillOffice() does not reach
        // its commit.
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(m_db));
        std::exit(2);
    }
    sqlite3* m_db;
    sqlite3_stmt* m_st = nullptr;
};

QString d(const QDate& day)
{
    // Year first with padded fields, so that comparing the texts also compares the dates.
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

// Area codes stay distinct past the alphabet: A..Z, then A2..Z2, ...
QString areaCode(int a)
{
    // For a = 27 the letter is 27 % 26 = 1, B, and the suffix 27 / 26 + 1 = 2, giving B2. The
    // index must not be negative.
    QString c(QChar(u'A' + a % 26));
    if (a >= 26)
        c += QString::number(a / 26 + 1);
    return c;
}

QString lateBuilding(int n)
{
    // fillOffice() takes the last area's building names from here, so a search text built with
    // this function matches the stored one. With a single area no room gets such a name.
    return QStringLiteral("%1号楼").arg(n);
}

QString tenantName(int i)
{
    // The name depends on i alone, so a tenant's name can be worked out again from the row's
    // position without reading it back. For i = 25 the picks are family[5], given[3] and given[8],
    // 杨敏军. With 20 family and 22 given characters the sequence repeats after 4620 names, so 5000
    // tenants include namesakes.
    static const QString family = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗");
    static const QString given = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂");
    return QString(family[i % family.size()]) + given[(i / 7) % given.size()] + given[(i / 3) % given.size()];
}

Fill fillOffice(Tdbhouse& db, const OfficeSize& o, const QDate& today)
{
    // Areas and tenants go in first, then each room with its charges, and owners and debts last;
    // the counters in f grow along with the inserts. o.areas must be at least 1, as it is a
    // divisor below, and o.tenants at least 1, as let rooms draw a tenant id from that range.
    Fill f;
    // The fixed seed makes equal sizes and dates give the same office, so runs can be compared.
    // Adding or removing a draw shifts the values of all later rooms.
    QRandomGenerator rng(20240501);
    sqlite3* h = db.handle();
    // Outside a transaction SQLite would commit row by row. It is declared before the statements,
    // so they are finalized before it is destroyed.
    Transaction t(db);

    Bulk area(h, "insert into zf_fjfzszb (fzbz, fznr) values ('所属区域', ?1)");
    for (int a = 0; a < o.areas; ++a)
        area.text(1, areaCode(a) + QStringLiteral("区")).run();

    Bulk tenant(h, "insert into zf_fkxxb (fkxm, sjhm, zjhm, sfrz, djrq, pyzjh) values (?1, ?2, ?3, ?4, ?5, ?6)");
    for (int i = 0; i < o.tenants; ++i) {
        const QString name = tenantName(i);
        // The minus binds before %, so registration dates run from today back to 1799 days ago;
        // tenant 1801 is dated one day back.
        tenant.text(1, name)
            .text(2, QStringLiteral("138%1").arg(10000000 + i))
            .text(3, QStringLiteral("1101011990%1").arg(10000000 + i))
            .text(4, i % 3 ? QStringLiteral("是") : QStringLiteral("否"))
            .text(5, d(today.addDays(-i % 1800)))
            .text(6, PinyinInitials(name))
            .run();
    }

    // Parameters 1 to 7 and 10 to 12 are bound for all rooms alike; 8, 9 and 13 to 23 depend on
    // whether the room is let, and both branches below must bind them before run().
    Bulk room(h, "insert into zf_fjb (fjbh, fjmc, fjlx, fjmj, fjsb, fjyt, bjts, rzjg, yzjg, nzjg, czlx, fjzt, "
                 "fjydzt, ssqy, zmc, dymc, ksrq, dqrq, yjrq, htdqrq, fkxm, fkiid, rs, yfsl, zqts, yjje, htbhz, sffj) "
                 "values (?1, ?2, '单间', ?3, '空调', ?4, 5, ?5, ?6, ?7, '月', ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
                 "?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, '是')");
    // A settled line lives twice: in the paid details and, marked paid, in the pending table.
    const char* lineColumns = "(zdlsh, sgdh, fjbh, fjmc, fjlx, sflx, fymc, scdbsl, bcdbsl, scsbsl, bcsbsl, sl, dj, "
                              "ysfje, zkje, ssje, czy, jzrq, nf, yf, fkiid, fkxm, ssqy, zmc, dymc";
    // Parameters 1 to 19 mean the same here and in settled, so one chain of bindings serves both;
    // keep the two lists in step. ?11 fills both the amount due and the amount received, and ?12
    // both dates.
    Bulk paid(h, QByteArray("insert into zf_fjsfmxb ") + lineColumns
                     + ", sfrq) values (?1, '', ?2, ?3, '单间', ?4, ?4, "
                       "?5, ?6, ?7, ?8, ?9, ?10, ?11, 0, ?11, 'admin', ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?12)");
    Bulk settled(
        h,
        QByteArray("insert into zf_fjsfmxlsb ") + lineColumns
            + ", sfsf, sfxz) values (?1, '', ?2, ?3, '单间', "
              "?4, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 0, ?11, 'admin', ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21)");
    // Here the tenant's name (?8) comes before the id (?9), the reverse of the charge lines, where
    // the id is ?15 and the name ?16.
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
    // Division rounded up, so that no room is left over: 3000 rooms in 10 areas give 300 each,
    // while 7 rooms in 3 areas give 3, 3 and 1.
    const int perArea = std::max(1, (o.rooms + o.areas - 1) / o.areas);
    // Months of history: --years, or as many as give about --lines paid lines.
    f.months = o.lines > 0 ? std::max(1, int(std::ceil(double(o.lines) / (0.65 * o.rooms * 3)))) : o.years * 12;
    // The estimate takes 65 of 100 rooms as let, like the roll below, with three lines a month.
    // For 3000 rooms and 1,000,000 lines that is 1,000,000 / 5850, rounded up to 171 months; the
    // real count varies with the rolls.
    const int months = f.months;
    qint64 serial = 0;
    for (int i = 0; i < o.rooms; ++i) {
        const int a = std::min(i / perArea, o.areas - 1);
        const QString ssqy = areaCode(a) + QStringLiteral("区");
        // The last area's buildings have names of their own: a search for one
        // of them finds its rows at the end of the place index.
        const QString zmc = a == o.areas - 1 && o.areas > 1 ? lateBuilding(i % perArea / 60 + 1)
                                                           : QStringLiteral("%1幢").arg(i % perArea / 60 + 1);
        // Sixty rooms make a building and twenty a unit. With 300 rooms to an area, room i = 105
        // is in area A, building 105 / 60 + 1 = 2, unit 45 / 20 + 1 = 3, and has the number A-206.
        const QString dymc = QStringLiteral("%1单元").arg(i % 60 / 20 + 1);
        // Numbering starts again at 101 in each area; the area code in front keeps the number
        // unique, which the index on fjbh needs.
        const QString fjbh = QStringLiteral("%1-%2").arg(areaCode(a)).arg(i % perArea + 101);
        const QString fjmc = ssqy + zmc + fjbh;
        const double month = 800 + 50 * (i % 30);
        // One roll decides the room's state: 0 to 11 let with rent due, 12 to 64 let, 65 to 69
        // reserved, 70 to 99 vacant.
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
            // Ids are taken to be 1, 2, 3 in the order the tenants were inserted, which is why the
            // database must be fresh. tenantName() counts from 0, hence tid - 1.
            const int tid = 1 + int(rng.bounded(o.tenants));
            const QString fkxm = tenantName(tid - 1);
            // The lease began 1 to 25 days ago and runs one month less a day. Even a 28-day month
            // puts its end at least two days after today, so the lease is current.
            const QDate start = today.addDays(-int(rng.bounded(25)) - 1);
            const QDate end = start.addMonths(1).addDays(-1);
            const bool due = roll < 12;
            const QDate alarm = due ? today.addDays(-int(rng.bounded(10))) : end.addDays(-5);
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
            // Months of rent, water and electricity (with meter readings), one
            // receipt and one book entry a month.
            double power = 1000, water = 100;
            // Runs from the oldest month to the current one so that meter readings rise with the
            // dates. Five years give 61 rounds: 60 settled months and the open one, hence 180 paid
            // rows and 183 pending rows for a let room.
            for (int m = months; m >= 0; --m) {
                // Counted from today each time, not from the previous round, so a day cut short by
                // a February does not carry over into the other months.
                const QDate day = today.addMonths(-m);
                const bool open = m == 0;  // this month's lines wait for settlement
                const QString zdlsh = open ? QString()
                                           : QStringLiteral("SF%1001%2")
                                                 .arg(day.toString("yyMMdd"))
                                                 .arg(++serial % 99999 + 1, 5, 10, QChar('0'));
                const double kwh = 60 + m % 40, tons = 4 + m % 5;
                // Amount is quantity times price; p0 and p1 are the electricity readings before
                // and after, w0 and w1 the water ones. At m = 60 use is 60 + 60 % 40 = 80 kWh and
                // 4 tons: readings go from 1000 to 1080 and from 100 to 104, for 48 and 14.
                const struct {
                    const char* kind;
                    double amount, qty, price, p0, p1, w0, w1;
                } lines[] = {{"房租租金", month, 1, month, 0, 0, 0, 0},
                             {"电费", kwh * 0.6, kwh, 0.6, power, power + kwh, 0, 0},
                             {"水费", tons * 3.5, tons, 3.5, 0, 0, water, water + tons}};
                // Advanced once the table above has taken the old readings; the next month starts
                // from these values, and the history row below stores them.
                power += kwh;
                water += tons;
                double total = 0;
                for (const auto& l : lines) {
                    // An open line goes to the pending table alone, a settled one to both. The
                    // loop's t is a statement and hides the transaction t.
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
                        // The paid statement has no parameters 20 and 21, and Bulk does not check
                        // what a bind returns, so the test keeps them to the pending table.
                        if (t == &settled)
                            t->text(20, open ? QStringLiteral("否") : QStringLiteral("是")).integer(21, open ? 1 : 0);
                        t->run();
                    }
                    total += l.amount;
                    if (open) {
                        ++f.openPending;
                    } else {
                        // One settled line counts in both figures because it has a row in each of
                        // the two tables.
                        ++f.paidLines;
                        ++f.settledPending;
                    }
                }
                // The open month stops here, so it gets no receipt, book entry or history row.
                if (open)
                    continue;
                // Receipt and book entry carry the same number and total as the month's three
                // lines, so the tables agree when they are joined or summed.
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
                // One row a year: 60 months give m = 60, 48, 36, 24 and 12, each covering the year
                // from that day. Fewer than 12 months give none.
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
            // An unlet room has NULL dates, but its tenant and contract below are empty text.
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
            }
        }
    }

    // Owners, and debts of some tenants with one repayment each.
    Bulk owner(h, "insert into zf_yzb (yzxm, dh, dz, bzsm) values (?1, ?2, ?3, '')");
    // One owner for 50 rooms, at least one. Names continue the sequence where the tenants'
    // stopped.
    for (int i = 0; i < std::max(1, o.rooms / 50); ++i)
        owner.text(1, tenantName(o.tenants + i))
            .text(2, QStringLiteral("139%1").arg(10000000 + i))
            .text(3, areaCode(i % o.areas) + QStringLiteral("区"))
            .run();
    // The 1000 owed is split into 600 open and 400 repaid, and the repayment row below is for the
    // same 400; change these amounts together.
    Bulk debt(h, "insert into x_khqkmxb (zddh, sddh, khmc, zy, qkje, yghrq, djrq, czy, lxdh, sfzh, fjbh, fjmc, "
                 "whkje, yhkje) values (?1, '', ?2, '房租欠款', 1000, ?3, ?4, 'admin', '', '', ?5, ?5, 600, 400)");
    Bulk repayment(h, "insert into x_hkb (zddh, sddh, qkdh, zy, hkje, djrq, czy, lxdh, khmc, sfzh) values "
                      "(?1, '', ?2, '还款', 400, ?3, 'admin', '', ?4, '')");
    for (int i = 0; i < std::max(1, o.rooms / 40); ++i) {
        // Debts are spread over the last 170 days and fall due after 30, so those made more than
        // 30 days ago are overdue.
        const QDate day = today.addDays(-(i % 170));
        const QString no = QStringLiteral("QK%1").arg(i + 1, 6, 10, QChar('0'));
        const QString who = tenantName(i);
        debt.text(1, no).text(2, who).text(3, d(day.addDays(30))).text(4, d(day)).text(5, areaCode(0) + "-101").run();
        // The debt's number goes into qkdh, which ties the repayment to its debt.
        repayment.text(1, QStringLiteral("HK%1").arg(i + 1, 6, 10, QChar('0'))).text(2, no).text(3, d(day)).text(4, who).run();
        ++f.debts;
    }
    t.commit();
    return f;
}

// Leaves the filled file as the first version of the program did: 1 KB
// pages, the room-number index on trim(fjbh), no contract or lease-end index,
// version 1; the program's next open converts and upgrades it.
void makeVersion1(const QString& file, const QByteArray& key)
{
    sqlite3* h = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &h);
    // The key has to be set before the first statement reads the file, or SQLCipher cannot decrypt
    // it.
    sqlite3_key(h, key.constData(), int(key.size()));
    // The copy rebuilds every index, those in the program's collation too.
    lk::registerCollations(h);
    const QString old = file + ".v1";
    // A copy left by an earlier run would be attached as it is, and the export would collide with
    // its tables.
    QFile::remove(old);
    // The order matters. Each page size is set before its database is first used, and the schema
    // is taken back before the export copies it. The old index reuses the name of the dropped one.
    // The export does not carry user_version over, so it is set again on the copy.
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
        // A step that fails, such as dropping an index that is not there, ends the run before the
        // file is replaced, though the steps already done stay in it.
        if (sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(sql), err);
            std::exit(2);
        }
    }
    // Closed first so that no connection holds the file; it is then removed because
    // QFile::rename() does not overwrite an existing one.
    sqlite3_close(h);
    QFile::remove(file);
    QFile::rename(old, file);
}

}  // namespace lkbench

/*
 * Seeds a test database with a let room, its tenant, a company and a price list, and offers
 * helpers that insert further rows for a test to charge. The constructor does the seeding, so each
 * fixture starts from the same state; report templates are copied only on request. The helpers
 * work on the one database in env, and tenantId ties rooms, lines and the handover to the same
 * person.
 */
#pragma once
// A let room with its tenant, the usual charge items and helpers to add
// pending and paid lines, for the charging tests.
#include "charging/chargelines.h"
#include "common/hooks.h"
#include "support/fakes.h"
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QVariantMap>
#include <functional>

#include "support/modal.h"
#include "db/query.h"

namespace lk::test {

struct ChargeFixture {
    TestEnv env;
    ChargeHandover ho;
    qint64 tenantId = 0;

    ChargeFixture()
    {
        // Pinned inside the lease of room A101 (1 May to 31 October 2024) and equal to the jzrq
        // default in addLine. Moving one without the other puts the lines on a different day from
        // the clock.
        env.clock.day = QDate(2024, 5, 20);
        env.db.currentOperatorCode = "admin";
        env.db.currentOperatorId = "001";
        // A namesake entered first, with another mobile: look-ups must go by id.
        insertRow(env.db, "zf_fkxxb", {{"fkxm", "张三"}, {"sjhm", "13900000000"}, {"sfrz", "否"}});
        // insertRow returns the id of the new row. Both room rows below store it, so the tenant
        // has to be inserted before them.
        tenantId = insertRow(env.db, "zf_fkxxb", {{"fkxm", "张三"}, {"sjhm", "13800138000"}, {"sfrz", "是"}});
        // An earlier room row that still carries the tenant id under another name.
        insertRow(env.db, "zf_fjb",
                  {{"fjbh", "B202"},
                   {"fjmc", "旧楼202"},
                   {"fkxm", "张三(旧)"},
                   {"fkiid", tenantId},
                   {"fjzt", "空闲"},
                   {"dbds", 7.0},
                   {"sbds", 8.0}});
        // The values agree with each other: 1 May to 31 October is six calendar months (yfsl 6)
        // and 183 days from first to last date (zqts 183; counting both ends would give 184).
        // Change them together. The readings 1000 and 200 are far from the 7 and 8 of B202, so a
        // look-up by tenant id that lands on the wrong room shows in the result.
        insertRow(env.db, "zf_fjb",
                  {{"fjbh", "A101"},
                   {"fjmc", "阳光公寓101"},
                   {"fjlx", "单间"},
                   {"fjmj", 50.5},
                   {"mpfwyf", 2.0},
                   {"dbds", 1000.0},
                   {"sbds", 200.0},
                   {"zmc", "1幢"},
                   {"dymc", "1单元"},
                   {"ssqy", "东区"},
                   {"fkxm", "张三"},
                   {"fkiid", tenantId},
                   {"fjzt", "出租"},
                   {"fjydzt", "出租"},
                   {"czlx", "月"},
                   {"yzjg", 1200.0},
                   {"rzjg", 40.0},
                   {"nzjg", 14000.0},
                   {"ksrq", QDate(2024, 5, 1)},
                   {"dqrq", QDate(2024, 10, 31)},
                   {"htdqrq", QDate(2024, 10, 31)},
                   {"yfsl", 6},
                   {"zqts", 183},
                   {"rs", 2},
                   {"yjje", 300.0},
                   {"bzsm", "押一付三"},
                   {"htbhz", "HT24050100100001"}});
        setCompany();
        // Each entry is name, kind and price. 电费 and 电费1 share a kind but cost 0.8 and 0.9, so a
        // price looked up by kind instead of by name can be told apart. Built-in items with other
        // names stay in the table.
        for (const auto& [name, kind, price] :
             std::initializer_list<std::tuple<const char*, const char*, double>>{{"押金", "押金", 500},
                                                                                 {"保证金", "保证金", 200},
                                                                                 {"水费", "水费", 3.5},
                                                                                 {"电费", "电费", 0.8},
                                                                                 {"电费1", "电费", 0.9},
                                                                                 {"房租租金", "房租租金", 1200},
                                                                                 {"网络费", "其他", 50}}) {
            // In place of the built-in items of a new database.
            Query(env.db, "delete from zf_sfxmb where sfmc=:sfmc").bind("sfmc", QString::fromUtf8(name)).exec();
            insertRow(env.db, "zf_sfxmb", {{"sfmc", name}, {"sflx", kind}, {"dj", price}});
        }
        // Repeats what was inserted for A101 above; a change to that row's name, type or area must
        // be made here too.
        ho.fjbh = "A101";
        ho.fjmc = "阳光公寓101";
        ho.fjlx = "单间";
        ho.fkiid = tenantId;
        ho.fjmj = 50.5;
    }

    // Updates without a where clause, so it relies on the table already holding a row: on an empty
    // table it would change nothing. A test that altered the company details can call it again to
    // restore them.
    void setCompany()
    {
        Query(env.db, "update zf_dyszb set gsmc=:a, gsdh=:b, gsdz=:c, gsqt=:d, zleft=:z")
            .bind("a", "栖木物业管理有限公司")
            .bind("b", "0571-88886666")
            .bind("c", "东湖路8号")
            .bind("d", "谢谢惠顾")
            .bindInt("z", 40)
            .exec();
    }

    // A pending line of the room; overrides replace the defaults.
    qint64 addLine(const QString& fymc, double amount, const QVariantMap& overrides = {})
    {
        // Defaults describe one unit at full price: sl 1 times dj gives ysfje, with zkje 0 and
        // ssje the same amount. Nothing is recalculated after an override: amount 35 with sl 10
        // also needs dj 3.5 to stay consistent. Lines share one zdlsh unless it is overridden, and
        // sflx repeats the item name, so an item such as 电费1 needs its kind 电费 passed in.
        QVariantMap v{{"zdlsh", "SF240520001" + QString("00001")},
                      {"fjbh", "A101"},
                      {"fjmc", "阳光公寓101"},
                      {"fjlx", "单间"},
                      {"sflx", fymc},
                      {"fymc", fymc},
                      {"scdbsl", 0.0},
                      {"bcdbsl", 0.0},
                      {"scsbsl", 0.0},
                      {"bcsbsl", 0.0},
                      {"sl", 1.0},
                      {"dj", amount},
                      {"ysfje", amount},
                      {"zkje", 0.0},
                      {"ssje", amount},
                      {"czy", "admin"},
                      {"jzrq", QDate(2024, 5, 20)},
                      {"nf", 2024},
                      {"yf", 5},
                      {"fkiid", tenantId},
                      {"fkxm", "张三"},
                      {"ssqy", "东区"},
                      {"zmc", "1幢"},
                      {"dymc", "1单元"},
                      {"sjhm", "13800138000"},
                      {"bzsm", ""},
                      {"its", ""}};
        // A key missing from the defaults is added rather than ignored, so it must be a real
        // column of the table.
        for (auto it = overrides.begin(); it != overrides.end(); ++it)
            v[it.key()] = it.value();
        return insertRow(env.db, "zf_fjsfmxlsb", v);
    }

    // Goes through the charging code's own setTick, so the fixture need not know how a tick is
    // stored. iid is the value addLine returned.
    void tick(qint64 iid, bool on = true) { charging::setTick(env.db, iid, on); }

    // A paid detail of the room (meter history).
    qint64 addPaid(const QString& fymc, int nf, double bcdbsl, double bcsbsl, double dj)
    {
        // The kind comes from meterKind here, unlike in addLine. Month is fixed at 1, so history
        // rows are told apart by nf, and ssje is a constant 1.0 that does not follow from the
        // readings or dj.
        return insertRow(env.db, "zf_fjsfmxb",
                         {{"zdlsh", "SF23010100100001"},
                          {"fjbh", "A101"},
                          {"fymc", fymc},
                          {"sflx", charging::meterKind(fymc)},
                          {"nf", nf},
                          {"yf", 1},
                          {"bcdbsl", bcdbsl},
                          {"bcsbsl", bcsbsl},
                          {"dj", dj},
                          {"ssje", 1.0},
                          {"fkiid", tenantId}});
    }

    // The shipped templates in the program folder's report folder.
    void installTemplates()
    {
        // QFile::copy refuses to overwrite, hence the remove before it, which also lets a test
        // call this again to get fresh templates. The copy takes over the permissions of its
        // source, so owner read and write are set afterwards in case the source tree is read-only.
        QDir().mkpath(env.path("report"));
        for (const char* f : {"sdg.rmf", "sdgtz.rmf"}) {
            const QString to = env.path(QStringLiteral("report/") + f);
            QFile::remove(to);
            QFile::copy(qEnvironmentVariable("LK_SOURCE_DIR") + "/resources/report/" + f, to);
            QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
        }
    }

    QString str(const QString& sql) { return env.scalar(sql); }
};

}  // namespace lk::test

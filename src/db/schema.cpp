#include "db/schema.h"
#include "base/menutree.h"
#include "base/passwords.h"
#include "db/tdbhouse.h"
#include "db/pinyinorder.h"
#include "db/query.h"
#include "db/textcleaning.h"
#include "db/transaction.h"
#include "base/words.h"

namespace lk::schema {

namespace {

// Codes and names compared with "=" are case-insensitive, as the office expects.
const char* const kTables[] = {
    R"(create table zf_fjb (
  iid integer primary key autoincrement,
  fjbh text collate nocase not null, fjmc text, fjlx text, fjmj real, fjzxqk text, fjsb text,
  fjyt text, bjts integer, rzjg real, yzjg real, nzjg real, dbds real, sbds real, czlx text,
  fjzt text, bzsm text, ksrq text, dqrq text, yfsl integer, sffj text, zqts integer,
  fjydzt text, ssqy text, htdqrq text, mpfwyf real, zmc text, dymc text, yjrq text,
  fkxm text, fkiid integer, rs integer, yjje real, htbhz text collate nocase, wysfrq text,
  cxhtdqrq text))",
    "create unique index ux_zf_fjb_fjbh on zf_fjb(trim(fjbh) collate nocase)",
    "create index ix_zf_fjb_yjrq on zf_fjb(yjrq)",
    "create index ix_zf_fjb_ssqy on zf_fjb(ssqy)",

    R"(create table zf_fkxxb (
  iid integer primary key autoincrement,
  fkxm text collate nocase, mz text, zjlx text, zjhm text, xb text, fkhj text, dhhm text,
  sjhm text, zy text, zzdw text, bzsm text, djrq text, pyzjh text, sfrz text default '否',
  picpath text))",
    "create index ix_zf_fkxxb_fkxm on zf_fkxxb(fkxm)",
    "create index ix_zf_fkxxb_pyzjh on zf_fkxxb(pyzjh)",

    "create table zf_yzb (iid integer primary key autoincrement, yzxm text collate nocase, dh text, dz text, bzsm text)",
    "create table zf_sfxmb (iid integer primary key autoincrement, sfmc text collate nocase, sflx text, dj real)",
    "create index ix_zf_sfxmb_sfmc on zf_sfxmb(sfmc)",
    "create table zf_fjfzszb (iid integer primary key autoincrement, fzbz text, fznr text)",
    "create index ix_zf_fjfzszb_fzbz on zf_fjfzszb(fzbz)",
    R"(create table zf_ydb (iid integer primary key autoincrement, fjbh text collate nocase, fjmc text,
  ksrq text, jsrq text, yj real, djrq text, czy text, tell text, bz text, ssqy text,
  zdlsh text collate nocase))",
    "create index ix_zf_ydb_fjbh on zf_ydb(fjbh)",
    R"(create table dd_ckwjb (iid integer primary key autoincrement, htbhz text collate nocase, wjmc text,
  wjpath text, bzsm text, czy text, drq text, wj blob, kzm text, fjbh text collate nocase, fjmc text))",
    "create index ix_dd_ckwjb_htbhz on dd_ckwjb(htbhz)",

    R"(create table zf_fjczbakb (iid integer primary key autoincrement, fjbh text collate nocase, fjmc text,
  fjlx text, ksrq text, dqrq text, dbds real, sbds real, fkxm text, fkiid integer, rs integer,
  ssqy text, htbhz text collate nocase, bzsm text))",
    "create index ix_zf_fjczbakb_fjbh on zf_fjczbakb(fjbh)",
    "create index ix_zf_fjczbakb_htbhz on zf_fjczbakb(htbhz)",
    "create index ix_zf_fjczbakb_fkiid on zf_fjczbakb(fkiid)",

    R"(create table zf_fjsfmxlsb (iid integer primary key autoincrement, zdlsh text collate nocase,
  sgdh text, fjbh text collate nocase, fjmc text, fjlx text, sflx text, fymc text,
  scdbsl real, bcdbsl real, scsbsl real, bcsbsl real, sl real, dj real, ysfje real, zkje real,
  ssje real, czy text, jzrq text, nf integer, yf integer, fkiid integer, fkxm text, ssqy text,
  zmc text, dymc text, its text, sjhm text, bzsm text, tzbz text, sfsf text not null default '否',
  sfxz integer not null default 0, zdjh text))",
    "create index ix_zf_fjsfmxlsb_fjbh on zf_fjsfmxlsb(fjbh, sfsf)",
    "create index ix_zf_fjsfmxlsb_zdlsh on zf_fjsfmxlsb(zdlsh)",
    "create index ix_zf_fjsfmxlsb_fkiid on zf_fjsfmxlsb(fkiid)",

    R"(create table zf_fjsfmxb (iid integer primary key autoincrement, zdlsh text collate nocase,
  sgdh text, fjbh text collate nocase, fjmc text, fjlx text, sflx text, fymc text,
  scdbsl real, bcdbsl real, scsbsl real, bcsbsl real, sl real, dj real, ysfje real, zkje real,
  ssje real, czy text, jzrq text, nf integer, yf integer, fkiid integer, fkxm text, ssqy text,
  zmc text, dymc text, its text, sjhm text, bzsm text, sfrq text))",
    "create index ix_zf_fjsfmxb_fjbh on zf_fjsfmxb(fjbh)",
    "create index ix_zf_fjsfmxb_zdlsh on zf_fjsfmxb(zdlsh)",
    "create index ix_zf_fjsfmxb_sfrq on zf_fjsfmxb(sfrq)",
    "create index ix_zf_fjsfmxb_fkiid on zf_fjsfmxb(fkiid)",

    R"(create table zf_fjsfhzb (iid integer primary key autoincrement, zdlsh text collate nocase,
  sgdh text, fjbh text collate nocase, fjmc text, fjlx text, ysfje real, zkje real, ssje real,
  czy text, jzrq text, nf integer, yf integer, fkxm text, fkiid integer, ssqy text, sjhm text,
  zmc text, dymc text))",
    "create index ix_zf_fjsfhzb_zdlsh on zf_fjsfhzb(zdlsh)",
    "create index ix_zf_fjsfhzb_fjbh on zf_fjsfhzb(fjbh)",
    "create index ix_zf_fjsfhzb_jzrq on zf_fjsfhzb(jzrq)",

    R"(create table zf_fjsfmxlsb2 (iid integer primary key autoincrement, zdlsh text, sgdh text,
  fjbh text, fjmc text, fjlx text, sflx text, fymc text, scdbsl real, bcdbsl real, scsbsl real,
  bcsbsl real, sl real, dj real, ysfje real, zkje real, ssje real, czy text, jzrq text,
  nf integer, yf integer, fkiid integer, fkxm text, ssqy text, sjhm text, bzsm text, zdjh text))",
    R"(create table tb_khb (iid integer primary key autoincrement, fjbh text, fjmc text, fkxm text,
  lxdh text, ysje text, zkje text, ssje text, sgdh text, gsdz text, czy text, zdlsh text,
  dysj text, jedx text, bz1 text, bz2 text, bz3 text, bz4 text, bz5 text, gsmc text, ksrq text,
  dqrq text, bzsm text, zdjh text))",
    R"(create table tb_mxb (iid integer primary key autoincrement, zdlsh text, fymc text, dj real,
  ssje real, scdbsl real, bcdbsl real, scsbsl real, bcsbsl real, sl real, zdjh text, bzsm text))",
    "create index ix_tb_mxb_zdjh on tb_mxb(zdjh)",

    R"(create table zf_cwb (iid integer primary key autoincrement, bz text, sm text, rq text, je real,
  czy text, zdlsh text collate nocase, fjbh text collate nocase, fjmc text, bzsm text,
  yzxm text collate nocase, yzdh text))",
    "create index ix_zf_cwb_rq on zf_cwb(rq)",
    "create index ix_zf_cwb_zdlsh on zf_cwb(zdlsh)",
    "create table zf_cwsmb (iid integer primary key autoincrement, bz text, sm text)",

    R"(create table x_khqkmxb (iid integer primary key autoincrement, zddh text collate nocase,
  sddh text, khmc text, zy text, qkje real, yghrq text, djrq text, czy text, lxdh text,
  sfzh text, fjbh text collate nocase, fjmc text, whkje real not null default 0,
  yhkje real not null default 0))",
    "create index ix_x_khqkmxb_zddh on x_khqkmxb(zddh)",
    R"(create table x_hkb (iid integer primary key autoincrement, zddh text collate nocase, sddh text,
  qkdh text collate nocase, zy text, hkje real, djrq text, czy text, lxdh text, khmc text,
  sfzh text))",
    "create index ix_x_hkb_qkdh on x_hkb(qkdh)",
    "create index ix_x_hkb_zddh on x_hkb(zddh)",
    R"(create table x_khqkb (iid integer primary key autoincrement, khmc text, lxdh text,
  yqkje real, sfzh text))",
    "create table x_zyb (iid integer primary key autoincrement, zymc text)",

    R"(create table userk (iid integer primary key autoincrement, dm text collate nocase not null,
  loginuser text, pd text, grant1 text, userid text collate nocase not null, yfjejx real))",
    "create unique index ux_userk_dm on userk(trim(dm) collate nocase)",
    "create unique index ux_userk_userid on userk(userid)",
    R"(create table yhqxb (iid integer primary key autoincrement, loginuser text collate nocase,
  funcename text, funccname text))",
    "create index ix_yhqxb_loginuser on yhqxb(loginuser)",
    "create table fcd (iid integer primary key autoincrement, ownerename text, ownercname text)",
    "create table scd (iid integer primary key autoincrement, ownerename text, funcename text, funccname text)",
    "create index ix_scd_ownerename on scd(ownerename)",
    R"(create table zf_dyszb (iid integer primary key autoincrement, gsmc text, gsdh text, gsdz text,
  gsqt text, zleft integer))",
    "create table zf_sdfdjb (iid integer primary key autoincrement, dfdj real, sfdj real)",
    "create table zf_sdb (iid integer primary key autoincrement, fjbh text, bzsm text)",
    "create table zf_spjhb (iid integer primary key autoincrement, fjbh text, bzsm text)",
    pinyinorder::kRecordTable,
};

// ---- indexes of the charge, arrears and room queries (schema version 2)
// Every statement also runs on an older database through upgrade().
const char* const kQueryIndexes[] = {
    "create index if not exists ix_zf_fjsfmxlsb_arrears on zf_fjsfmxlsb(sfsf, sflx, nf, yf)",
    "create index if not exists ix_zf_fjsfmxlsb_sfsf_jzrq on zf_fjsfmxlsb(sfsf, jzrq)",
    "create index if not exists ix_zf_fjb_fjzt on zf_fjb(fjzt)",
    "create index if not exists ix_zf_fjb_fjydzt on zf_fjb(fjydzt)",
    "create index if not exists ix_zf_fjczbakb_fkxm on zf_fjczbakb(fkxm)",
    // "start of the room number or name": both sides of the OR searchable
    "create index if not exists ix_zf_fjsfhzb_fjmc on zf_fjsfhzb(fjmc collate nocase)",
    "create index if not exists ix_zf_fjsfmxb_fjmc on zf_fjsfmxb(fjmc collate nocase)",
};
constexpr int kQueryIndexesVersion = 2;

void createQueryIndexes(Tdbhouse& db)
{
    for (const char* ddl : kQueryIndexes)
        db.execRaw(QString::fromUtf8(ddl));
}
// ---- end of the query indexes

void seed(Tdbhouse& db, const QString& initialOperatorPassword)
{
    Query q(db);
    q.add("insert into userk (dm, loginuser, pd, userid) values (:dm, :loginuser, :pd, :userid)")
        .bind("dm", "admin")
        .bind("loginuser", QStringLiteral("系统管理员"))
        .bind("pd", hashPassword(initialOperatorPassword), fieldtext::Stored::Exact)
        .bind("userid", "001")
        .exec();

    for (const MenuGroup& g : businessMenus()) {
        const QString menu = QString::fromUtf8(g.name), caption = QString::fromUtf8(g.caption);
        Query(db, "insert into fcd (ownerename, ownercname) values (:e, :c)").bind("e", menu).bind("c", caption).exec();
        Query(db, "insert into yhqxb (loginuser, funcename, funccname) values ('admin', :e, :c)")
            .bind("e", menu)
            .bind("c", caption)
            .exec();
        for (const MenuCommand& c : g.commands) {
            const QString name = QString::fromUtf8(c.name), cap = QString::fromUtf8(c.caption);
            Query(db, "insert into scd (ownerename, funcename, funccname) values (:o, :e, :c)")
                .bind("o", menu)
                .bind("e", name)
                .bind("c", cap)
                .exec();
            Query(db, "insert into yhqxb (loginuser, funcename, funccname) values ('admin', :e, :c)")
                .bind("e", name)
                .bind("c", cap)
                .exec();
        }
    }
    Query(db, "insert into zf_dyszb (gsmc, gsdh, gsdz, gsqt, zleft) values (:gsmc, '', '', '', 0)")
        .bind("gsmc", QStringLiteral("栖木物业"))
        .exec();
    Query(db, "insert into zf_sdfdjb (dfdj, sfdj) values (0, 0)").exec();
    ensurePropertyFeeItem(db);
    // The items every office charges; an existing database keeps its own list.
    for (const QString& item : {words::kRent, words::kDeposit, words::kWater, words::kPower})
        Query(db, "insert into zf_sfxmb (sfmc, sflx, dj) values (:sfmc, :sfmc, 0)").bind("sfmc", item).exec();
}

}  // namespace

namespace {

int userVersion(Tdbhouse& db)
{
    Query q(db, "PRAGMA user_version");
    q.open();
    return int(q.asInt("user_version"));
}

// Tables that name a room by its number; they follow the rooms table.
const char* const kRoomNumberTables[] = {
    "zf_fjb",        "zf_ydb", "dd_ckwjb", "zf_fjczbakb", "zf_fjsfmxlsb", "zf_fjsfmxb", "zf_fjsfhzb",
    "zf_fjsfmxlsb2", "tb_khb", "zf_cwb",   "x_khqkmxb",   "zf_sdb",       "zf_spjhb",
};

// The index sees the stored text: a number with blanks around it would
// slip past it, so none is stored.
void createRoomNumberTriggers(Tdbhouse& db)
{
    for (const char* when : {"insert", "update of fjbh"})
        db.execRaw(
            QStringLiteral("create trigger if not exists tr_zf_fjb_fjbh_%1 before %2 on zf_fjb"
                           " when new.fjbh <> trim(new.fjbh, %3)"
                           " begin select raise(abort, '房间编号的首尾不能有空白'); end")
                .arg(QString::fromLatin1(when).section(QLatin1Char(' '), 0, 0), QString::fromLatin1(when),
                     blanksForTrim()));
}

// Version 3: room numbers stored trimmed, looked up through a unique index
// on the column itself (its collation ignores case), so "fjbh = :fjbh" uses
// it; an index on the rooms' contract numbers; and a flag on each operator
// saying the password is the initial one, so the login hint needs no hash.
void upgradeTo3(Tdbhouse& db, const QString& initialOperatorPassword, bool fresh)
{
    const QString blanks = blanksForTrim();
    {
        // the rooms of the first five numbers that are one once trimmed
        Query clash(db);
        clash.add(QStringLiteral("select min(iid) as g from zf_fjb group by trim(fjbh, %1) collate nocase"
                                 " having count(*) > 1 order by min(iid) limit 5")
                      .arg(blanks));
        QStringList groups;
        for (clash.open(); !clash.eof(); clash.next()) {
            Query rooms(db);
            rooms.add(QStringLiteral("select fjbh from zf_fjb where trim(fjbh, %1) ="
                                     " (select trim(fjbh, %1) from zf_fjb where iid = :g) collate nocase order by iid")
                          .arg(blanks));
            QStringList names;
            for (rooms.bindInt("g", clash.asInt("g")).open(); !rooms.eof(); rooms.next())
                names << QStringLiteral("“%1”").arg(fieldtext::spelledOut(rooms.asString("fjbh")));
            groups << names.join(QStringLiteral("、"));
        }
        if (!groups.isEmpty())
            throw UpgradeRefused(
                QStringLiteral("数据库升级失败：以下房间编号去掉首尾空格后只差大小写或完全相同，系统不能区分"
                               "（空格等写作〈空格〉、〈全角空格〉）：\n%1\n"
                               "请用原来的程序把其中的房间编号改成不同的编号后再打开。房间数据没有改动。")
                    .arg(groups.join(QLatin1Char('\n'))));
    }
    Transaction t(db);
    for (const char* table : kRoomNumberTables)
        db.execRaw(QStringLiteral("update %1 set fjbh = trim(fjbh, %2) where fjbh <> trim(fjbh, %2)")
                       .arg(QString::fromLatin1(table), blanks));
    db.execRaw(QStringLiteral("drop index if exists ux_zf_fjb_fjbh"));
    db.execRaw(QStringLiteral("create unique index ux_zf_fjb_fjbh on zf_fjb(fjbh)"));
    db.execRaw(QStringLiteral("create index if not exists ix_zf_fjb_htbhz on zf_fjb(htbhz)"));
    db.execRaw(QStringLiteral("create index if not exists ix_zf_fjb_dqrq on zf_fjb(dqrq)"));
    // A room's pending lines of one kind: with the kind in the room's index
    // the planner no longer prefers the office-wide arrears index (sfsf, sflx)
    // and walks every open line of that kind.
    db.execRaw(QStringLiteral("drop index if exists ix_zf_fjsfmxlsb_fjbh"));
    db.execRaw(QStringLiteral("create index ix_zf_fjsfmxlsb_fjbh on zf_fjsfmxlsb(fjbh, sfsf, sflx)"));
    createRoomNumberTriggers(db);
    Query cols(db, "PRAGMA table_info(userk)");
    cols.open();
    bool hasFlag = false;
    for (cols.first(); !cols.eof(); cols.next())
        hasFlag = hasFlag || cols.asString("name").compare(QLatin1String("cskl"), Qt::CaseInsensitive) == 0;
    if (!hasFlag)
        db.execRaw(QStringLiteral("alter table userk add column cskl integer not null default 0"));
    if (fresh) {
        Query(db, "update userk set cskl = 1 where dm = 'admin'").exec();
    } else {
        // Once, here: afterwards the flag is kept where a password is set.
        Query admin(db, "select iid, pd from userk where dm = 'admin'");
        admin.open();
        for (admin.first(); !admin.eof(); admin.next())
            if (verifyPassword(admin.asString("pd"), initialOperatorPassword))
                Query(db, "update userk set cskl = 1 where iid = :iid").bindInt("iid", admin.asInt("iid")).exec();
    }
    db.execRaw(QStringLiteral("PRAGMA user_version=3"));
    t.commit();
}

// Version 4: receipts and paid lines searched by tenant, area or building
// read those rows through an index, with the date beside the key so that a
// date range narrows the same search; without dates the time follows the
// rows found, not the size of the table. Water and electricity lines are
// found by kind and month (paid) or kind and date (meter lines).
const char* const kFilterIndexes[] = {
    "create index if not exists ix_zf_fjsfhzb_fkxm on zf_fjsfhzb(fkxm, jzrq)",
    "create index if not exists ix_zf_fjsfhzb_ssqy on zf_fjsfhzb(ssqy, jzrq)",
    "create index if not exists ix_zf_fjsfhzb_zmc on zf_fjsfhzb(zmc, jzrq)",
    "create index if not exists ix_zf_fjsfmxb_fkxm on zf_fjsfmxb(fkxm, sfrq)",
    "create index if not exists ix_zf_fjsfmxb_ssqy on zf_fjsfmxb(ssqy, sfrq)",
    "create index if not exists ix_zf_fjsfmxb_zmc on zf_fjsfmxb(zmc, sfrq)",
    // paid water or electricity of a month; meter lines of a kind by date
    "create index if not exists ix_zf_fjsfmxb_sflx on zf_fjsfmxb(sflx, nf, yf)",
    "create index if not exists ix_zf_fjsfmxlsb_sflx_jzrq on zf_fjsfmxlsb(sflx, jzrq)",
};

// One version's statements and its number, in one transaction.
template <size_t N>
void upgradeBy(Tdbhouse& db, const char* const (&ddls)[N], int version)
{
    Transaction t(db);
    for (const char* ddl : ddls)
        db.execRaw(QString::fromUtf8(ddl));
    db.execRaw(QStringLiteral("PRAGMA user_version=%1").arg(version));
    t.commit();
}

// Version 5: the count and total of the long lists (a date range, a
// building) are read from the date and building indexes alone: they also
// hold the room number and name of the filter and the received amount. The
// first screenful of a list in location order is read from an index in that
// order which holds every filter column, without reading every row that
// matches. (Those location-order indexes are made by version 6 now.)
const char* const kPageIndexes[] = {
    "drop index if exists ix_zf_fjsfhzb_zmc",
    "create index ix_zf_fjsfhzb_zmc on zf_fjsfhzb(zmc, jzrq, fjbh, fjmc, ssje)",
    "drop index if exists ix_zf_fjsfmxb_zmc",
    "create index ix_zf_fjsfmxb_zmc on zf_fjsfmxb(zmc, sfrq, fjbh, fjmc, ssje)",
    "drop index if exists ix_zf_fjsfhzb_jzrq",
    "create index ix_zf_fjsfhzb_jzrq on zf_fjsfhzb(jzrq, fjbh, fjmc, ssje)",
    "drop index if exists ix_zf_fjsfmxb_sfrq",
    "create index ix_zf_fjsfmxb_sfrq on zf_fjsfmxb(sfrq, fjbh, fjmc, ssje)",
};

// Version 6: the charge lists order area, building, unit and tenant in the
// collation PINYIN, so their first screenful comes through indexes declared
// in it. A list filtered by area or building walks an index that starts with
// that column (in the column's own collation, for the "=" of the filter) and
// goes on in the list's order: the walk reads that area's or building's rows
// only, wherever they sit in the table. Each also holds every filter column,
// so rows that fail the rest of the filter are passed over in the index; the
// row id follows the room number, as in the lists' order. Those of an area
// hold the received amount too: an area's count and total read them alone
// (a building's read the building's index of version 5). Each is made anew,
// whatever a file of this name held before.
const char* const kPinyinIndexes[] = {
    "drop index if exists ix_zf_fjsfhzb_place",
    "create index ix_zf_fjsfhzb_place on zf_fjsfhzb(ssqy collate PINYIN, zmc collate PINYIN, fjbh, iid, jzrq, fkxm, fjmc)",
    "drop index if exists ix_zf_fjsfhzb_place_ssqy",
    "create index ix_zf_fjsfhzb_place_ssqy on zf_fjsfhzb(ssqy, ssqy collate PINYIN, zmc collate PINYIN, fjbh, iid, jzrq,"
    " fkxm, fjmc, ssje)",
    "drop index if exists ix_zf_fjsfhzb_place_zmc",
    "create index ix_zf_fjsfhzb_place_zmc on zf_fjsfhzb(zmc, ssqy collate PINYIN, zmc collate PINYIN, fjbh, iid, jzrq,"
    " fkxm, fjmc)",
    "drop index if exists ix_zf_fjsfhzb_tenant",
    "create index ix_zf_fjsfhzb_tenant on zf_fjsfhzb(fkxm collate PINYIN, fjbh, iid, jzrq, ssqy, zmc, fjmc)",
    "drop index if exists ix_zf_fjsfhzb_tenant_ssqy",
    "create index ix_zf_fjsfhzb_tenant_ssqy on zf_fjsfhzb(ssqy, fkxm collate PINYIN, fjbh, iid, jzrq, zmc, fjmc)",
    "drop index if exists ix_zf_fjsfhzb_tenant_zmc",
    "create index ix_zf_fjsfhzb_tenant_zmc on zf_fjsfhzb(zmc, fkxm collate PINYIN, fjbh, iid, jzrq, ssqy, fjmc)",
    "drop index if exists ix_zf_fjsfmxb_place",
    "create index ix_zf_fjsfmxb_place on zf_fjsfmxb(ssqy collate PINYIN, zmc collate PINYIN, dymc collate PINYIN,"
    " fjbh, iid, sfrq, fkxm, fymc, fjmc)",
    "drop index if exists ix_zf_fjsfmxb_place_ssqy",
    "create index ix_zf_fjsfmxb_place_ssqy on zf_fjsfmxb(ssqy, ssqy collate PINYIN, zmc collate PINYIN,"
    " dymc collate PINYIN, fjbh, iid, sfrq, fkxm, fymc, fjmc, ssje)",
    "drop index if exists ix_zf_fjsfmxb_place_zmc",
    "create index ix_zf_fjsfmxb_place_zmc on zf_fjsfmxb(zmc, ssqy collate PINYIN, zmc collate PINYIN,"
    " dymc collate PINYIN, fjbh, iid, sfrq, fkxm, fymc, fjmc)",
    "drop index if exists ix_zf_fjsfmxb_tenant",
    "create index ix_zf_fjsfmxb_tenant on zf_fjsfmxb(fkxm collate PINYIN, fjbh, iid, sfrq, ssqy, zmc, fymc, fjmc)",
    "drop index if exists ix_zf_fjsfmxb_tenant_ssqy",
    "create index ix_zf_fjsfmxb_tenant_ssqy on zf_fjsfmxb(ssqy, fkxm collate PINYIN, fjbh, iid, sfrq, zmc, fymc, fjmc)",
    "drop index if exists ix_zf_fjsfmxb_tenant_zmc",
    "create index ix_zf_fjsfmxb_tenant_zmc on zf_fjsfmxb(zmc, fkxm collate PINYIN, fjbh, iid, sfrq, ssqy, fymc, fjmc)",
};


// The versioned steps from the file's version on, each in one transaction.
void runSteps(Tdbhouse& db, const QString& initialOperatorPassword, bool fresh)
{
    const int v = userVersion(db);  // a newer file was refused before
    if (v < kQueryIndexesVersion) {
        Transaction t(db);
        createQueryIndexes(db);
        db.execRaw(QStringLiteral("PRAGMA user_version=%1").arg(kQueryIndexesVersion));
        t.commit();
    }
    if (v < 3)
        upgradeTo3(db, initialOperatorPassword, fresh);
    if (v < 4)
        upgradeBy(db, kFilterIndexes, 4);
    if (v < 5)
        upgradeBy(db, kPageIndexes, 5);
    if (v < 6)
        upgradeBy(db, kPinyinIndexes, 6);
    // Version 7: the record of the pinyin order (written by the check that
    // comes before these steps); a program of version 6, which would write
    // in its own order, refuses the file from now on.
    if (v < 7) {
        const char* const record[] = {pinyinorder::kRecordTable};
        upgradeBy(db, record, 7);
    }
    // Versions 8 and 9 cleaned the stored texts in two reads of every table;
    // a file from before both needs one, which does what the two did.
    if (v < 9)
        textcleaning::cleanStoredTexts(db);
    // Version 10: the trigger as every blank of the rule, where version 3
    // knew a few; each word of a list once.
    if (v < 10) {
        Transaction t(db);
        db.execRaw(QStringLiteral("drop trigger if exists tr_zf_fjb_fjbh_insert"));
        db.execRaw(QStringLiteral("drop trigger if exists tr_zf_fjb_fjbh_update"));
        createRoomNumberTriggers(db);
        textcleaning::mergeTwinWords(db);
        t.commit();
    }
}

// A program writing into a newer file would lose what the newer one keeps.
void refuseNewer(Tdbhouse& db)
{
    const int v = userVersion(db);
    if (v > kVersion)
        throw UpgradeRefused(
            QStringLiteral("数据库版本（%1）比本程序新，请升级程序。数据没有改动。").arg(v));
}

}  // namespace

void create(Tdbhouse& db, const QString& initialOperatorPassword)
{
    // Without the collator nothing is made.
    pinyinorder::currentVersion(db);
    Transaction t(db);
    for (const char* ddl : kTables)
        db.execRaw(QString::fromUtf8(ddl));
    createQueryIndexes(db);
    seed(db, initialOperatorPassword);
    db.execRaw(QStringLiteral("PRAGMA user_version=%1").arg(kQueryIndexesVersion));
    // The later versions' steps make a new database what they make an old one.
    runSteps(db, initialOperatorPassword, true);
    pinyinorder::record(db);
    t.commit();
}

void upgrade(Tdbhouse& db, const QString& initialOperatorPassword)
{
    refuseNewer(db);
    // One transaction for the whole open: a step refused after others were
    // done would leave a file that neither this program nor the one before
    // it opens, and the refusal's advice could not be followed.
    Transaction whole(db);
    // Nothing reads or writes through an index in the pinyin order before it
    // is in this program's order; the later steps write texts into them.
    pinyinorder::check(db);
    // A reservation keeps the serial of its deposit receipt, so that deleting
    // it removes exactly that receipt.
    Query cols(db, "PRAGMA table_info(zf_ydb)");
    cols.open();
    bool hasSerial = false;
    for (cols.first(); !cols.eof(); cols.next())
        hasSerial = hasSerial || cols.asString("name").compare(QLatin1String("zdlsh"), Qt::CaseInsensitive) == 0;
    if (!hasSerial && cols.recordCount() > 0)
        db.execRaw(QStringLiteral("alter table zf_ydb add column zdlsh text collate nocase"));
    runSteps(db, initialOperatorPassword, false);
    whole.commit();
}

QString blanksForTrim()
{
    QStringList codes;
    for (const char16_t c : fieldtext::blanks())
        codes << QString::number(c);
    return QStringLiteral("char(%1)").arg(codes.join(QStringLiteral(", ")));
}

void ensurePropertyFeeItem(Tdbhouse& db)
{
    Query q(db);
    q.add("select count(*) as expr1001 from zf_sfxmb where sfmc=:sfmc").bind("sfmc", words::kPropertyFee).open();
    if (q.asInt("expr1001") == 0)
        Query(db, "insert into zf_sfxmb (sfmc, sflx, dj) values (:sfmc, :sflx, :dj)")
            .bind("sfmc", words::kPropertyFee)
            .bind("sflx", words::kPropertyFee)
            .bindFloat("dj", 8)
            .exec();
}

}  // namespace lk::schema

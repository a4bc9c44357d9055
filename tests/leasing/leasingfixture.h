/*
 * Builds the rows the leasing tests start from: each helper inserts one row into one table and
 * returns what insertRow gives, which for a tenant the tests use as its iid. Room, tenant and
 * reservation are not linked here; a test ties them together through fkiid and a shared fjbh.
 */
#pragma once
// Rooms, tenants and reservations for the leasing tests.
#include "support/fakes.h"
#include <QVariantMap>

namespace lk::test {

// A vacant room priced 50 a day, 1200 a month, 12000 a year, 5 lead days.
inline qint64 addRoom(TestEnv& env, const QString& fjbh, const QVariantMap& overrides = {})
{
    QVariantMap v{{"fjbh", fjbh},    {"fjmc", "房" + fjbh}, {"fjlx", "单间"},   {"fjyt", "住宅"}, {"fjmj", 50.0},
                  {"fjsb", "空调"},  {"fjzt", "空闲"},      {"fjydzt", "空闲"}, {"czlx", "月"},   {"rzjg", 50.0},
                  {"yzjg", 1200.0},  {"nzjg", 12000.0},     {"bjts", 5},        {"ssqy", "A区"},  {"zmc", "1幢"},
                  {"dymc", "1单元"}, {"yfsl", 0},           {"zqts", 0},        {"rs", 0},        {"fkiid", 0},
                  {"yjje", 0.0}};
    // An override replaces a default, and a key without one, such as ksrq, is added as a further
    // column.
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        v[it.key()] = it.value();
    return insertRow(env.db, "zf_fjb", v);
}

inline qint64 addTenant(TestEnv& env, const QString& name, const QString& mobile, const QString& sfrz = "否")
{
    return insertRow(env.db, "zf_fkxxb", {{"fkxm", name}, {"sjhm", mobile}, {"sfrz", sfrz}});
}

inline qint64 addReservation(TestEnv& env, const QString& fjbh, double deposit, const QString& tell,
                             const QString& note = "周末来")
{
    // The area is A区 whatever the room says, and the room's fjydzt is not touched, so a test sets
    // that through addRoom.
    return insertRow(env.db, "zf_ydb",
                     {{"fjbh", fjbh},
                      {"fjmc", "房" + fjbh},
                      {"ksrq", QDate(2024, 5, 10)},
                      {"jsrq", QDate(2024, 6, 9)},
                      {"yj", deposit},
                      {"djrq", QDate(2024, 4, 20)},
                      {"czy", "admin"},
                      {"tell", tell},
                      {"bz", note},
                      {"ssqy", "A区"}});
}

}  // namespace lk::test

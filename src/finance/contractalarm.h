#pragma once
// Contract expiry alarm: for every let room the date from which its contract
// counts as due (contract end htdqrq minus the lead days, kept in
// zf_fjb.cxhtdqrq), and the let rooms whose date has come.
#include "db/tdbhouse.h"
#include "db/resultrows.h"
#include <QDate>
#include <optional>

namespace lk::contractalarm {

// The lead days as typed: empty means 1; nullopt for anything that is not a
// whole number of days (at most 100000 either way).
std::optional<int> leadDays(const QString& text);

// Writes the alarm date of every let room in one statement (a room without a
// contract end counts from 1899-12-30, so it is always listed) and returns
// the let rooms whose alarm date is today or earlier, in entry order.
std::shared_ptr<const ResultSet> run(Tdbhouse& db, int leadDays, const QDate& today);

}  // namespace lk::contractalarm

#pragma once
// System initialisation: emptying the business data, and the year clean-up
// of settled water and electricity details.
#include <QDate>
#include <QStringList>
#include <optional>

namespace lk {
class ProgressTask;
class Tdbhouse;
}

namespace lk::maintenance {

// The tables emptied by the initialisation, in their order.
const QStringList& businessTables();
// Empties them all in one transaction: all or nothing. `progress` counts the
// rows of the tables emptied so far out of the total it started with, which
// initialisationSteps() gives.
qint64 initialisationSteps(Tdbhouse& db);
void initialiseData(Tdbhouse& db, ProgressTask* progress = nullptr);

// The year the clean-up field starts with: that of the date 365 days back.
int defaultCleanupYear(const QDate& today);
// The typed year: a whole number of at most four digits.
std::optional<int> parseYear(const QString& text);
// Deletes settled "电费" and "水费" details of years before `year`, in one
// transaction; returns the rows deleted.
int clearMeterDetailsBefore(Tdbhouse& db, int year);

}  // namespace lk::maintenance

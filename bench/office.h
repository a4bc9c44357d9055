#pragma once
// Fills a database with a working office for the benchmark.
#include "db/tdbhouse.h"
#include <QDate>
#include <QString>

namespace lkbench {

struct OfficeSize {
    int rooms = 3000;
    int areas = 10;
    int tenants = 5000;
    int years = 5;
    qint64 lines = 0;  // paid charge lines wanted; 0: years decide
};

struct Fill {
    int letRooms = 0, reservedRooms = 0, dueRooms = 0, months = 0, debts = 0;
    qint64 paidLines = 0, settledPending = 0, openPending = 0, receipts = 0, bookRows = 0, historyRows = 0;
};

// Area codes stay distinct past the alphabet: A..Z, then A2..Z2, ...
QString areaCode(int a);
QString tenantName(int i);
// The n-th building (from 1) of the last area, named unlike the others'.
QString lateBuilding(int n);

// Fills the open, freshly created database in one transaction.
Fill fillOffice(lk::Tdbhouse& db, const OfficeSize& o, const QDate& today);

// Leaves the filled file as the first version of the program did; the
// program's next open converts and upgrades it.
void makeVersion1(const QString& file, const QByteArray& key);

}  // namespace lkbench

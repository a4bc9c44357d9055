#pragma once
// Looking back at charges: receipts (zf_fjsfhzb), paid lines (zf_fjsfmxb)
// and unpaid lines (zf_fjsfmxlsb with sfsf "否"), with their totals and the
// printed lists of the query windows.
#include "db/pagedquery.h"
#include "db/tdbhouse.h"
#include "db/resultrows.h"
#include "finance/listreport.h"
#include "base/words.h"
#include <QString>
#include <memory>
#include <optional>

namespace lk::finance {

// "所有" in a building box adds no condition.

// Rows of a query and the sum of their received amounts (ssje) in cents.
struct ListResult {
    std::shared_ptr<const ResultSet> rows;
    qint64 totalCents = 0;
    QString totalText() const { return centsText(totalCents); }
};

// A date field's text: empty is no condition; anything else must be a date.
// Throws AppError naming the text when it is not one.
std::optional<QDate> dateFilter(const QString& text);

// Filter lists of the windows.
QStringList areaNames(Tdbhouse& db);        // lookup list "所属区域", in entry order
QStringList buildingNames(Tdbhouse& db);    // "所有" and the distinct buildings by name
QStringList chargeItemNames(Tdbhouse& db);  // every zf_sfxmb name, in entry order
QStringList roomNumbers(Tdbhouse& db);      // every room number, in entry order

// ---- receipts

enum class SummaryOrder { Location, FeeMonth, Tenant };  // rb1, rb2, rb3

struct ChargeSummaryFilter {
    QString room;      // start of the room number or name
    QString tenant;    // whole name
    QString from, to;  // charge dates as typed; the end date counts whole
    QString area;
    QString building = words::kAll;
    SummaryOrder order = SummaryOrder::Location;
};
// The receipts of a filter as a grid reads them a page at a time; the
// totals row has lk_rows and ssje (the received amounts in cents).
PagedList chargeSummaryList(const ChargeSummaryFilter& f);
// Every receipt of a filter at once.
// The lines of one receipt (serial and room); empty for an empty serial.
std::shared_ptr<const ResultSet> receiptLines(Tdbhouse& db, const QString& zdlsh, const QString& fjbh);

// ---- paid lines

// What the detail list shows and deletes by: a month's lines of a large
// office are many, so only these columns are read.
inline const QString kDetailColumns = QStringLiteral(
    "iid, zdlsh, sgdh, fjbh, ssqy, zmc, dymc, fjmc, fjlx, fymc, fkxm, dj, sl, ssje, sfrq, bzsm, czy, sjhm");

enum class DetailOrder { Location, Tenant };  // rb1, rb3

struct ChargeDetailFilter {
    QString room, tenant, from, to, item, area;
    QString building = words::kAll;
    DetailOrder order = DetailOrder::Location;
};
// As the receipts, for a grid.
PagedList chargeDetailList(const ChargeDetailFilter& f);

// ---- unpaid lines

// Water and electricity by fee year and month ("0" or empty: any).
struct UtilityArrearsFilter {
    QString room;  // start of the room number
    QString year, month;
    bool power = true;  // "电费", else "水费"
    QString area;
    QString building = words::kAll;
    QString remark;  // part of bzsm
};
// Throws AppError for a year or month that is not a whole number.
ListResult utilityArrears(Tdbhouse& db, const UtilityArrearsFilter& f);

// Every other kind by entry date.
struct OtherArrearsFilter {
    QString room, from, to, area;
    QString building = words::kAll;
    QString remark;
};
ListResult otherArrears(Tdbhouse& db, const OtherArrearsFilter& f);

// The super operator deletes an unpaid line: when it carries a serial, every
// unpaid line of that room with that serial goes with it (the whole slip);
// a line without a serial (older databases hold many) goes alone. Throws
// AppError for any other operator. lines is 0 when the line is no longer
// unpaid.
struct ArrearsDeletion {
    int lines = 0;
    bool wholeSlip = false;
};
ArrearsDeletion deleteArrears(Tdbhouse& db, qint64 iid);

// ---- printed lists
ListReport chargeSummaryReport();  // "收费汇总报表"
ListReport chargeDetailReport();   // "收费明细报表"

}  // namespace lk::finance

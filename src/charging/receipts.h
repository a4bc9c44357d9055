#pragma once
// Receipts and payment notices: page keys, the print tables tb_khb/tb_mxb,
// the scratch table zf_fjsfmxlsb2, the fixed receipt form and the templates.
#include "db/tdbhouse.h"
#include "db/resultrows.h"
#include "charging/chargelines.h"
#include "charging/report/reportengine.h"
#include "charging/settlement.h"
#include "charging/tformdjdy.h"
#include <QDateTime>
#include <QString>
#include <QVector>
#include <optional>

class QWidget;

namespace lk {
struct AppContext;
class TGlobal;
}  // namespace lk

namespace lk::charging {

inline constexpr int kLinesPerPage = 6;

// Page key of the n-th printed line (1-based): "1_1" for lines 1 to 6, "2_2"
// for 7 to 12, ...
QString pageKey(int lineNumber);
// Writes the page keys on rows of zf_fjsfmxlsb or zf_fjsfmxlsb2, numbered in
// the order given.
void writePageKeys(Tdbhouse& db, const QString& table, const QVector<qint64>& iids);

// Received amount in capitals: "负" in front of a negative amount.
QString amountCapitals(double amount);

// Values shared by every tb_khb row of one printout (zdjh aside).
struct PrintHeader {
    QString fjbh, fjmc, fkxm, lxdh, ysje, zkje, ssje, sgdh, gsdz, czy, zdlsh, dysj, jedx, bz1, bz2, gsmc, ksrq, dqrq,
        bzsm;
};
// Empties and fills the print tables in one transaction: one tb_mxb row per
// line (with the line's page key) and one tb_khb row per distinct key, in
// numeric order of the keys. A non-empty serial replaces the lines' own.
void fillPrintTables(Tdbhouse& db, const PrintHeader& header, const std::shared_ptr<const ResultSet>& lines,
                     const QString& serial = QString());
// The print tables as the report engine takes them.
ReportData readPrintTables(Tdbhouse& db);

enum class PrintMode { Preview, Dialog, Direct };

// A receipt of the settlement dialog: its values and the pending-table lines
// it covers (the ticked lines before confirming, the settled ones after).
struct ReceiptJob {
    QString fjbh;
    QString dueText, discountText, receivedText, remark;
    double received = 0;
    QDateTime chargeDate;
    QString zdlsh;             // the receipt's serial; empty before it exists
    QVector<qint64> lineIids;  // in entry order
    Record room;               // the room row as it was at settlement (read now when invalid)
};
// The job for a settlement's amounts as typed; the caller adds the serial,
// the lines and the room.
ReceiptJob receiptJobFor(const QString& fjbh, const SettlementValues& v);

// The receipt style of the settings (strdysd), decided here only: "0" is the
// fixed form, sent straight to the printer after a settlement; anything else
// the receipt template, through the print dialog.
struct ReceiptStyle {
    bool fixedForm = true;
    PrintMode afterSettlement = PrintMode::Direct;
};
ReceiptStyle receiptStyle(const TGlobal& settings);

// Gives the lines their page keys and prints them on the fixed form or
// through the receipt template, as the receipt style says. Throws AppError (nothing printed) for
// a missing or unreadable template or a failed print.
void printReceipt(AppContext& ctx, QWidget* parent, const ReceiptJob& job, PrintMode mode);

// The ticked pending lines of the room, in entry order.
QVector<qint64> tickedLines(Tdbhouse& db, const QString& fjbh);

// Reprint of a paid receipt (serial and room) with the amounts of its
// summary row. The scratch table is empty again afterwards, also on error.
void reprintReceipt(AppContext& ctx, QWidget* parent, const QString& zdlsh, const QString& fjbh);

// Payment notice of the room's ticked pending lines (always the notice
// template). Refuses when nothing is ticked; a room without pending lines
// does nothing. The scratch table is empty again afterwards, also on error.
std::optional<Refusal> printNotice(AppContext& ctx, QWidget* parent, const QString& fjbh);

// The receipt or notice template file in the program folder.
QString templateFilePath(bool notice);

}  // namespace lk::charging

#pragma once
// Automatic document numbers: prefix + yymmdd + operator id + a five-digit
// sequence one above the highest number already stored with that stem.
// They only read; call them inside the transaction that stores the number.
#include <QDate>
#include <QString>
#include <QStringList>

namespace lk {

class Tdbhouse;

// The highest sequence stored under any of searchedColumns ("table.column")
// plus one. Throws AppError when the five digits are used up or a stored
// number under the stem does not end in digits.
QString NextDocumentNo(Tdbhouse& db, const QString& prefix, const QDate& day, const QStringList& searchedColumns);

QString NextContractNo(Tdbhouse& db, const QDate& day);   // "HT"
QString NextBillNoSF(Tdbhouse& db, const QDate& day);     // "SF", charge serial
QString NextBillNoXZ(Tdbhouse& db, const QDate& day);     // "XZ", check-out serial
QString NextDebtNo(Tdbhouse& db, const QDate& day);       // "QK"
QString NextRepaymentNo(Tdbhouse& db, const QDate& day);  // "HK"

}  // namespace lk

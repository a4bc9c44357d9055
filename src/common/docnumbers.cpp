#include "common/docnumbers.h"
#include "db/tdbhouse.h"
#include "db/query.h"
#include "base/errors.h"
#include "base/text.h"
#include <algorithm>

namespace lk {

namespace {

constexpr int kSequenceDigits = 5;
constexpr int kMaxSequence = 99999;

// Table and column names come from this file only, never from input; checked
// anyway since they are the one part of the statement that is not bound.
bool isIdentifier(QStringView s)
{
    if (s.isEmpty() || (s.front() >= QLatin1Char('0') && s.front() <= QLatin1Char('9')))
        return false;
    return std::all_of(s.begin(), s.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
               || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
    });
}

}  // namespace

QString NextDocumentNo(Tdbhouse& db, const QString& prefix, const QDate& day, const QStringList& searchedColumns)
{
    if (!day.isValid())
        throw AppError(QStringLiteral("生成单据编号失败：日期无效。"));
    // yymmdd of a four-digit year, written without the locale's formatter
    const QString ymd = day.year() >= 1000 && day.year() <= 9999
                            ? fmtDate(day).remove(QLatin1Char('-')).mid(2)
                            : day.toString(QStringLiteral("yyMMdd"));
    const QString stem = prefix + ymd + db.currentOperatorId;

    // Text maximum over every place a number of this kind may still live.
    QString highest;
    const QString hi = stem + QChar(0xFFFF);
    for (const QString& tc : searchedColumns) {
        const qsizetype dot = tc.indexOf(QLatin1Char('.'));
        const QStringView table = QStringView(tc).left(std::max<qsizetype>(dot, 0));
        const QStringView col = QStringView(tc).mid(dot + 1);
        if (dot < 0 || !isIdentifier(table) || !isIdentifier(col))
            throw AppError(QStringLiteral("生成单据编号失败：无效的字段 %1。").arg(tc));
        Query q(db);
        // A range on the stem, not "like", so the column's index is used.
        QString sql = QStringLiteral("select max(");
        sql.append(col).append(QLatin1String(") as expr1000 from ")).append(table);
        sql.append(QLatin1String(" where ")).append(col).append(QLatin1String(" >= :lo and ")).append(col);
        q.add(sql.append(QLatin1String(" < :hi")));
        q.bind(QStringLiteral("lo"), stem);
        q.bind(QStringLiteral("hi"), hi);
        q.open();
        const QString v = q.asString(QStringLiteral("expr1000"));
        // like is case-insensitive; compare the way the stored text sorts
        if (v.compare(highest, Qt::CaseInsensitive) > 0)
            highest = v;
    }

    int next = 1;
    if (!highest.isEmpty()) {
        const QString seq = highest.mid(stem.size(), kSequenceDigits);
        bool ok = seq.size() == kSequenceDigits;
        for (const QChar c : seq)
            ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!ok)
            throw AppError(QStringLiteral("生成单据编号失败：已有编号“%1”的格式不对，无法接着编号。").arg(highest));
        next = seq.toInt() + 1;
    }
    if (next > kMaxSequence)
        throw AppError(QStringLiteral("今天本操作员的“%1”单据编号已经用完（最大%2%3），无法再生成新的编号。")
                           .arg(prefix, stem, QString::number(kMaxSequence)));
    return stem + QStringLiteral("%1").arg(next, kSequenceDigits, 10, QLatin1Char('0'));
}

QString NextContractNo(Tdbhouse& db, const QDate& day)
{
    // A cancelled or ended tenancy clears the room's number, but its
    // history rows and attachments keep it.
    return NextDocumentNo(
        db, QStringLiteral("HT"), day,
        {QStringLiteral("zf_fjb.htbhz"), QStringLiteral("zf_fjczbakb.htbhz"), QStringLiteral("dd_ckwjb.htbhz")});
}

namespace {
// Receipt serials: the receipt summary, and the book, which keeps its rows
// when the receipts are emptied.
const QStringList kReceiptColumns = {QStringLiteral("zf_fjsfhzb.zdlsh"), QStringLiteral("zf_cwb.zdlsh")};
}  // namespace

QString NextBillNoSF(Tdbhouse& db, const QDate& day)
{
    return NextDocumentNo(db, QStringLiteral("SF"), day, kReceiptColumns);
}

QString NextBillNoXZ(Tdbhouse& db, const QDate& day)
{
    return NextDocumentNo(db, QStringLiteral("XZ"), day, kReceiptColumns);
}

QString NextDebtNo(Tdbhouse& db, const QDate& day)
{
    return NextDocumentNo(db, QStringLiteral("QK"), day, {QStringLiteral("x_khqkmxb.zddh")});
}

QString NextRepaymentNo(Tdbhouse& db, const QDate& day)
{
    return NextDocumentNo(db, QStringLiteral("HK"), day, {QStringLiteral("x_hkb.zddh")});
}

}  // namespace lk

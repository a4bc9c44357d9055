#include "common/docnumbers.h"
#include "db/tdbhouse.h"
#include "base/errors.h"
#include <QRegularExpression>

namespace lk {

namespace {

constexpr int kSequenceDigits = 5;
constexpr int kMaxSequence = 99999;

// Table and column names come from this file only, never from input; checked
// anyway since they are the one part of the statement that is not bound.
bool isIdentifier(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

}  // namespace

QString NextDocumentNo(Tdbhouse& db, const QString& prefix, const QDate& day, const QStringList& searchedColumns)
{
    if (!day.isValid())
        throw AppError(QStringLiteral("生成单据编号失败：日期无效。"));
    const QString stem = prefix + day.toString(QStringLiteral("yyMMdd")) + db.currentOperatorId;

    // Text maximum over every place a number of this kind may still live.
    QString highest;
    for (const QString& tc : searchedColumns) {
        const QStringList parts = tc.split(QLatin1Char('.'));
        if (parts.size() != 2 || !isIdentifier(parts[0]) || !isIdentifier(parts[1]))
            throw AppError(QStringLiteral("生成单据编号失败：无效的字段 %1。").arg(tc));
        const QString& table = parts[0];
        const QString& col = parts[1];
        Query q(db);
        // A range on the stem, not "like", so the column's index is used.
        q.add(QStringLiteral("select max(%1) as expr1000 from %2 where %1 >= :lo and %1 < :hi").arg(col, table));
        q.bind(QStringLiteral("lo"), stem);
        q.bind(QStringLiteral("hi"), stem + QChar(0xFFFF));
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

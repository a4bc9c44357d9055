/*
 * Keeps the income and expense book in zf_cwb: lists and totals its entries, saves and deletes
 * them, and supplies the choices for the entry fields. A save checks the input first and returns a
 * refusal with the field at fault; if nothing is refused, insertEntry() writes the row and offers
 * its description for later entries. Expenses are saved as negative amounts, and the balance
 * relies on that by simply adding both sums. List and totals take their date and room conditions
 * from one helper, so that they cover the same rows.
 */
#include "finance/book.h"
#include "base/money.h"
#include "base/errors.h"
#include "base/text.h"
#include "finance/input.h"
#include "base/fieldtext.h"
#include "base/words.h"
#include "db/query.h"
#include "db/transaction.h"

namespace lk::finance {

namespace {

// The date and room conditions that list and totals share.
void addCommonConditions(Query& q, const QDate& from, const QDate& to, const QString& room)
{
    // Each piece begins with "and", so the caller's query must already have a where clause. An
    // invalid date leaves that end of the range open; a valid one is itself included.
    if (from.isValid())
        q.add("and rq >= :rq0").bindDate("rq0", from);
    if (to.isValid())
        q.add("and rq <= :rq1").bindDate("rq1", to);
    if (!fieldtext::cleaned(room).isEmpty())
        q.add("and fjbh like :fjbh").bindContains("fjbh", room);
}

// Sums one kind of entry under the same filters as the list. A null description means no condition
// on sm, as the balance needs; otherwise sm must start with it. The sum is read in whole cents and
// becomes an amount at the end, so no binary fractions add up.
double sumOf(Tdbhouse& db, const QString& kind, const QString* description, const QDate& from, const QDate& to,
             const QString& room)
{
    Query s(db);
    s.add("select lk_cents(je) as expr1001 from zf_cwb where bz = :bz").bind("bz", kind);
    if (description)
        s.add("and sm like :sm").bindStartsWith("sm", *description);
    addCommonConditions(s, from, to, room);
    s.open();
    const qint64 v = s.asInt("expr1001");
    s.close();
    return fromCents(v);
}

// No refusal means that parseDate() reads the text, and the save functions rely on it when they
// dereference a second parseDate() of the same text.
std::optional<EntryRefusal> checkDate(const QString& text)
{
    if (text.trimmed().isEmpty())
        return EntryRefusal{QStringLiteral("日期不能为空！"), EntryField::Date};
    if (!parseDate(text))
        return EntryRefusal{QStringLiteral("日期格式不对！"), EntryField::Date};
    return std::nullopt;
}

// Texts on one line and as long as the book's grid and lists show them.
std::optional<EntryRefusal> badText(const EntryInput& in)
{
    using namespace fieldtext;
    if (const auto r = firstRefusal({{u"说明", in.description, kNote},
                                     {u"房屋编号", in.room, kName},
                                     {u"房屋名称", in.roomName, kName},
                                     {u"业主姓名", in.owner, kName},
                                     {u"业主电话", in.ownerPhone, kName},
                                     {u"其它说明", in.note, kNote}}))
        return EntryRefusal{r->message, EntryField::None};
    return std::nullopt;
}

void addDescriptionIfNew(Tdbhouse& db, const QString& kind, const QString& text)
{
    addIfNew(db, "zf_cwsmb", {{"bz", kind}, {"sm", text}});
}

// Expects input that the save functions have checked. The entry and its description share one
// transaction: if either write fails, commit() is not reached and the guard takes both back.
void insertEntry(Tdbhouse& db, const QString& kind, const EntryInput& in, double amount, const QDate& day)
{
    Transaction t(db);
    Query q(db);
    // An expense also stores the owner's name and phone. The column list, the values and the binds
    // below all follow this flag and must change together; for income the owner fields of the
    // input are not stored.
    const bool expense = kind == words::kExpense;
    q.add(expense ? "insert into zf_cwb (bz, sm, rq, je, czy, zdlsh, fjbh, fjmc, bzsm, yzxm, yzdh)"
                  : "insert into zf_cwb (bz, sm, rq, je, czy, zdlsh, fjbh, fjmc, bzsm)");
    q.add(expense ? "values (:bz, :sm, :rq, :je, :czy, '', :fjbh, :fjmc, :bzsm, :yzxm, :yzdh)"
                  : "values (:bz, :sm, :rq, :je, :czy, '', :fjbh, :fjmc, :bzsm)");
    q.bind("bz", kind).bind("sm", in.description).bindDate("rq", day).bindFloat("je", amount);
    q.bind("czy", db.currentOperatorCode).bind("fjbh", in.room).bind("fjmc", in.roomName).bind("bzsm", in.note);
    if (expense)
        q.bind("yzxm", in.owner).bind("yzdh", in.ownerPhone);
    q.exec();
    addDescriptionIfNew(db, kind, in.description);
    t.commit();
}

}  // namespace

BookResult queryBook(Tdbhouse& db, const BookFilter& f)
{
    const QDate from = optionalDate(f.from);
    const QDate to = optionalDate(f.to);
    BookResult r;
    Query q(db);
    if (f.kind == BookKind::All) {
        // The condition 1<>0 holds for each row; it gives the shared conditions a where to follow.
        q.add("select * from zf_cwb where 1<>0");
        addCommonConditions(q, from, to, f.room);
        q.add("order by iid");
        q.open();
        r.rows = q.result();
        r.totalLabel = QStringLiteral("结余(利润)");
        // Added as cents, with expenses already negative: income 100.00 and expenses -30.50 give
        // 10000 - 3050 = 6950, a balance of 69.50. The filter's description and order play no part
        // in this branch.
        r.total = fromCents(amountCents(sumOf(db, words::kIncome, nullptr, from, to, f.room))
                            + amountCents(sumOf(db, words::kExpense, nullptr, from, to, f.room)));
        return r;
    }
    const QString kind = f.kind == BookKind::Income ? words::kIncome : words::kExpense;
    q.add("select * from zf_cwb where sm like :sm and bz = :bz");
    q.bindStartsWith("sm", f.description).bind("bz", kind);
    addCommonConditions(q, from, to, f.room);
    switch (f.order) {
    case BookOrder::Entry:
        q.add("order by iid");
        break;
    case BookOrder::Room:
        q.add("order by fjbh, iid");
        break;
    case BookOrder::Date:
        q.add("order by rq, iid");
        break;
    }
    q.open();
    r.rows = q.result();
    r.totalLabel = f.kind == BookKind::Income ? QStringLiteral("收入合计") : QStringLiteral("支出合计");
    // The description goes along, so the total covers the rows listed above and not the whole
    // kind.
    r.total = sumOf(db, kind, &f.description, from, to, f.room);
    return r;
}

QStringList descriptions(Tdbhouse& db, const QString& kind)
{
    Query q(db, "select sm from zf_cwsmb where bz = :bz order by iid");
    q.bind("bz", kind).open();
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << q.asString("sm");
    return out;
}

// Takes the text off the list of choices; entries in zf_cwb that use it keep their own copy.
void removeDescription(Tdbhouse& db, const QString& kind, const QString& text)
{
    if (text.isEmpty())
        return;
    Query(db, "delete from zf_cwsmb where bz = :bz and sm = :sm").bind("bz", kind).bind("sm", text).exec();
}

QStringList ownerNames(Tdbhouse& db)
{
    Query q(db, "select yzxm from zf_yzb order by yzxm collate PINYIN, iid");
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << q.asString("yzxm");
    return out;
}

// Names need not be unique: among owners of the same name the one with the lowest iid answers. No
// match gives an empty text.
QString ownerPhone(Tdbhouse& db, const QString& name)
{
    if (name.isEmpty())
        return {};
    Query q(db, "select dh from zf_yzb where yzxm = :yzxm order by iid");
    q.bind("yzxm", name).open();
    return q.isEmpty() ? QString() : q.asString("dh");
}

std::shared_ptr<const ResultSet> allRooms(Tdbhouse& db)
{
    Query q(db, "select * from zf_fjb order by iid");
    q.open();
    return q.result();
}

// The checks run in a fixed order and the first failure is returned, before anything is written.
// Unlike saveExpense(), no sign is asked of the amount here.
std::optional<EntryRefusal> saveIncome(Tdbhouse& db, const EntryInput& in)
{
    if (in.amount.trimmed().isEmpty())
        return EntryRefusal{QStringLiteral("金额不能为空！"), EntryField::Amount};
    if (auto r = checkDate(in.date))
        return r;
    const auto amount = readAmount(in.amount);
    if (!amount)
        return EntryRefusal{amountError(in.amount), EntryField::Amount};
    if (auto r = badText(in))
        return r;
    insertEntry(db, words::kIncome, in, *amount, *parseDate(in.date));
    return std::nullopt;
}

std::optional<EntryRefusal> saveExpense(Tdbhouse& db, const EntryInput& in)
{
    if (in.amount.trimmed().isEmpty())
        return EntryRefusal{QStringLiteral("金额不能为空！"), EntryField::Amount};
    const auto amount = readAmount(in.amount);
    if (!amount)
        return EntryRefusal{amountError(in.amount), EntryField::Amount};
    // Checked after rounding, so -0.001 (stored as 0) is refused too.
    if (*amount >= 0)
        return EntryRefusal{QStringLiteral("支出金额应小于0"), EntryField::Amount};
    if (auto r = checkDate(in.date))
        return r;
    if (auto r = badText(in))
        return r;
    // Both optionals hold a value here, since the checks above have returned otherwise.
    insertEntry(db, words::kExpense, in, *amount, *parseDate(in.date));
    return std::nullopt;
}

// The description stays in zf_cwsmb and is still offered.
void deleteEntry(Tdbhouse& db, qint64 iid)
{
    Query(db, "delete from zf_cwb where iid = :iid").bindInt("iid", iid).exec();
}

}  // namespace lk::finance

/*
 * Maintains the charge items and their unit prices in zf_sfxmb. saveItem goes by name and adds or
 * reprices, while setPrice changes a single row by its iid; both read the typed price through
 * price(), which throws AppError. An empty field or an unsuitable name comes back from saveItem as
 * a Refusal instead, with the field to correct.
 */
#include "register/chargeitems.h"
#include "base/money.h"
#include "base/text.h"
#include "base/words.h"
#include "base/fieldtext.h"
#include "base/errors.h"
#include "db/transaction.h"

namespace lk::chargeitems {

namespace {

double price(const QString& text)
{
    const auto v = parseNumber(text);
    if (!v)
        throw AppError(QStringLiteral("单价不是有效的数字：%1").arg(text));
    if (!moneyInRange(*v))
        throw AppError(tooLargeMessage(QStringLiteral("单价")));
    return *v;
}

}  // namespace

bool isBuiltIn(const QString& name)
{
    // Water and electricity items are recognised by their first two characters, so any ending is
    // covered; the property fee and the rent must match as a whole.
    const QString head = name.left(2);
    return name == words::kPropertyFee || name == words::kRent || head == words::kPower || head == words::kWater;
}

void buildListQuery(Query& q)
{
    q.clear();
    q.add("select * from zf_sfxmb order by iid");
}

std::optional<Refusal> saveItem(Tdbhouse& db, const QString& typedName, const QString& priceText)
{
    // Items are matched by exact name elsewhere: keep blanks off the ends.
    const QString typed = typedName.trimmed();
    // The name is checked completely before the price, so its refusal comes back before price()
    // can throw.
    if (typed.isEmpty())
        return Refusal{QStringLiteral("收费项目名称不能为空！"), ItemField::Name};
    if (const auto m = fieldtext::refusal(QStringLiteral("收费项目名称"), typed, fieldtext::kName))
        return Refusal{*m, ItemField::Name};
    if (priceText.trimmed().isEmpty())
        return Refusal{QStringLiteral("单价不能为空！"), ItemField::Price};
    const double dj = price(priceText);

    // Looked up as it will be stored: a name typed with an invisible
    // character is the item already there.
    const QString name = fieldtext::cleaned(typed);
    Transaction t(db);
    Query q(db);
    q.add("select count(*) as expr1000 from zf_sfxmb where sfmc = :sfmc").bind("sfmc", name).open();
    // An existing item only gets the new dj and keeps its sflx; a new one takes its name as sflx
    // too.
    if (q.asInt("expr1000") > 0)
        Query(db, "update zf_sfxmb set dj = :dj where sfmc = :sfmc").bindFloat("dj", dj).bind("sfmc", name).exec();
    else
        Query(db, "insert into zf_sfxmb (sfmc, sflx, dj) values (:sfmc, :sflx, :dj)")
            .bind("sfmc", name)
            .bind("sflx", name)
            .bindFloat("dj", dj)
            .exec();
    t.commit();
    return std::nullopt;
}

std::optional<QString> deleteRefusal(const QString& name)
{
    if (isBuiltIn(name))
        return QStringLiteral("系统默认收费项目，不能删除！");
    return std::nullopt;
}

void deleteItem(Tdbhouse& db, const QString& name)
{
    // Tested again here, so that a caller who did not ask deleteRefusal gets an exception and the
    // built-in item stays.
    if (isBuiltIn(name))
        throw AppError(QStringLiteral("系统默认收费项目，不能删除！"));
    Query(db, "delete from zf_sfxmb where sfmc = :sfmc").bind("sfmc", name).exec();
}

void setPrice(Tdbhouse& db, qint64 iid, const QString& text)
{
    // A blank price counts as 0 here, whereas saveItem refuses it.
    const double dj = text.trimmed().isEmpty() ? 0.0 : price(text);
    Query(db, "update zf_sfxmb set dj = :dj where iid = :iid").bindFloat("dj", dj).bindInt("iid", iid).exec();
}

}  // namespace lk::chargeitems

#pragma once
// Charge items and their unit prices.
#include "db/tdbhouse.h"
#include "db/query.h"
#include <QString>
#include <optional>

namespace lk::chargeitems {

// Items the program relies on, which cannot be deleted: the property fee,
// the rent, and every water or electricity item ("电费1", "水费3", ...).
bool isBuiltIn(const QString& name);

void buildListQuery(Query& q);  // every item in order of entry

// The item input a refusal points at; the window maps it to its widget.
enum class ItemField { Name, Price };

struct Refusal {
    QString message;
    ItemField field = ItemField::Name;
};

// Sets the price of every item of that name, or adds the item. Refuses an
// empty name or price and a name with a line break or longer than 50
// characters; throws AppError when the price is not a number.
std::optional<Refusal> saveItem(Tdbhouse& db, const QString& name, const QString& price);

// Deletes every item of that name; the refusal for a built-in item.
std::optional<QString> deleteRefusal(const QString& name);
void deleteItem(Tdbhouse& db, const QString& name);

// Sets the price of one item; an empty text is 0. Throws AppError when the
// text is not a number.
void setPrice(Tdbhouse& db, qint64 iid, const QString& price);

}  // namespace lk::chargeitems

#pragma once
// Owners of the let property.
#include "db/tdbhouse.h"
#include "db/query.h"
#include <QString>
#include <optional>

namespace lk::owners {

struct OwnerInput {
    QString yzxm, dh, dz, bzsm;
};

// Address and note hold at most this many characters.
constexpr int kMaxText = 252;

// The message for the first text holding a line break or control character,
// or more than its field shows; nothing when the owner may be saved.
std::optional<QString> badText(const OwnerInput& in);

void buildListQuery(Query& q);  // every owner in order of entry

// Updates telephone, address and note of every owner of that name, or adds
// the owner when there is none. Returns true when an owner was added. Both
// saves throw AppError with badText's message.
bool saveOwner(Tdbhouse& db, const OwnerInput& in);
// Changes all four fields of one owner.
void updateOwner(Tdbhouse& db, qint64 iid, const OwnerInput& in);
void deleteOwner(Tdbhouse& db, qint64 iid);

}  // namespace lk::owners

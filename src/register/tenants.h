#pragma once
// Tenants of the register: list and search statements, saving, deletion.
#include "db/tdbhouse.h"
#include "base/words.h"
#include "base/fieldtext.h"
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace lk::tenants {

// Proposals of the tenant dialogs (free typing is allowed).
QStringList nations();
QStringList documentKinds();
QStringList sexes();

// The whole register in order of entry.
void buildListQuery(Query& q);
// Name, mobile or phone starting with the text; movedIn "是"/"否" or empty for both.
void buildSearchQuery(Query& q, const QString& text, const QString& movedIn);
// The tenant picker's search: name or pinyin initials starting with the text.
void buildPickerSearch(Query& q, const QString& text);
// Every tenant by name (what the picker lists after a new tenant was entered).
void buildPickerList(Query& q);

// The dialogs' fields as typed; values are stored unchanged.
struct TenantInput {
    QString fkxm, mz, zjlx, zjhm, xb, fkhj, dhhm, sjhm, zy, zzdw, bzsm;
    QString sfrz = words::kNo;  // edit dialog only
};

// The first field (in the dialogs' order: name, nation, document, document
// number, sex, domicile, phone, mobile, occupation, employer, note) holding a
// line break or control character, or more than it can show. An edited
// tenant passes its stored row: a field left as stored is not refused.
std::optional<fieldtext::Refused> badText(const TenantInput& in, const Record& stored = Record());

// Inserts a new tenant (not moved in, registered today, initials of the name).
// Returns its iid. Throws AppError with badText's message.
qint64 insertTenant(Tdbhouse& db, const TenantInput& in, const QDate& today, const QString& picpath);
// Saves an edited tenant; the initials follow the name. Throws AppError when
// the moved-in flag is neither "是" nor "否" or a text is refused.
void updateTenant(Tdbhouse& db, qint64 iid, const TenantInput& in);

// The refusal for deleting this tenant (as stored now, not as listed), or
// nothing when it may be deleted.
std::optional<QString> deleteRefusal(Tdbhouse& db, qint64 iid);
void deleteTenant(Tdbhouse& db, qint64 iid);

// The picture file named by picpath when it exists, else empty.
QString existingPicture(const QString& picpath);

}  // namespace lk::tenants

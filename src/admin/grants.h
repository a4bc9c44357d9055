#pragma once
// Granting and revoking operators' rights (rows of yhqxb naming the main
// menu's grantable menus of fcd and their commands of scd).
#include "db/tdbhouse.h"
#include "db/resultrows.h"
#include <QString>
#include <QStringList>

namespace lk::grants {

extern const QString kNoCode;        // "代号不能为空！"
extern const QString kSuperRefused;  // "超级用户不能修改"

// Operator codes in table order.
QStringList operatorCodes(Tdbhouse& db);
// The name of the operator with exactly this code ("" when none).
QString operatorName(Tdbhouse& db, const QString& code);

std::shared_ptr<const ResultSet> menus(Tdbhouse& db);                            // fcd
std::shared_ptr<const ResultSet> commandsOf(Tdbhouse& db, const QString& menu);  // scd of one menu
std::shared_ptr<const ResultSet> rightsOf(Tdbhouse& db, const QString& code);    // yhqxb of one operator

struct Right {
    QString name;  // component name
    QString caption;
};

// Each returns "" when done, else the refusal text; nothing is written then.
// The menu, then each of its commands in scd order; all or none.
QString grantMenu(Tdbhouse& db, const QString& code, const Right& menu);
// The menu, then the one command; all or none.
QString grantCommand(Tdbhouse& db, const QString& code, const Right& menu, const Right& command);
// One rights row (by iid) of the operator.
QString revoke(Tdbhouse& db, const QString& code, qint64 rightIid);
QString revokeAll(Tdbhouse& db, const QString& code);
// Replaces the operator's rows by one per fcd row and one per scd row.
QString grantAll(Tdbhouse& db, const QString& code);

}  // namespace lk::grants

#pragma once
// Operators of the program (table userk) and their passwords.
#include <QString>
#include <functional>
#include <optional>

namespace lk {
class Tdbhouse;
}

namespace lk::operators {

// The field a refused save points at; the window maps it to its widget.
enum class Field { Code, Name, Id, Password };

struct Refusal {
    QString message;
    Field field;
};

struct OperatorInput {
    QString code;    // dm
    QString name;    // loginuser
    QString userId;  // userid, three characters
};

// The widths of the operator table's code and name columns, which the
// grids and the status bar are laid out for.
constexpr int kCodeMaxLength = 7;
constexpr int kNameMaxLength = 10;

// Passwords stay digit-only, 1 to 7 digits.
bool isValidPassword(const QString& text);
extern const QString kPasswordRule;  // "密码只能为数字，且最大长度为7"
extern const QString kIdTaken;       // "用户ID不能重复！"

// The checks of "保存" in their order: each field present, on one line and
// within its column's width; the id three characters. isNew adds the
// unique-id check.
std::optional<Refusal> validate(Tdbhouse& db, const OperatorInput& in, bool isNew);

// Adds an operator with the given password; an empty one becomes the initial
// operator password. Returns the refusal instead of writing when a check
// fails or the code is taken ("用户重复，请重新输入!").
std::optional<Refusal> addOperator(Tdbhouse& db, const OperatorInput& in, const QString& password,
                                   const QString& initialPassword);
// Changes code, name and id of operator iid; the password is never touched.
// The super operator cannot be edited, and no operator takes another's id.
std::optional<Refusal> updateOperator(Tdbhouse& db, qint64 iid, const OperatorInput& in);

// Deletes operator iid with its rights rows in one transaction, after the
// operator count checks and the question confirm() (false: nothing happens).
// Returns the refusal text, or "" otherwise.
QString deleteOperator(Tdbhouse& db, qint64 iid, const std::function<bool()>& confirm);

enum class ChangeResult { Changed, WrongOldPassword, InvalidNewPassword };
// Sets a new password when the old one matches the stored hash of code.
ChangeResult changePassword(Tdbhouse& db, const QString& code, const QString& oldPassword, const QString& newPassword);

}  // namespace lk::operators

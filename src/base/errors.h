#pragma once
#include <QString>
#include <functional>
#include <stdexcept>

namespace lk {

class Prompter;

// The one error type of the program: database failures, refused saves,
// unreadable files. Handlers let it reach their edge, where guarded() shows it.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    // `cause`: the same failure in words that say nothing of what was or
    // was not done, for a message that says that itself.
    AppError(const QString& message, const QString& cause) : AppError(message) { m_cause = cause; }
    const QString& message() const { return m_message; }
    const QString& cause() const { return m_cause.isNull() ? m_message : m_cause; }

private:
    QString m_message;
    QString m_cause;
};
using DbError = AppError;

// The cause of a failed system call (an errno value) in words a clerk
// understands: "没有权限", "文件系统是只读的", "磁盘已满", ...
QString systemCause(int errnum);

// Runs a handler body; any error is shown in the standard error box and
// swallowed, so no exception crosses the event loop. Returns false on error.
bool guarded(Prompter* prompter, const std::function<void()>& body);
// The same with a sentence put in front of the error saying what did not
// happen because of it ("“出租收费管理”没有打开："), which the error then
// follows with its cause alone, and one put after it (what the clerk can
// do now), when given.
bool guarded(Prompter* prompter, const QString& lead, const std::function<void()>& body,
             const QString& tail = QString());
// The words guarded() shows for an error: `lead`, the error (its cause alone
// after a lead), then `tail`.
QString failureText(const std::exception& e, const QString& lead = QString(), const QString& tail = QString());

// Called by the data layer for every change that stood: a transaction
// committed, or a statement written outside one, with rows changed. A
// handler that fails after one has been saved says that it was done in
// part, never that it was not done (which would have it entered twice).
void noteSaved();

}  // namespace lk

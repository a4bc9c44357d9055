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
    const QString& message() const { return m_message; }

private:
    QString m_message;
};
using DbError = AppError;

// The cause of a failed system call (an errno value) in words a clerk
// understands: "没有权限", "文件系统是只读的", "磁盘已满", ...
QString systemCause(int errnum);

// Runs a handler body; any error is shown in the standard error box and
// swallowed, so no exception crosses the event loop. Returns false on error.
bool guarded(Prompter* prompter, const std::function<void()>& body);
// The same with a sentence put in front of the error, such as which window
// did not open because of it.
bool guarded(Prompter* prompter, const QString& lead, const std::function<void()>& body);

}  // namespace lk

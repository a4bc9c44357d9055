#include "base/errors.h"
#include "base/services.h"
#include <QDebug>

namespace lk {

bool guarded(Prompter* prompter, const std::function<void()>& body)
{
    QString text;
    try {
        body();
        return true;
    } catch (const AppError& e) {
        text = e.message();
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("未知错误");
    }
    if (prompter)
        prompter->error(text);
    else
        qWarning().noquote() << text;
    return false;
}

}  // namespace lk

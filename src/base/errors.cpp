#include "base/errors.h"
#include "base/services.h"
#include <QDebug>
#include <cerrno>
#include <cstring>

namespace lk {

QString systemCause(int errnum)
{
    switch (errnum) {
    case EACCES:
    case EPERM:
        return QStringLiteral("没有权限");
    case EROFS:
        return QStringLiteral("文件系统是只读的");
    case EISDIR:
        return QStringLiteral("同名的是一个文件夹");
    case ENOTDIR:
        return QStringLiteral("路径中有同名的文件");
    case ENOENT:
        return QStringLiteral("文件夹不存在");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘已满");
    case ENOLCK:
    case ENOSYS:
    case EOPNOTSUPP:
        return QStringLiteral("文件系统不支持文件锁");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    default:
        return QString::fromLocal8Bit(std::strerror(errnum));
    }
}

bool guarded(Prompter* prompter, const std::function<void()>& body)
{
    return guarded(prompter, QString(), body);
}

bool guarded(Prompter* prompter, const QString& lead, const std::function<void()>& body)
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
    text.prepend(lead);
    if (prompter)
        prompter->error(text);
    else
        qWarning().noquote() << text;
    return false;
}

}  // namespace lk

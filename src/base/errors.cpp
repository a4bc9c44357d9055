#include "base/errors.h"
#include "base/services.h"
#include <QDebug>
#include <atomic>
#include <cerrno>

namespace lk {

QString systemCause(int errnum)
{
    // Never strerror(): it speaks the process locale, English under "C".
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
    case EFBIG:
        return QStringLiteral("文件超过了允许的大小");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case ENOLCK:
    case ENOSYS:
    case EOPNOTSUPP:
        return QStringLiteral("文件系统不支持文件锁");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("文件正被使用");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件过多");
    case ENOMEM:
        return QStringLiteral("内存不足");
    case ELOOP:
        return QStringLiteral("路径中的链接太多");
    case EEXIST:
        return QStringLiteral("文件已经存在");
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN:
    case ETIMEDOUT:
        return QStringLiteral("网络上的文件夹无法访问");
    default:
        return QStringLiteral("系统错误（错误号%1）").arg(errnum);
    }
}

namespace {

// The open's upgrade commits on a worker; the count only grows.
std::atomic<unsigned long long> savesSoFar{0};

QString failureText(const std::exception& e, const QString& lead, const QString& tail, bool savedMeanwhile)
{
    QString text;
    if (const auto* app = dynamic_cast<const AppError*>(&e)) {
        // A message that says the step was not done, after an earlier step
        // of the same handler was saved. Which of the two was the clerk's
        // own save is not known here: neither "not done" (entered twice)
        // nor "saved" (a payment lost) would be true, so have it looked at.
        if (lead.isEmpty() && savedMeanwhile && app->cause() != app->message())
            return QStringLiteral("刚才的操作只完成了一部分，已经保存的仍然有效，请先查看再决定是否重做。没有完成的原因：")
                + app->cause() + tail;
        text = lead.isEmpty() ? app->message() : app->cause();
    } else {
        text = QString::fromUtf8(e.what());
    }
    return lead + text + tail;
}

}  // namespace

void noteSaved()
{
    ++savesSoFar;
}

QString failureText(const std::exception& e, const QString& lead, const QString& tail)
{
    return failureText(e, lead, tail, false);
}

bool guarded(Prompter* prompter, const std::function<void()>& body)
{
    return guarded(prompter, QString(), body);
}

bool guarded(Prompter* prompter, const QString& lead, const std::function<void()>& body, const QString& tail)
{
    QString text;
    const unsigned long long savesBefore = savesSoFar;
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        text = failureText(e, lead, tail, savesSoFar != savesBefore);
    } catch (...) {
        text = lead + QStringLiteral("未知错误") + tail;
    }
    if (prompter)
        prompter->error(text);
    else
        qWarning().noquote() << text;
    return false;
}

}  // namespace lk

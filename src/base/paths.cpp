#include "base/paths.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace lk {

namespace {
QString& folder()
{
    static QString f;
    return f;
}
}  // namespace

void setProgramFolder(const QString& dir)
{
    folder() = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
}

QString programFolder()
{
    if (folder().isEmpty())
        setProgramFolder(QCoreApplication::applicationDirPath());
    return folder();
}

QString programPath(const QString& rel)
{
    return programFolder() + QLatin1Char('/') + rel;
}

QString databaseFile()
{
    return programPath(QStringLiteral("dat/qmtdemo.db"));
}
QString databaseKeyFile()
{
    return programPath(QStringLiteral("lodgekeel.key"));
}
QString settingsFile()
{
    return programPath(QStringLiteral("lodgekeel.ini"));
}

QString plainFileName(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    n = n.section(QLatin1Char('/'), -1).trimmed();
    if (n == QLatin1String(".") || n == QLatin1String(".."))
        return QString();
    n.remove(QChar(0));
    return n;
}

}  // namespace lk

/*
 * Lists the files compiled in under one resource root and copies into a program folder those it
 * lacks. One relative path names both the resource and its place on disk; a file that cannot be
 * written is skipped and the rest go on.
 */
#include "base/shippedfiles.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace lk {

namespace {
const QString kRoot = QStringLiteral(":/shipped");
}

QStringList shippedFiles()
{
    QStringList out;
    QDirIterator it(kRoot, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next().mid(kRoot.size() + 1);
    out.sort();
    return out;
}

QStringList installShippedFiles(const QString& programFolder)
{
    QStringList written;
    const QDir home(programFolder);
    for (const QString& rel : shippedFiles()) {
        const QString target = home.filePath(rel);
        // exists() follows links, so the second test is what keeps a link whose target is gone.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        QFile in(kRoot + QLatin1Char('/') + rel);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !in.open(QIODevice::ReadOnly))
            continue;
        QSaveFile out(target);
        if (out.open(QIODevice::WriteOnly) && out.write(in.readAll()) >= 0 && out.commit())
            written << rel;
    }
    return written;
}

}  // namespace lk

#pragma once
// The files the program ships (room pictures, receipt and notice templates,
// the manual) are compiled in, so that a fresh or moved program folder is
// complete; the build compiles resources/shipped.qrc into the rules library.
#include <QString>
#include <QStringList>

namespace lk {

// Paths of the shipped files, relative to the program folder.
QStringList shippedFiles();
// Writes every shipped file that is missing into the folder; a file that is
// there (maybe changed by the user) is never replaced. Returns the files written.
QStringList installShippedFiles(const QString& programFolder);

}  // namespace lk

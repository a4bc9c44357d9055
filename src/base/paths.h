#pragma once
#include <QString>

namespace lk {

// The program folder: the executable's folder, or the one given with --home.
// Everything the program keeps lives under it.
void setProgramFolder(const QString& dir);
QString programFolder();                  // absolute, no trailing slash
QString programPath(const QString& rel);  // programFolder() + "/" + rel

QString databaseFile();     // dat/qmtdemo.db
QString databaseKeyFile();  // lodgekeel.key
QString settingsFile();     // lodgekeel.ini

// Reduces a stored or typed name to a plain file name (no folders, no "..").
// Returns "" when nothing usable is left.
QString plainFileName(const QString& name);

}  // namespace lk

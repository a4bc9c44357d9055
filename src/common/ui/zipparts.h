#pragma once
// Reads a zip file's central directory (zip64 too).
#include <QByteArray>
#include <QString>
#include <map>

namespace lk {

// The uncompressed size of every part of a zip file, from its central
// directory; empty when that cannot be read.
std::map<QByteArray, quint64> zipPartSizes(const QString& path);

}  // namespace lk

#pragma once
// Offscreen, a test program sees one 1024×768 screen, the smallest the
// program is made for: call from the test class's initMain().
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

namespace lk::test {

inline void useSmallScreen()
{
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        return;
    static QTemporaryDir dir;
    QFile f(dir.filePath("screen.json"));
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(R"({"screens":[{"name":"small","x":0,"y":0,"width":1024,"height":768,"logicalDpi":96}]})");
    f.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + f.fileName().toLocal8Bit());
}

}  // namespace lk::test

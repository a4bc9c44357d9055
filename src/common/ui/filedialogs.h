#pragma once
// Qt's own file and folder dialogs, in Chinese and wide enough to read.
#include "base/services.h"
#include <QObject>

namespace lk {

class QtFileDialogs : public FileDialogs {
public:
    std::optional<QString> saveFile(QWidget* parent, const QString& caption, const QString& startPath,
                                    const QString& filter) override;
    std::optional<QString> openFile(QWidget* parent, const QString& caption, const QString& startDir,
                                    const QString& filter) override;
    std::optional<QString> chooseFolder(QWidget* parent, const QString& caption, const QString& startDir) override;
};

// While it lives, a file chooser that Qt opens of its own (the print
// dialog's 打印到文件 "…") is made as wide and Chinese as the program's own.
class PrintFileChooserFit : public QObject {
public:
    PrintFileChooserFit();
    ~PrintFileChooserFit() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace lk

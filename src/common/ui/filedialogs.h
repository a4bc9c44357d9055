#pragma once
// Qt's own file and folder dialogs, in Chinese and wide enough to read.
#include "base/services.h"

namespace lk {

class QtFileDialogs : public FileDialogs {
public:
    std::optional<QString> saveFile(QWidget* parent, const QString& caption, const QString& startPath,
                                    const QString& filter) override;
    std::optional<QString> openFile(QWidget* parent, const QString& caption, const QString& startDir,
                                    const QString& filter) override;
    std::optional<QString> chooseFolder(QWidget* parent, const QString& caption, const QString& startDir) override;
};

}  // namespace lk

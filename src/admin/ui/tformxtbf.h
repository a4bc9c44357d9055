#pragma once
#include "base/services.h"
#include <QWidget>
#include <optional>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lk {

// "确定路径": the folder of a manual backup, through the folder dialog
// service. Nothing when the chooser was left without a choice.
class Tqdljfm {
public:
    static std::optional<QString> choose(AppContext& ctx, QWidget* parent, const QString& current);
};

// "自动备份路径选择": the folder of the exit backup; a choice is stored in
// the settings at once.
class TFormqdlj2 {
public:
    static std::optional<QString> choose(AppContext& ctx, QWidget* parent, const QString& current);
};

// "数据备份与恢复".
class TFormxtbf : public QWidget {
    Q_OBJECT
public:
    TFormxtbf(AppContext& ctx, QWidget* parent);

    void backupNow();         // "备份"
    void restoreNow();        // "恢复"
    void chooseFolder();      // "..." of the backup folder
    void chooseFile();        // "..." of the file to restore
    void chooseAutoFolder();  // "选择备份目录"

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void modeChanged();
    AppContext& m_ctx;
    QRadioButton* m_toDefault;
    QRadioButton* m_toFolder;
    QRadioButton* m_restoreMode;
    QLineEdit* m_folder;
    QLineEdit* m_file;
    QPushButton* m_folderButton;
    QPushButton* m_fileButton;
    QPushButton* m_restore;
    QLineEdit* m_autoFolder;
};

}  // namespace lk

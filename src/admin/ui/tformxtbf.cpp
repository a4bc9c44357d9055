/*
 * Lets an operator copy the database to a folder and lets the super operator put a backup file
 * back. Three radio buttons choose the mode, which decides the editable fields and whether
 * backupNow() or restoreNow() goes ahead. Both take their path from the text of a line edit, so
 * the choosers only fill in text, while the work itself is done by the backup functions. The
 * automatic backup folder is separate from the modes: it lives in the shared settings and is saved
 * on opening, on choosing and on closing.
 */
#include "admin/ui/tformxtbf.h"
#include "common/ui/widgethelpers.h"
#include "admin/backup.h"
#include "admin/ui/adminwidgets.h"
#include "db/tdbhouse.h"
#include "base/tglobal.h"
#include "base/errors.h"
#include "base/services.h"
#include "common/hooks.h"
#include "base/paths.h"
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lk {

LK_REGISTER_WINDOW(TFormxtbf);

namespace {

// A chosen folder without a trailing separator.
QString takeFolder(QString f)
{
    // cleanPath() turns native separators into '/', which is why the loop below tests for that one
    // character only; the native form has to be restored last. For example "/data//bak/" becomes
    // "/data/bak".
    f = QDir::cleanPath(f);
    // The size test keeps a lone "/" from being cut down to an empty string.
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    return QDir::toNativeSeparators(f);
}

}  // namespace

std::optional<QString> Tqdljfm::choose(AppContext& ctx, QWidget* parent, const QString& current)
{
    const auto chosen = ctx.files->chooseFolder(parent, QStringLiteral("确定路径"), current);
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    const QString f = takeFolder(*chosen);
    // The inner QFileInfo gives the folder that holds the database file. Canonical paths resolve
    // links and "..", so another spelling of the same folder is still recognised.
    const QString dataDir = QFileInfo(QFileInfo(ctx.db->path()).absolutePath()).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist. Without the first test, a
    // missing data folder and a missing chosen folder would compare as equal.
    if (!dataDir.isEmpty() && QFileInfo(f).canonicalFilePath() == dataDir) {
        ctx.prompter->information(QStringLiteral("不是系统备份路径，错误的路径!"), QStringLiteral("提示"));
        return std::nullopt;
    }
    return f;
}

std::optional<QString> TFormqdlj2::choose(AppContext& ctx, QWidget* parent, const QString& current)
{
    const auto chosen = ctx.files->chooseFolder(parent, QStringLiteral("自动备份路径选择"), current);
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    const QString f = takeFolder(*chosen);
    // The choice is saved here, before the caller sees it, so it holds even if the caller drops
    // the result. Leaving the dialog without a choice returns earlier and keeps the stored folder.
    ctx.settings->strautopath = f;
    ctx.settings->SaveSettings();
    return f;
}

TFormxtbf::TFormxtbf(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormxtbf"));
    setWindowTitle(QStringLiteral("数据备份与恢复"));

    m_toDefault = new QRadioButton(QStringLiteral("备份到系统默认路径"), this);
    m_toDefault->setObjectName(QStringLiteral("RadioButton1"));
    m_toFolder = new QRadioButton(QStringLiteral("备份到指定路径"), this);
    m_toFolder->setObjectName(QStringLiteral("RadioButton2"));
    m_restoreMode = new QRadioButton(QStringLiteral("数据恢复时需选择的源数据路径"), this);
    m_restoreMode->setObjectName(QStringLiteral("rb3"));
    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("Edit1"));
    m_folderButton = admin::button(this, "BitBtn4", QStringLiteral("..."));
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("Edit2"));
    m_fileButton = admin::button(this, "BitBtn5", QStringLiteral("..."));
    auto* backup = admin::button(this, "spb1", QStringLiteral("备份"));
    m_restore = admin::button(this, "spb2", QStringLiteral("恢复"));
    auto* back = admin::button(this, "spSkinButton3", QStringLiteral("返回"));
    m_autoFolder = new QLineEdit(this);
    m_autoFolder->setObjectName(QStringLiteral("Edit213"));
    auto* autoButton = admin::button(this, "BitBtn151", QStringLiteral("选择备份目录"));

    auto* grid = new QGridLayout;
    grid->addWidget(m_toDefault, 0, 0, 1, 3);
    grid->addWidget(m_toFolder, 1, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("路径:"), this), 2, 0);
    grid->addWidget(m_folder, 2, 1);
    grid->addWidget(m_folderButton, 2, 2);
    grid->addWidget(m_restoreMode, 3, 0, 1, 3);
    grid->addWidget(m_file, 4, 1);
    grid->addWidget(m_fileButton, 4, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {backup, m_restore, back})
        buttons->addWidget(b);
    auto* autoBox = new QGroupBox(QStringLiteral("自动备份目录设置(退出软件时，会自动备份到指定的目录下)"), this);
    auto* autoLayout = new QHBoxLayout(autoBox);
    autoLayout->addWidget(new QLabel(QStringLiteral("自动备份目录"), autoBox));
    autoLayout->addWidget(m_autoFolder, 1);
    autoLayout->addWidget(autoButton);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);
    top->addWidget(autoBox);
    top->addStretch();
    setMinimumSize(640, 330);

    connectGuarded(backup, &QPushButton::clicked, this, m_ctx.prompter, &TFormxtbf::backupNow);
    connectGuarded(m_restore, &QPushButton::clicked, this, m_ctx.prompter, &TFormxtbf::restoreNow);
    connect(back, &QPushButton::clicked, this, [this] { admin::closeWindow(this); });
    connectGuarded(m_folderButton, &QPushButton::clicked, this, m_ctx.prompter, &TFormxtbf::chooseFolder);
    connectGuarded(m_fileButton, &QPushButton::clicked, this, m_ctx.prompter, &TFormxtbf::chooseFile);
    connectGuarded(autoButton, &QPushButton::clicked, this, m_ctx.prompter, &TFormxtbf::chooseAutoFolder);
    // clicked is emitted for user actions but not for setChecked(), so modeChanged() does not run
    // during construction. The starting state below is therefore set by hand and has to agree with
    // the default branch of modeChanged().
    for (QRadioButton* r : {m_toDefault, m_toFolder, m_restoreMode})
        connect(r, &QRadioButton::clicked, this, &TFormxtbf::modeChanged);

    const QString def = QDir::toNativeSeparators(backup::defaultBackupFolder());
    m_folder->setText(def);
    m_toDefault->setChecked(true);
    m_folder->setEnabled(false);
    m_folderButton->setEnabled(false);
    m_file->setEnabled(false);
    // The super operator test is made once, when the window is built; restoreNow() repeats it at
    // the time of the restore.
    const bool super = m_ctx.db->isSuperOperator();
    // The list type is spelled out because the pointers have different classes, from which no
    // common element type can be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{m_restore, m_restoreMode, m_file, m_fileButton})
        w->setVisible(super);
    // A blank stored folder is replaced by the default one, so the field starts with a usable
    // path. The settings are written even when nothing was replaced.
    guarded(m_ctx.prompter, [&] {
        if (m_ctx.settings->strautopath.trimmed().isEmpty())
            m_ctx.settings->strautopath = def;
        m_autoFolder->setText(m_ctx.settings->strautopath);
        m_ctx.settings->SaveSettings();
    });
}

// Exactly one branch applies, since radio buttons with the same parent exclude each other.
// Returning to the default mode overwrites a folder typed earlier; the other two modes leave the
// text alone.
void TFormxtbf::modeChanged()
{
    if (m_toDefault->isChecked()) {
        // The text must be reset even though the field is disabled, because backupNow() reads the
        // folder from it in both backup modes.
        m_folder->setText(QDir::toNativeSeparators(backup::defaultBackupFolder()));
        m_folder->setEnabled(false);
        m_file->setEnabled(false);
        m_folderButton->setEnabled(false);
    } else if (m_toFolder->isChecked()) {
        m_folder->setEnabled(true);
        m_folderButton->setEnabled(true);
        m_file->setEnabled(false);
        m_folder->setFocus();
    } else if (m_restoreMode->isChecked()) {
        m_file->setEnabled(true);
        m_folder->setEnabled(false);
        m_folderButton->setEnabled(false);
        m_file->setFocus();
    }
}

void TFormxtbf::chooseFolder()
{
    // An empty result means the dialog was left or the folder refused, and the present text then
    // stays.
    if (const auto f = Tqdljfm::choose(m_ctx, this, m_folder->text()))
        m_folder->setText(*f);
}

void TFormxtbf::chooseAutoFolder()
{
    if (const auto f = TFormqdlj2::choose(m_ctx, this, m_autoFolder->text()))
        m_autoFolder->setText(*f);
}

void TFormxtbf::chooseFile()
{
    const auto f = m_ctx.files->openFile(this, QStringLiteral("选择要恢复的备份文件"),
                                         QDir::toNativeSeparators(backup::defaultBackupFolder()),
                                         QStringLiteral("数据库文件 (*.db);;所有文件 (*)"));
    // The path is shown with native separators; restoreNow() converts it back before use.
    if (f && !f->isEmpty())
        m_file->setText(QDir::toNativeSeparators(*f));
}

void TFormxtbf::backupNow()
{
    // In restore mode the folder field is disabled and may hold a leftover path, so no backup is
    // made from it.
    if (m_restoreMode->isChecked()) {
        m_ctx.prompter->message(QStringLiteral("请您先选择备份路径！"));
        return;
    }
    const backup::BackupResult r = backup::backupDatabase(*m_ctx.db, QDir::fromNativeSeparators(m_folder->text()));
    m_ctx.prompter->information(backup::message(r.outcome), QStringLiteral("提示"));
    // On any other outcome the window stays open, and the user can pick another folder and try
    // again.
    if (r.outcome == backup::BackupOutcome::Done)
        admin::closeWindow(this);
}

void TFormxtbf::restoreNow()
{
    // Hiding the restore widgets only affects the window; this test also covers direct calls of
    // this public method.
    if (!m_ctx.db->isSuperOperator()) {
        m_ctx.prompter->information(backup::message(backup::RestoreOutcome::NotAllowed), QStringLiteral("提示"));
        return;
    }
    // Mode and file are checked before the confirmation, so the user is not asked about a restore
    // that could not start.
    if (!m_restoreMode->isChecked() || m_file->text().trimmed().isEmpty()) {
        m_ctx.prompter->message(QStringLiteral("请您先选择需恢复的源数据路径！"));
        return;
    }
    if (!m_ctx.prompter->askTitled(QStringLiteral("您确定要恢复数据吗?数据如果被恢复,则原有的数据将被覆盖,且不可重新恢复!"),
                                   QStringLiteral("提示")))
        return;
    // Declared outside the block so that the progress object is destroyed before the result is
    // shown, while the result itself survives.
    backup::RestoreOutcome r;
    {
        // Not cancellable: the old data stay whole until the files are swapped.
        const auto progress = startProgress(m_ctx, this, QStringLiteral("数据恢复"), QStringLiteral("正在恢复数据…"),
                                            backup::kRestoreSteps, false);
        r = backup::restoreDatabase(*m_ctx.db, QDir::fromNativeSeparators(m_file->text()), progress.get());
    }
    m_ctx.prompter->information(backup::message(r), QStringLiteral("提示"));
    if (r == backup::RestoreOutcome::Done)
        admin::closeWindow(this);
}

// Catches a folder typed by hand, which chooseAutoFolder() never sees. A blank field leaves the
// stored folder as it was, so clearing the text does not switch the setting off.
void TFormxtbf::closeEvent(QCloseEvent* e)
{
    guarded(m_ctx.prompter, [this] {
        if (!m_autoFolder->text().trimmed().isEmpty()) {
            m_ctx.settings->strautopath = m_autoFolder->text().trimmed();
            m_ctx.settings->SaveSettings();
        }
    });
    QWidget::closeEvent(e);
}

}  // namespace lk

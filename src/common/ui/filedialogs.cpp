#include "common/ui/filedialogs.h"
#include <QDir>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFileIconProvider>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QMimeDatabase>
#include <QScreen>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

namespace lk {

namespace {

// Qt's Chinese texts have no word for a folder's type: it would read
// "Folder" in the type column.
class ChineseFileTypes : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override
    {
        if (info.isDir())
            return QStringLiteral("文件夹");
        return QFileIconProvider::type(info);
    }
};

// Set on a chooser once it is made wide and Chinese.
constexpr char kFitted[] = "lkChooserFitted";

// The types of the files the clerk meets here, as the dialog words them.
QStringList kindsShown(const QFileIconProvider& types)
{
    QStringList kinds{types.type(QFileInfo(QDir::rootPath()))};
    const QMimeDatabase mime;
    for (const char* suffix : {"xlsx", "xls", "pdf", "db", "txt", "jpg", "png", "ini", "docx", "zip"})
        kinds << mime.mimeTypeForFile(QStringLiteral("a.") + QLatin1String(suffix), QMimeDatabase::MatchExtension)
                     .comment();
    return kinds;
}

// Shared by every chooser: a provider outlives the dialogs that use it.
ChineseFileTypes& chineseFileTypes()
{
    static ChineseFileTypes types;
    return types;
}

// Qt's own file dialog made wide enough that its size, type and date columns
// read whole (within a 1024×768 screen); the file name takes what is left.
// A folder's type reads 文件夹, also for the entries the dialog's model had
// typed before the provider came and those it types in a thread meanwhile.
void fitFileDialog(QFileDialog& dialog)
{
    dialog.setProperty(kFitted, true);
    dialog.setIconProvider(&chineseFileTypes());
    if (auto* model = dialog.findChild<QFileSystemModel*>()) {
        const auto retype = [model] {
            QEvent retranslate(QEvent::LanguageChange);
            QCoreApplication::sendEvent(model, &retranslate);
        };
        retype();
        QObject::connect(model, &QAbstractItemModel::rowsInserted, model, retype);
    }
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return;  // the desktop's own dialog
    const QFontMetrics fm(view->font());
    const QDateTime latest(QDate(2026, 12, 31), QTime(23, 59, 59));
    const auto widest = [&fm](const QStringList& texts) {
        int w = 0;
        for (const QString& t : texts)
            w = std::max(w, fm.horizontalAdvance(t));
        return w;
    };
    // Room for the header's sort arrow and the cell's margins.
    const int pad = 2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin) + 24;
    QHeaderView* header = view->header();
    const auto headerText = [&](int section) {
        return view->model() ? view->model()->headerData(section, Qt::Horizontal).toString() : QString();
    };
    const int widths[] = {
        0,
        widest({QLocale().formattedDataSize(1023LL * 1024 * 1024 - 1), headerText(1)}) + pad,
        std::min(widest(kindsShown(chineseFileTypes()) << headerText(2)), fm.horizontalAdvance(QLatin1Char('M')) * 16)
            + pad,
        widest({QLocale().toString(latest, QLocale::ShortFormat),
                QLocale::system().toString(latest, QLocale::ShortFormat), headerText(3)})
            + pad,
    };
    int columns = 0;
    for (int c = 1; c < 4; ++c) {
        header->resizeSection(c, widths[c]);
        columns += widths[c];
    }
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // The side bar, a name column for a long name, the columns, frames.
    const int wanted = 170 + fm.horizontalAdvance(QLatin1Char('M')) * 28 + columns + 60;
    const QWidget* parent = dialog.parentWidget();
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().width() - 24 : 1000;
    dialog.resize(std::min(wanted, room), std::max(dialog.height(), 520));
}

class FileDialog {
public:
    FileDialog(QWidget* parent, const QString& caption, const QString& start, const QString& filter)
        : dialog(parent, caption, start, filter)
    {
        fitFileDialog(dialog);
    }

    std::optional<QString> exec()
    {
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const QString f = dialog.selectedFiles().value(0);
        if (f.isEmpty())
            return std::nullopt;
        return f;
    }

    QFileDialog dialog;
};

}  // namespace

PrintFileChooserFit::PrintFileChooserFit()
{
    qApp->installEventFilter(this);
}

PrintFileChooserFit::~PrintFileChooserFit() = default;

bool PrintFileChooserFit::eventFilter(QObject* watched, QEvent* event)
{
    // Before the dialog places itself on the screen by its size.
    if (event->type() == QEvent::Show)
        if (auto* chooser = qobject_cast<QFileDialog*>(watched); chooser && !chooser->property(kFitted).toBool())
            fitFileDialog(*chooser);
    return false;
}

std::optional<QString> QtFileDialogs::saveFile(QWidget* parent, const QString& caption, const QString& startPath,
                                               const QString& filter)
{
    FileDialog f(parent, caption, startPath, filter);
    f.dialog.setAcceptMode(QFileDialog::AcceptSave);
    f.dialog.setFileMode(QFileDialog::AnyFile);
    // The overwrite question is the caller's, in the program's own words.
    f.dialog.setOption(QFileDialog::DontConfirmOverwrite);
    return f.exec();
}

std::optional<QString> QtFileDialogs::openFile(QWidget* parent, const QString& caption, const QString& startDir,
                                               const QString& filter)
{
    FileDialog f(parent, caption, startDir, filter);
    f.dialog.setAcceptMode(QFileDialog::AcceptOpen);
    f.dialog.setFileMode(QFileDialog::ExistingFile);
    return f.exec();
}

std::optional<QString> QtFileDialogs::chooseFolder(QWidget* parent, const QString& caption, const QString& startDir)
{
    FileDialog f(parent, caption, startDir, QString());
    f.dialog.setAcceptMode(QFileDialog::AcceptOpen);
    f.dialog.setFileMode(QFileDialog::Directory);
    f.dialog.setOption(QFileDialog::ShowDirsOnly);
    return f.exec();
}

}  // namespace lk

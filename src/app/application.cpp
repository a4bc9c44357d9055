#include "app/application.h"
#include "app/databaseopening.h"
#include "admin/backup.h"
#include "charging/ui/tformfjsf.h"
#include "leasing/ui/tformtzgl.h"
#include "leasing/ui/tformxzgl.h"
#include "register/ui/tformdxts.h"
#include "register/ui/tformhtfjgl.h"
#include "db/tdbhouse.h"
#include "base/errors.h"
#include "app/tformmain.h"
#include "base/tglobal.h"
#include "base/paths.h"
#include "base/instancelock.h"
#include "base/services.h"
#include "base/shippedfiles.h"
#include "common/ui/filedialogs.h"
#include "common/ui/printservice.h"
#include "common/ui/realservices.h"
#include "common/ui/tbrdateform.h"
#include "platform/idcardreader.h"
#include "platform/serialsmsmodem.h"
#include "register/ui/pickerdialogs.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <unistd.h>
#include <memory>
#include <optional>

namespace lk {

namespace {
// The documented default database password of a new installation.
const char kDefaultDatabaseKey[] = "qmt-lodgekeel-2026";

// A key file that cannot be made or read, with the cause (an errno value).
[[noreturn]] void unusableKey(const QString& path, bool writing, int err)
{
    if (err == 0)
        err = EIO;
    std::fprintf(stderr, "lodgekeel: key file %s cannot be %s: %s\n", QFile::encodeName(path).constData(),
                 writing ? "written" : "read", std::strerror(err));
    throw ReportedError(QStringLiteral("data error\n数据库密钥文件“%1”无法%2：%3。")
                            .arg(path, writing ? QStringLiteral("写入") : QStringLiteral("读取"), systemCause(err)));
}
}  // namespace

QByteArray databaseKey()
{
    const QString path = databaseKeyFile();
    QFile f(path);
    if (!f.exists() && QFileInfo::exists(databaseFile())) {
        // A database is there but its key is gone: a new default key could
        // not open it and would only hide what is missing.
        std::fprintf(stderr, "lodgekeel: key file %s is missing; the database %s cannot be opened without it\n",
                     QFile::encodeName(path).constData(), QFile::encodeName(databaseFile()).constData());
        throw KeyFileMissing(QStringLiteral("data error\n数据库密钥文件“%1”不存在，无法打开数据库。").arg(path));
    }
    if (!f.exists()) {
        // A program folder named with --home may not exist yet. The key is
        // whole and on the disk before a database is made with it: written
        // beside its place and renamed, as a cut-off start may leave an
        // empty file and nothing could open the database then.
        QFile made(path + QStringLiteral(".new"));
        errno = 0;
        bool ok = QDir().mkpath(QFileInfo(path).absolutePath())
                  && made.open(QIODevice::WriteOnly | QIODevice::Truncate, kOwnerOnly)
                  && made.setPermissions(kOwnerOnly) && made.write(kDefaultDatabaseKey) > 0
                  && made.write("\n") == 1 && made.flush() && ::fsync(made.handle()) == 0;
        int err = errno;
        made.close();
        if (ok && !renameSafely(made.fileName(), path)) {
            ok = false;
            err = errno;
        }
        if (!ok) {
            made.remove();
            unusableKey(path, true, err);
        }
    }
    errno = 0;
    if (!f.open(QIODevice::ReadOnly)) {
        const int err = errno;
        unusableKey(path, false, QFileInfo(path).isDir() ? EISDIR : err);
    }
    return f.readAll().trimmed();
}

void tightenKeyFile()
{
    const QString path = databaseKeyFile();
    const QFileInfo fi(path);
    // A plain file only: a link leads to a file the office placed elsewhere.
    if (!fi.isFile() || fi.isSymLink())
        return;
    // A key others can read opens the database for them.
    if (fi.permissions() & ~(kOwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)
        && QFile::setPermissions(path, kOwnerOnly))
        std::fprintf(stderr, "lodgekeel: key file %s was open to others; its mode is now 0600\n",
                     QFile::encodeName(path).constData());
}

std::unique_ptr<InstanceLock> holdProgramFolder(Prompter& prompter)
{
    auto lock = std::make_unique<InstanceLock>(programFolder());
    switch (lock->state()) {
    case InstanceLock::State::Locked:
        return lock;
    case InstanceLock::State::HeldElsewhere:
        std::fprintf(stderr, "lodgekeel: another copy is running on %s (it holds %s); this one ends\n",
                     QFile::encodeName(programFolder()).constData(), QFile::encodeName(lock->file()).constData());
        prompter.message(QStringLiteral("程序已经在运行，不能同时打开两次！"));
        return nullptr;
    case InstanceLock::State::Failed:
        break;
    }
    // Not another copy: a lock file this copy cannot use.
    std::fprintf(stderr, "lodgekeel: cannot lock %s: %s; this one ends\n", QFile::encodeName(lock->file()).constData(),
                 std::strerror(lock->error()));
    prompter.message(
        QStringLiteral("无法使用锁文件“%1”：%2。程序不能启动。").arg(lock->file(), systemCause(lock->error())));
    return nullptr;
}

std::function<void()> databaseOpener(Tdbhouse& db, const TGlobal& settings)
{
    QByteArray key;
    std::exception_ptr keyError;
    try {
        key = databaseKey();
    } catch (...) {
        keyError = std::current_exception();  // said when the open is collected
    }
    return [&db, file = databaseFile(), key, keyError, initial = settings.initialOperatorPassword,
            backups = QStringList{backup::defaultBackupFolder(), settings.strautopath}] {
        if (keyError)
            std::rethrow_exception(keyError);
        db.open(file, key, initial);
        // Only once the start goes on: a refused one changes nothing.
        // What a cut-off copy or restore left (the open needs none of it),
        // and the key's mode.
        backup::removeLeftovers(file, backups);
        tightenKeyFile();
    };
}

void openDatabase(Tdbhouse& db, const TGlobal& settings)
{
    databaseOpener(db, settings)();
}

void installDialogHooks(AppContext& ctx)
{
    ctx.hooks.chargeWindow = openChargeWindow;
    ctx.hooks.smsDialog = runSmsSend;
    ctx.hooks.attachments = openAttachments;
    ctx.hooks.renewal = openRenewal;
    ctx.hooks.checkout = openCheckOut;
}

bool useChineseLocale()
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
    // Qt's own dialog texts (Yes/No, file and print dialogs) in Chinese.
    static QTranslator* qtText = nullptr;
    if (qtText)
        return true;
    auto* t = new QTranslator(QCoreApplication::instance());
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!t->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"), dir)
        && !t->load(QLocale(), QStringLiteral("qt"), QStringLiteral("_"), dir)) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    qtText = t;
    return true;
}

int runApplication(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int h = args.indexOf(QStringLiteral("--home"));
    if (h >= 0 && h + 1 < args.size())
        setProgramFolder(args.at(h + 1));
    else
        setProgramFolder(QCoreApplication::applicationDirPath());
    QDir().mkpath(programFolder());  // a new folder given with --home
    useChineseLocale();
    QApplication::setApplicationName(QStringLiteral("lodgekeel"));
    QApplication::setApplicationDisplayName(QStringLiteral("栖木物业房屋出租管理系统软件"));
    MessageBoxPrompter prompter;
    // Before anything of the folder is read or written: a second copy on it
    // would save over the first one's data (a restore there included).
    const auto folderLock = holdProgramFolder(prompter);
    if (!folderLock)
        return 1;
    // Deriving the database key takes longer than showing the login dialog:
    // it runs on a worker thread once the dialog is up, and the main window
    // collects the open when it ends (the login waits for it).
    Tdbhouse db;
    auto settings = std::make_unique<TGlobal>(settingsFile());
    auto* opening = new DatabaseOpening(
        [open = databaseOpener(db, *settings), home = programFolder(), ini = settingsFile()] {
            open();
            // Only once the database has opened (a refused start makes and
            // removes nothing): the shipped templates, pictures and manual a
            // fresh or moved folder lacks, and what a copy killed while it
            // saved its settings left beside them (no other copy writes there
            // while this one holds the folder, and this one saves nothing
            // before the open has ended).
            installShippedFiles(home);
            TGlobal::removeSaveLeftovers(ini);
        });

    if (QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK SC"))) {
        QFont f(QStringLiteral("Noto Sans CJK SC"));
        f.setPointSize(10);
        QApplication::setFont(f);
    }

    SystemClock clock;
    QtFileDialogs files;
    QtDesktopOpener desktop;
    QtProgressService progress;
    QtPrintService printer(&progress, &prompter);
    QtBeeper beeper;
    const std::unique_ptr<SmsModem> sms = programSmsModem(programFolder());

    AppContext ctx;
    ctx.db = &db;
    ctx.settings = settings.get();
    ctx.clock = &clock;
    ctx.prompter = &prompter;
    ctx.files = &files;
    ctx.desktop = &desktop;
    ctx.printer = &printer;
    ctx.progress = &progress;
    ctx.beeper = &beeper;
    ctx.sms = sms.get();
    NoIdCardReader idCard;  // no vendor reader driver on this platform
    ctx.idCard = &idCard;
    CalendarDatePicker datePicker(&clock);
    ctx.datePicker = &datePicker;
    DialogRoomPicker roomPicker(ctx);
    ctx.roomPicker = &roomPicker;
    DialogTenantPicker tenantPicker(ctx);
    ctx.tenantPicker = &tenantPicker;
    installDialogHooks(ctx);

    int rc = 0;
    {
        TFormmain main(ctx, nullptr, TFormmain::Parts::AfterLoginShows);
        main.setDatabaseOpening(opening);
        // Fill the screen even where no window manager maximises for us.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            main.setGeometry(screen->availableGeometry());
        main.showMaximized();
        rc = app.exec();
        if (main.startRefused())
            rc = 1;
    }
    db.close();
    settings.reset();  // writes the settings once more
    return rc;
}

}  // namespace lk

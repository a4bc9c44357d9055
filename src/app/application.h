#pragma once
#include "base/errors.h"
#include "db/tdbhouse.h"
#include <functional>
#include <memory>
class QByteArray;

namespace lk {
class Tdbhouse;
class TGlobal;
class InstanceLock;
class Prompter;
struct AppContext;

// Program entry: settings, main window, data module, event loop. Returns 0,
// or 1 for a start that was refused (another copy on the folder, a lock,
// key, data folder or database it cannot use, an upgrade it may not do).
int runApplication(int argc, char** argv);

// A database without its key file: the open says so instead of "data error" alone.
class KeyFileMissing : public ReportedError {
public:
    using ReportedError::ReportedError;
};

// The database password: lodgekeel.key in the program folder (0600), created
// with the default value when missing and no database exists yet; beside an
// existing database a missing key writes nothing and throws KeyFileMissing.
// A key file that cannot be made or read throws ReportedError naming it and
// the cause. Each says so on one stderr line. Never logged or shown. An
// existing file is only read here (see tightenKeyFile()).
QByteArray databaseKey();
// Makes a key file others may read or write the owner's alone (0600), with
// a line on stderr; only a plain file, never a folder or a link. Called once
// the database has opened with it, so that a refused start changes nothing.
void tightenKeyFile();
// Holds the program folder for this copy until the lock is dropped; when
// another running copy holds it, says "程序已经在运行，不能同时打开两次！"
// (and one line on stderr) and returns nothing; a lock file that cannot be
// opened or locked (a folder of that name, no rights, a read-only folder, a
// file system without locks) is named with its cause, likewise. Taken before
// the settings, the key or the database are touched.
std::unique_ptr<InstanceLock> holdProgramFolder(Prompter& prompter);
// Opens (creating on first start) the program's database; throws on failure.
void openDatabase(Tdbhouse& db, const TGlobal& settings);
// The same in two halves: what a cut-off copy or restore left is removed and
// the key read now; the returned function opens the file and may run on a
// worker thread (it keeps what it needs of the settings, and throws what
// reading the key threw).
std::function<void()> databaseOpener(Tdbhouse& db, const TGlobal& settings);
// Chinese for the program itself, whatever the machine's locale: dates,
// weekdays of the date picker and the texts of Qt's own dialogs. The
// system's locale is not changed. Returns false when Qt's Chinese texts
// could not be loaded (the locale is set all the same).
bool useChineseLocale();
// Wires the follow-up dialogs of one area that another area opens.
void installDialogHooks(AppContext& ctx);

}  // namespace lk

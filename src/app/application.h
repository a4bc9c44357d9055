#pragma once
class QByteArray;

namespace lk {
class Tdbhouse;
class TGlobal;
struct AppContext;

// Program entry: settings, main window, data module, event loop.
int runApplication(int argc, char** argv);

// The database password: lodgekeel.key in the program folder (0600), created
// with the default value when missing. Never logged or shown.
QByteArray databaseKey();
// Opens (creating on first start) the program's database; throws on failure.
// After openDatabaseEarly() on the same data module it waits for that open
// and reports its outcome as its own.
void openDatabase(Tdbhouse& db, const TGlobal& settings);
// Starts opening the database on a worker thread, so that deriving the key
// runs while the main window is built. Nothing may use `db` until
// openDatabase() or finishEarlyOpen() has returned.
void openDatabaseEarly(Tdbhouse& db, const TGlobal& settings);
// Waits for an early open that nobody collected (the program ends).
void finishEarlyOpen();
// Chinese for the program itself, whatever the machine's locale: dates,
// weekdays of the date picker and the texts of Qt's own dialogs. The
// system's locale is not changed. Returns false when Qt's Chinese texts
// could not be loaded (the locale is set all the same).
bool useChineseLocale();
// Wires the follow-up dialogs of one area that another area opens.
void installDialogHooks(AppContext& ctx);

}  // namespace lk

#pragma once
#include <functional>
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
void openDatabase(Tdbhouse& db, const TGlobal& settings);
// The same in two halves: what a cut-off copy or restore left is removed and
// the key read now; the returned function opens the file and may run on a
// worker thread (it keeps what it needs of the settings).
std::function<void()> databaseOpener(Tdbhouse& db, const TGlobal& settings);
// Chinese for the program itself, whatever the machine's locale: dates,
// weekdays of the date picker and the texts of Qt's own dialogs. The
// system's locale is not changed. Returns false when Qt's Chinese texts
// could not be loaded (the locale is set all the same).
bool useChineseLocale();
// Wires the follow-up dialogs of one area that another area opens.
void installDialogHooks(AppContext& ctx);

}  // namespace lk

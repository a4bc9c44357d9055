#pragma once
// The program as the clerk uses it: its main window, logged in, and every
// window timed from the click that opens or queries it until its rows are
// painted, beside a bare Qt program over bare SQLite showing the same rows.
#include "bare.h"
#include "bench.h"
#include <memory>

namespace lk {
class Tdbhouse;
class TFormmain;
}  // namespace lk

namespace lkbench {

// The program's main window with its services, past the login.
class Program {
public:
    explicit Program(lk::Tdbhouse& db);
    ~Program();
    lk::TFormmain& main();
    lk::Tdbhouse& db();
    // A fresh connection: no page in the cache, no statement prepared.
    void reconnect();
    void closeWindows();
    // The program's questions shown in its own box (to be answered as the
    // clerk answers); otherwise they are answered No unseen.
    void showQuestions(bool show);
    QString lastQuestion() const;
    // The file the next save dialog gives.
    void saveAs(const QString& file);
    // What the program would have opened with the desktop's programs.
    QStringList opened() const;

private:
    struct Parts;
    std::unique_ptr<Parts> d;
};

// The statements one window ran, for the statement figures.
struct WindowScript {
    QString window;
    Script script;
    QString form = {};  // the class of the window that ran it
};

// Prints the window figures; returns what each window ran.
std::vector<WindowScript> runWindows(Program& p, const Options& o);
// Prints the export figure: a long list's 导出Excel clicked right after
// its 查询 showed the first rows, to the file saved.
void runExport(Program& p, const Options& o);
// What each window runs, without timing it.
std::vector<WindowScript> recordWindows(Program& p, const Options& o);

// Every window opened once, as the clerk opens them (no deleting), each
// queried and its whole list read; they stay open. With a recorder, what
// each ran, closing each after it.
// Returns the windows that painted no rows.
QStringList openEveryWindow(Program& p);
std::vector<WindowScript> recordEveryWindow(Program& p);

// Every pending event handled, windows closed and deleted.
void settle();

}  // namespace lkbench

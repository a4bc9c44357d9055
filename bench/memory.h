#pragma once
// Peak memory after every window has opened once: the program in a fresh
// process of its own, beside a bare process that replays the statements the
// windows ran, on a connection with the same page cache, and keeps each
// window's rows in a bare table.
#include <QString>

namespace lkbench {

class Program;
struct Options;

void runMemory(Program& p, const QString& home, const Options& o);

// lkbench --memory-child HOME: the program's side, in the child process.
int memoryChild(const QString& home);

}  // namespace lkbench

#pragma once
// Statements, program against bare: the rules of the letting and charging
// operations (reads and rolled-back writes), and every statement the windows
// ran, through the program's query layer; then the committed saves.
#include "bench.h"
#include "windows.h"

namespace lk {
class Tdbhouse;
}

namespace lkbench {

void runOperations(lk::Tdbhouse& db, const Options& o);
void runWindowStatements(lk::Tdbhouse& db, const std::vector<WindowScript>& windows, const Options& o);
void runCommittedSaves(lk::Tdbhouse& db, const Options& o);

}  // namespace lkbench

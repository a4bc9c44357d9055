#pragma once
// Start-up and peak memory of the program against a bare Qt dialog program.
#include "bench.h"

namespace lkbench {

void runStartup(const QString& home, const Options& o);

}  // namespace lkbench

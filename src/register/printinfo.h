#pragma once
// The company lines every printout carries: the first row of zf_dyszb, read
// when printing (the receipts and the reservation voucher).
#include "db/tdbhouse.h"
#include <QString>

namespace lk {

struct PrintInfo {
    QString gsmc, gsdh, gsdz, gsqt;
    int zleft = 0;
};
// Empty texts and no margin when the row is missing.
PrintInfo printInfo(Tdbhouse& db);

}  // namespace lk

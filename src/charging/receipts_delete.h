#pragma once
// Deleting a whole receipt: its income entry (zf_cwb), its summary
// (zf_fjsfhzb) and every paid line (zf_fjsfmxb) of one serial and one room.
#include "db/tdbhouse.h"
#include <QString>
#include <optional>

namespace lk::charging {

// All three in one transaction. Returns the refusal text (nothing deleted)
// for an empty serial: manual book entries and lines without a serial belong
// to no receipt. The pending lines it settled stay paid; the room's deposit
// is not changed.
std::optional<QString> deleteReceipt(Tdbhouse& db, const QString& zdlsh, const QString& fjbh);

}  // namespace lk::charging

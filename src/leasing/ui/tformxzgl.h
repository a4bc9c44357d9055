#pragma once
// The renewal dialog: extends the tenancy of a let room by a further period
// under its current contract number and offers the charge window afterwards.
#include "leasing/ui/leasedialog.h"
#include "leasing/rentout.h"
#include "db/resultrows.h"

namespace lk {

class TFormxzgl : public LeaseDialogBase {
    Q_OBJECT
public:
    TFormxzgl(AppContext& ctx, QWidget* parent = nullptr);

    // What the board fills from the let room: its tenant, occupants and
    // contract end, and a start one day after the current period end.
    void fillFromLetRoom(const Record& room);

    // Handlers, callable by tests.
    void save();  // "保存"

protected:
    void opening() override;
};

// The renewal dialog, modal, for a let room (the board's hook).
void openRenewal(AppContext& ctx, QWidget* parent, const QString& fjbh);

}  // namespace lk

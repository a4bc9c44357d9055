#pragma once
// The check-out dialog: ends the tenancy of a let room with the rent still
// owed and the deposit to refund, then frees the room at once or hands the
// check-out lines to the charge window.
#include "leasing/ui/leasedialog.h"
#include "leasing/checkout.h"
#include "db/resultrows.h"

class QPushButton;

namespace lk {

class TFormtzgl : public LeaseDialogBase {
    Q_OBJECT
public:
    TFormtzgl(AppContext& ctx, QWidget* parent = nullptr);

    // What the board fills from the let room: its tenant, occupants, current
    // period and contract end.
    void fillFromLetRoom(const Record& room);

    leasing::CheckOutInput input() const;  // the fields as typed

    // Handlers, callable by tests.
    void computeTotal();         // "计算合计实收金额"
    void save();                 // "保存"
    void settleStep() override;  // right after the save

protected:
    void opening() override;

private:
    void totalFollows();

    QLineEdit* m_deposit;         // Edit8 "应退还押金"
    QLineEdit* m_total;           // Edit9 "合计实收金额"
    QPushButton* m_computeTotal;  // spSkinButton5
};

// The check-out dialog, modal, for a let room (the board's hook).
void openCheckOut(AppContext& ctx, QWidget* parent, const QString& fjbh);

}  // namespace lk

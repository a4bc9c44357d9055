#pragma once
// The rent-out dialog: lets a vacant or reserved room to a tenant from the
// register and offers the charge window for the room afterwards.
#include "leasing/ui/leasedialog.h"
#include "leasing/rentout.h"

class QLabel;
class QToolButton;

namespace lk {

class TFormczxzgl : public LeaseDialogBase {
    Q_OBJECT
public:
    TFormczxzgl(AppContext& ctx, QWidget* parent = nullptr);

    // A reserved room: shows the deposit taken with the reservation and
    // proposes its planned start; a saved rent-out then converts the
    // reservation in the same transaction.
    void setReservation(double deposit, const QDate& plannedStart);

    bool saved() const { return m_saved; }
    QString contractNo() const { return m_contractNo; }

    // Handlers, callable by tests.
    void chooseTenant();   // "选择"
    void save();           // "保存"
    void returnClicked();  // "返回"
    // Escape, the close box and "返回": nothing was let unless a save committed.
    void reject() override;

protected:
    void opening() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QToolButton* m_chooseTenant;      // BitBtn1 "选择"
    QLabel* m_depositHint;            // Label17
    QLineEdit* m_reservationDeposit;  // Edit17
    bool m_reserved = false;
    QDate m_plannedStart;
    bool m_saved = false;
    QString m_contractNo;
};

}  // namespace lk

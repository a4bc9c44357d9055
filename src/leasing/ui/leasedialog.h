#pragma once
// The lease dialogs' shared layout, control names and period rules
// (rent-out, renewal, check-out). Subclasses add their opening, their save
// and whatever controls differ; what the dialogs do differently is their
// LeasePolicy.
#include "db/query.h"
#include "db/resultrows.h"
#include "base/services.h"
#include "leasing/periods.h"
#include "leasing/rentout.h"
#include <functional>
#include <QDialog>
#include <QHash>

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;

namespace lk {

class DateField;

// What the lease dialogs do differently.
struct LeasePolicy {
    // Enter walks the entry fields in form order and goes no further.
    bool enterChain = false;
    // The amount, reading and occupant fields take only the characters they can hold.
    bool filterKeys = false;
    // The rent is computed again whenever the day count changes.
    bool rentOnDayCountChange = false;
    // The rent is computed by its button only, never by a count change.
    bool rentOnlyByButton = false;
    // The opening shows the rent of the chosen mode, so that a clerk who
    // keeps the default period can save at once.
    bool rentAtOpening = false;
    // The contract end follows the lease end until the clerk edits it.
    bool contractEndFollowsEnd = false;
    // A rent due typed with a '-' leaves the amount received as it is.
    bool negativeDueWaits = false;
};

// The board's renewal and check-out: the dialog filled from the let room's
// row, shown modally; nothing when the room is gone.
template <class Dialog> void openForLetRoom(AppContext& ctx, QWidget* parent, const QString& fjbh)
{
    Query room(*ctx.db);
    room.add(QStringLiteral("select * from zf_fjb where fjbh = :fjbh")).bind(QStringLiteral("fjbh"), fjbh).open();
    if (room.isEmpty())
        return;
    Dialog dialog(ctx, parent);
    dialog.fillFromLetRoom(room.current());
    dialog.exec();
}

class LeaseDialogBase : public QDialog {
    Q_OBJECT
public:
    // areaName: objectName of the read-only area field ("Edit19" in the
    // rent-out, "Edit17" in the renewal and check-out).
    LeaseDialogBase(AppContext& ctx, QWidget* parent, const QString& areaName, const LeasePolicy& policy);

    // What the board fills from the room row: number, name, type, building,
    // unit, area, and the price caption with its price by the rent basis;
    // "按天" is checked until the mode choice.
    void fillFromRoom(const Record& room);

    leasing::PeriodMode mode() const;
    // The rules, callable by the handlers and by tests.
    void modeChoice();                            // the one-shot timer after the opening
    void periodSwitch(leasing::PeriodMode mode);  // a mode button
    void countChanged();                          // the count typed or picked
    void dayCountFromDates();                     // start or end left or picked
    void computeRent();                           // "计算租金"
    QTimer* modeTimer() const { return m_modeTimer; }
    // The lease fields as typed (rent-out and renewal save them alike).
    leasing::RentOutInput input() const;
    // After a save: the charge window for the room, or "没有收费记录要结算！"
    // when nothing is pending.
    virtual void settleStep();
    const LeasePolicy& policy() const { return m_policy; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

    // FormShow: runs once, when the dialog is first shown.
    virtual void opening() = 0;

    // Enter in `from` moves the focus to `to` and goes no further.
    void setEnterNext(QWidget* from, QWidget* to);
    // Typed characters other than these are dropped (Enter too, after it has
    // moved the focus); Backspace and Escape always pass.
    void setCharFilter(QWidget* field, const QString& allowed);

    // Reads the room row again (prices, lead days, ...); invalid when gone.
    Record roomRow() const;
    QLabel* labelOf(QWidget* field) const { return m_labels.value(field); }
    void setCount(const QString& text);  // without running the count change
    void refillCounts(leasing::PeriodMode mode);
    void resetForOpening();  // the opening steps the dialogs share
    QString readingFor(bool electricity) const;
    // The widget a refusal points at (nullptr for none).
    QWidget* widgetFor(leasing::LeaseField field) const;
    // Shows a refused save's message and focuses its field.
    void showRefusal(const leasing::SaveRefusal& r);
    // Shows the defaults the checks filled in their fields, then the refusal
    // (closing the dialog when it says so). True when the save was refused.
    bool refusedAfterChecks(const leasing::RentOutInput& in, const std::optional<leasing::SaveRefusal>& refusal);
    // The settle step's charge window for the room (modal), after which the
    // room, tenant and slip fields are emptied; a charge window that did not
    // open closes this dialog instead.
    void chargeRoom();
    // Runs a step after the save. A failure is said in the words `said`
    // gives it (that the save stands, what did not happen, the cause), and
    // closes the dialog: the board then shows the room as it is. False then.
    bool stepAfterSave(const std::function<void()>& step,
                       const std::function<QString(const std::exception&)>& said);
    // The same on the way from the save to the charge window: the save
    // stands, the window did not open, its lines wait.
    bool beforeChargeWindow(const std::function<void()>& step);

    AppContext& m_ctx;
    const LeasePolicy m_policy;
    QLineEdit* m_roomNo;         // Edit1
    QLineEdit* m_roomName;       // Edit2
    QLineEdit* m_roomType;       // Edit15 (hidden)
    QLineEdit* m_price;          // Edit18, its caption in m_priceLabel
    QLineEdit* m_area;           // Edit19 or Edit17
    QLineEdit* m_building;       // Edit21
    QLineEdit* m_unit;           // Edit22
    QLineEdit* m_serial;         // Edit4 (hidden)
    QLineEdit* m_manualNo;       // Edit5
    QLineEdit* m_tenantName;     // Edit3
    QLineEdit* m_tenantId;       // editfkiid (hidden)
    QLineEdit* m_occupants;      // Edit16
    QLabel* m_priceLabel;        // ldj
    QLabel* m_countUnit;         // Label10
    QRadioButton* m_byMonth;     // rb1
    QRadioButton* m_byDay;       // rb2
    QRadioButton* m_byYear;      // rb3
    QComboBox* m_count;          // ComboBox1
    DateField* m_start;          // Edit6 with BitBtn2
    DateField* m_end;            // Edit7 with BitBtn3
    DateField* m_contractEnd;    // Edit20 with BitBtn6
    QLineEdit* m_dayCount;       // Edit14
    QLineEdit* m_rentDue;        // Edit11
    QLineEdit* m_discount;       // Edit12
    QLineEdit* m_received;       // Edit13
    QLineEdit* m_powerReading;   // Edit8
    QLineEdit* m_waterReading;   // Edit9
    QLineEdit* m_note;           // Edit10
    QPushButton* m_save;         // spSkinButton8
    QPushButton* m_back;         // spSkinButton1
    QPushButton* m_computeRent;  // spSkinButton2
    QTimer* m_modeTimer;         // Timer1
    QGridLayout* m_grid;         // subclasses place their own controls in it
    QHBoxLayout* m_tenantBox;    // the tenant name and, in the rent-out, its "选择"
    QHBoxLayout* m_buttons;      // the buttons row under the fields
    // Said before any failure after the save: "出租已经保存。", ...
    QString m_savedNote;

private:
    QLabel* addLabel(const QString& text, QWidget* field);
    void amountChanged();
    void endChanged();

    QHash<QWidget*, QLabel*> m_labels;
    QHash<QObject*, QWidget*> m_enterNext;
    QHash<QObject*, QString> m_allowed;
    bool m_opened = false;
    bool m_quietCount = false;
    bool m_contractEndEdited = false;  // typed or picked by the clerk
};

}  // namespace lk

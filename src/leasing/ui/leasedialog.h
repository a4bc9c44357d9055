#pragma once
// The lease dialogs' shared layout, control names and period rules
// (rent-out, renewal, check-out). Subclasses add their opening, their save
// and whatever controls differ.
#include "db/tdbhouse.h"
#include "base/services.h"
#include "leasing/periods.h"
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

class LeaseDialogBase : public QDialog {
    Q_OBJECT
public:
    // areaName: objectName of the read-only area field ("Edit19" in the
    // rent-out, "Edit17" in the renewal and check-out).
    LeaseDialogBase(AppContext& ctx, QWidget* parent, const QString& areaName);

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
    QTimer* modeTimer() const { return m_timer1; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

    // FormShow: runs once, when the dialog is first shown.
    virtual void opening() = 0;
    // The rent-out computes the rent whenever the day count changes.
    virtual bool rentOnDayCountChange() const { return false; }
    // The rent-out copies the end into an empty contract end on leaving it.
    virtual bool copyEndOnExit() const { return false; }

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
    void resetForOpening();             // the opening steps the dialogs share
    QString readingFor(bool electricity) const;

    AppContext& m_ctx;
    QLineEdit *Edit1, *Edit2, *Edit15, *Edit18, *m_area, *Edit21, *Edit22, *Edit4;
    QLineEdit *Edit5, *Edit3, *editfkiid, *Edit16;
    QLabel *ldj, *Label10;
    QRadioButton *rb1, *rb2, *rb3;
    QComboBox* ComboBox1;
    DateField *m_start, *m_end, *m_contractEnd;  // Edit6, Edit7, Edit20 with their ">>>"
    QLineEdit *Edit14, *Edit11, *Edit12, *Edit13, *Edit8, *Edit9, *Edit10;
    QPushButton *spSkinButton8, *spSkinButton1, *spSkinButton2;
    QTimer* m_timer1;
    QGridLayout* m_grid;        // subclasses place their own controls in it
    QHBoxLayout* m_tenantBox;   // Edit3 and, in the rent-out, its "选择"

private:
    QLabel* addLabel(const QString& text, QWidget* field);
    void amountChanged();
    void dayCountChangedByRule();

    QHash<QWidget*, QLabel*> m_labels;
    QHash<QObject*, QWidget*> m_enterNext;
    QHash<QObject*, QString> m_allowed;
    bool m_opened = false;
    bool m_quietCount = false;
};

} // namespace lk

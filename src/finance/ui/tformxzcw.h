#pragma once
// "收支录入": one panel for income, one for expenses, and the description
// lists they pick from. Each save re-runs the book's list through onSaved.
#include "finance/book.h"
#include <QDialog>
#include <functional>

class QComboBox;
class QLineEdit;

namespace lk {

struct AppContext;
class DateField;

class TFormxzcw : public QDialog {
    Q_OBJECT
public:
    TFormxzcw(AppContext& ctx, QWidget* parent, std::function<void()> onSaved = {});

    void saveIncome();                // "保存收入"
    void saveExpense();               // "保存支出"
    void removeIncomeDescription();   // "删除" of the income panel
    void removeExpenseDescription();  // "删除" of the expense panel
    void pickIncomeRoom();            // "选择" of the income panel
    void pickExpenseRoom();           // "选择" of the expense panel

private:
    void reloadDescriptions();
    void pickRoom(QLineEdit* number, QLineEdit* name);
    void showRefusal(const finance::EntryRefusal& r, QWidget* amount, QWidget* date);

    AppContext& m_ctx;
    std::function<void()> m_onSaved;
    QComboBox* m_incomeText;       // ComboBox1
    QLineEdit* m_incomeRoom;       // Edit5
    QLineEdit* m_incomeRoomName;   // Edit6
    QLineEdit* m_incomeAmount;     // Edit1
    DateField* m_incomeDate;       // Edit2
    QLineEdit* m_incomeNote;       // Edit7
    QComboBox* m_expenseText;      // ComboBox2
    QLineEdit* m_expenseRoom;      // Edit8
    QLineEdit* m_expenseRoomName;  // Edit9
    QLineEdit* m_expenseAmount;    // Edit3
    QComboBox* m_owner;            // ComboBox3
    QLineEdit* m_ownerPhone;       // Edit11
    DateField* m_expenseDate;      // Edit4
    QLineEdit* m_expenseNote;      // Edit10
};

}  // namespace lk

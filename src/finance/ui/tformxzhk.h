#pragma once
// "还款管理": one repayment of a debt.
#include "db/resultrows.h"
#include <QDialog>
#include <functional>

class QLineEdit;

namespace lk {

struct AppContext;

class TFormxzhk : public QDialog {
    Q_OBJECT
public:
    TFormxzhk(AppContext& ctx, QWidget* parent, std::function<void()> onSaved = {});

    // Fills the debt's fields (an invalid record leaves them empty), the
    // total repaid so far, the next repayment number and today.
    void setDebt(const Record& debt);

    void save();         // "保存"
    void pickSummary();  // "选择" beside "还款摘要"

private:
    AppContext& m_ctx;
    std::function<void()> m_onSaved;
    QLineEdit* m_debtNo;    // Edit1
    QLineEdit* m_customer;  // Edit2
    QLineEdit* m_debtText;  // Edit3
    QLineEdit* m_owed;      // Edit4
    QLineEdit* m_repaid;    // Edit5
    QLineEdit* m_phone;     // Edit11
    QLineEdit* m_idNo;      // Edit12
    QLineEdit* m_number;    // Edit6
    QLineEdit* m_manualNo;  // Edit7
    QLineEdit* m_amount;    // Edit9
    QLineEdit* m_summary;   // Edit8
    QLineEdit* m_date;      // Edit10
};

}  // namespace lk

#pragma once
// "欠款登记": registers new debts one after another, or changes one debt
// that has no repayment yet.
#include "db/resultrows.h"
#include <QDialog>
#include <functional>

class QLineEdit;

namespace lk {

struct AppContext;
class DateField;

class TFormqkdj : public QDialog {
    Q_OBJECT
public:
    TFormqkdj(AppContext& ctx, QWidget* parent, std::function<void()> onSaved = {});

    void startNew();                       // next debt number, empty fields, today
    void startChange(const Record& debt);  // the debt's fields

    void save();          // "保存"
    void pickCustomer();  // "选择" beside "客户名称"
    void pickRoom();      // "选择" beside "房间编号"
    void pickSummary();   // "选择" beside "摘要"

    QString debtNo() const;

private:
    AppContext& m_ctx;
    std::function<void()> m_onSaved;
    bool m_change = false;
    QLineEdit* m_number;      // Edit1
    QLineEdit* m_manualNo;    // Edit2
    QLineEdit* m_customer;    // Edit3
    QLineEdit* m_summary;     // Edit4
    QLineEdit* m_amount;      // Edit5
    DateField* m_due;         // Edit6
    DateField* m_registered;  // Edit7
    QLineEdit* m_phone;       // Edit8
    QLineEdit* m_idNo;        // Edit9
    QLineEdit* m_room;        // Edit10
    QLineEdit* m_roomName;    // Edit11
};

}  // namespace lk

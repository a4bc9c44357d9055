#pragma once
// "收费结算": amount due, discount, amount received, cash and change, remark
// and charge date of one settlement; "确定" writes the receipt, then offers
// to print it.
#include "charging/settlement.h"
#include <QDialog>
#include <optional>

class QLineEdit;
class QPushButton;

namespace lk {

struct AppContext;
class DateField;

class TFormjsgl : public QDialog {
    Q_OBJECT
public:
    TFormjsgl(AppContext& ctx, QWidget* parent = nullptr);

    // What the charge window fills in before showing the dialog.
    void setup(const QString& fjbh, double due);

    // "确定": checks, settles in one transaction, then asks about printing.
    // Returns true when the receipt was written: the dialog is then accepted
    // (exec() returns QDialog::Accepted), and rejected on every other way out.
    bool confirm();
    // "打印单据": preview of the receipt of the ticked lines.
    void previewReceipt();
    // "取消"
    void cancel();

    const std::optional<charging::SettlementResult>& settlement() const { return m_result; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    charging::SettlementInput input() const;
    void writeBack(const charging::SettlementInput& in);
    // The typed values, or nullopt after showing why they are refused.
    std::optional<charging::SettlementValues> checkedValues();
    void showRefusal(const charging::Refusal& r);
    void discountChanged();
    void cashChanged();

    AppContext& m_ctx;
    QString m_fjbh;
    QLineEdit* m_due;       // Edit1
    QLineEdit* m_discount;  // Edit2
    QLineEdit* m_received;  // Edit3
    QLineEdit* m_change;    // Edit4
    QLineEdit* m_cash;      // Edit5
    QLineEdit* m_remark;    // Edit6
    DateField* m_date;      // Edit7 with BitBtn4
    QLineEdit* m_fjbhEdit;  // editfjbh (hidden)
    std::optional<charging::SettlementResult> m_result;
};

}  // namespace lk

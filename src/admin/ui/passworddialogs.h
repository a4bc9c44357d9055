#pragma once
// The two password dialogs of the operators window.
#include "base/services.h"
#include <QDialog>

class QLabel;
class QLineEdit;

namespace lk {

// "对话输入框": the password of an operator being saved. Either button
// closes it; the caller reads the field.
class TDialogfm : public QDialog {
    Q_OBJECT
public:
    TDialogfm(AppContext& ctx, QWidget* parent);
    QString password() const;

    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    AppContext& m_ctx;
};

// "密码录入框": the old password and the new one typed twice.
class Tmmlr1_fm : public QDialog {
    Q_OBJECT
public:
    Tmmlr1_fm(AppContext& ctx, QWidget* parent);

    bool confirmed() const { return m_confirmed; }
    QString oldPassword() const { return m_old; }
    QString newPassword() const { return m_new; }

    void confirm();  // "确定"

    QLineEdit* Edit1 = nullptr;  // old
    QLineEdit* Edit2 = nullptr;  // new
    QLineEdit* Edit3 = nullptr;  // new again

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    AppContext& m_ctx;
    bool m_confirmed = false;
    QString m_old, m_new;
};

}  // namespace lk

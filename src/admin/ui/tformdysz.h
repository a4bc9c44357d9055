#pragma once
#include "base/services.h"
#include "register/printinfo.h"
#include <QWidget>

class QLineEdit;

namespace lk {

// "打印信息设置": the company lines and the left margin of the printouts.
class TFormdysz : public QWidget {
    Q_OBJECT
public:
    TFormdysz(AppContext& ctx, QWidget* parent);
    void save();  // "保存设置"

private:
    AppContext& m_ctx;
    QLineEdit* m_company;
    QLineEdit* m_phone;
    QLineEdit* m_address;
    QLineEdit* m_other;
    QLineEdit* m_margin;
    PrintInfo m_stored;  // as read when the window opened or last saved
};

}  // namespace lk

#pragma once
#include "base/services.h"
#include <QWidget>

class QComboBox;

namespace lk {

// "系统初始化": empties the business data, or the settled water and
// electricity details of earlier years.
class TFormxtcsh : public QWidget {
    Q_OBJECT
public:
    TFormxtcsh(AppContext& ctx, QWidget* parent);
    void initialise();  // "初始化"
    void clearYears();  // "清除"

private:
    AppContext& m_ctx;
    QComboBox* m_year;
};

}  // namespace lk

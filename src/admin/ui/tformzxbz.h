/*
 * Declares a small support window whose upgrade action does nothing but inform the user.
 */
#pragma once
#include "base/services.h"
#include <QWidget>

namespace lk {

// "在线技术支持".
class TFormzxbz : public QWidget {
    Q_OBJECT
public:
    TFormzxbz(AppContext& ctx, QWidget* parent);
    void upgrade();  // "自动升级"

private:
    AppContext& m_ctx;
};

}  // namespace lk

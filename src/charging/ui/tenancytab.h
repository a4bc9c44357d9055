#pragma once
// The charge window's tab "用户入住信息": the room's tenancy, read-only.
#include <QHash>
#include <QString>
#include <QWidget>

class QCheckBox;
class QLineEdit;

namespace lk {

struct AppContext;

class TenancyTab : public QWidget {
    Q_OBJECT
public:
    TenancyTab(AppContext& ctx, const QString& fjbh, QWidget* parent = nullptr);
    // Reads the room again.
    void fill();

private:
    void set(const QString& column, const QString& text);

    AppContext& m_ctx;
    QString m_fjbh;
    QHash<QString, QLineEdit*> m_fields;  // by the room column shown, objectName "t5_" + column
    QCheckBox* m_monthly = nullptr;       // cb1
};

}  // namespace lk

#pragma once
// The new-tenant dialog (stays open for several tenants, can read an identity
// card) and the tenant edit dialog.
#include "db/tdbhouse.h"
#include "register/tenants.h"
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QGridLayout;

namespace lk {

struct AppContext;
class Prompter;

// The tenant fields both dialogs show.
class TenantFields : public QWidget {
    Q_OBJECT
public:
    explicit TenantFields(QWidget* parent = nullptr);
    tenants::TenantInput input() const;
    void fill(const Record& tenant);
    void clear();
    // Shows the message of a text the register refuses and focuses its
    // field; false when every field may be saved.
    bool refuseBadText(Prompter* prompter);

    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8;
    QComboBox *ComboBox1, *ComboBox2, *ComboBox3;
    QGridLayout* grid;

private:
    Record m_stored;  // the row filled in, when the fields edit one
};

class TFormfkxx : public QDialog {
    Q_OBJECT
public:
    TFormfkxx(AppContext& ctx, QWidget* parent);
    TenantFields* fields() const { return m_fields; }

    void save();      // "保存"
    void readCard();  // "读卡"

    void setVisible(bool visible) override;

signals:
    void tenantSaved(qint64 iid);

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QStringList m_untyped;  // the fields as they were when the dialog opened or saved
    void showPhoto(const QString& path);
    AppContext& m_ctx;
    TenantFields* m_fields;
    QLabel* m_picture;
    QLabel* m_error;
};

class Tformxgfk : public QDialog {
    Q_OBJECT
public:
    Tformxgfk(AppContext& ctx, QWidget* parent, const Record& tenant);
    TenantFields* fields() const { return m_fields; }
    QComboBox* movedIn() const { return m_movedIn; }

    void save();  // "修改保存"

private:
    AppContext& m_ctx;
    TenantFields* m_fields;
    QComboBox* m_movedIn;
    QLineEdit* m_iid;
};

}  // namespace lk

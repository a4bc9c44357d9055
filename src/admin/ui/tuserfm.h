/*
 * Declares a widget for working on one operator at a time, with public methods that begin, save or
 * cancel an edit and isEditing() telling callers whether one is open.
 */
#pragma once
#include "base/services.h"
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace lk {

class DataGrid;

// "用户管理": operators with their code, name and three-character id.
class Tuserfm : public QWidget {
    Q_OBJECT
public:
    Tuserfm(AppContext& ctx, QWidget* parent);

    void addNew();          // "新增"
    void edit();            // "修改"
    void deleteCurrent();   // "删除"
    void cancel();          // "取消"
    void save();            // "保存"
    void changePassword();  // "密码修改"
    bool isEditing() const { return m_editing; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void reload(const QString& selectCode = {});
    void showCurrent();
    void setEditing(bool on);
    void lockSuperCode();
    // Held by reference, so the context has to outlive this window.
    AppContext& m_ctx;
    // These pointers have no initialiser; the constructor must set them before use.
    DataGrid* m_grid;
    QLineEdit* m_code;
    QLineEdit* m_name;
    QLineEdit* m_userId;
    bool m_editing = false;
    bool m_isNew = false;
    qint64 m_editIid = 0;
};

}  // namespace lk

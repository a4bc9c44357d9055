#pragma once
// The new-room dialog (enters rooms one after another) and the edit-room
// dialog, over the same fields.
#include "db/resultrows.h"
#include "register/rooms.h"
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QGridLayout;
class QVBoxLayout;

namespace lk {

struct AppContext;

class RoomDialogBase : public QDialog {
    Q_OBJECT
public:
    rooms::RoomInput input() const;
    void setInput(const rooms::RoomInput& in);
    // Shows a refusal and focuses its field.
    void refuse(const rooms::Refusal& r);

    QComboBox *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox4, *ComboBox5, *ComboBox6, *ComboBox7, *ComboBox8,
        *ComboBox9, *ComboBox10;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9;

protected:
    RoomDialogBase(AppContext& ctx, QWidget* parent, bool editing);
    // The lookup lists (the area list too when withArea), buildings and units.
    void loadLists(bool withArea);

    AppContext& m_ctx;
    QVBoxLayout* m_top;
    QLabel* m_leadDaysLabel;
};

class TFormxzfjxx : public RoomDialogBase {
    Q_OBJECT
public:
    TFormxzfjxx(AppContext& ctx, QWidget* parent);

    bool save();      // "保存"; true when the room was saved
    void copyLast();  // "复制上一条记录"
    void clearAll();  // "重填数据"

    // Empties the fields when the dialog opens, not when it is restored.
    void setVisible(bool visible) override;

signals:
    void roomSaved();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QStringList m_untyped;  // the fields as the dialog emptied them
};

class TFormxgfjxx : public RoomDialogBase {
    Q_OBJECT
public:
    // Filled from the room list's current row.
    TFormxgfjxx(AppContext& ctx, QWidget* parent, const Record& room);

    bool save();  // "保存"; closes the dialog after saving
};

}  // namespace lk

#pragma once
// A date entry field "yyyy-MM-dd" with its ">>>" picker button. The button
// shows while the field has the focus; a chosen date is written as text and
// the focus moves on to the next field.
#include <QWidget>
#include <optional>

class QLineEdit;
class QToolButton;

namespace lk {

struct AppContext;

class DateField : public QWidget {
    Q_OBJECT
public:
    DateField(AppContext& ctx, QWidget* parent = nullptr);

    std::optional<QDate> date() const;  // nullopt when empty or not a date
    void setDate(const QDate& d);       // invalid -> empty
    QString text() const;
    void setText(const QString& text);
    QLineEdit* edit() const { return m_edit; }
    QToolButton* button() const { return m_button; }

    // objectNames of the field and its button (the windows' control names).
    void setNames(const QString& editName, const QString& buttonName);
    // Keep ">>>" visible instead of showing it with the focus only.
    void setButtonAlwaysVisible(bool on);
    // Whether a chosen date moves the focus to the next field (default true).
    void setMoveFocusOnPick(bool on) { m_moveFocus = on; }
    void setReadOnly(bool on);

    // What the ">>>" button does; also callable by the windows.
    void pickDate();

signals:
    void dateChanged();
    void datePicked(const QDate& d);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    AppContext& m_ctx;
    QLineEdit* m_edit;
    QToolButton* m_button;
    bool m_alwaysVisible = false;
    bool m_moveFocus = true;
};

}  // namespace lk

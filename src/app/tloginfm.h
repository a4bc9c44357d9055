#pragma once
#include "base/services.h"
#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace lk {

// "用户登录": operator code and numeric password, three counted failures.
class Tloginfm : public QDialog {
    Q_OBJECT
public:
    explicit Tloginfm(AppContext& ctx, QWidget* parent = nullptr);

    void login();  // "登录"
    void quit();   // "退出"

    int loginFailures = 0;
    // Called on success before the dialog closes (the main window's rights).
    std::function<void()> onSuccess;
    // Waits until the database is open as at start-up. False when it cannot
    // be: the caller has then said so, closed this dialog and ended the program.
    std::function<bool()> databaseReady;
    // Shown while the database is still opening: the hint waits for the
    // open, whose end calls showInitialPasswordHint().
    bool hintAfterOpen = false;
    void showInitialPasswordHint();

    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLabel* lts = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // Puts a progress box shown over the dialog where it leaves the fields
    // in sight: below the dialog, else above it.
    void placeClear(QWidget* box) const;

    AppContext& m_ctx;
    // A key or a click in a field: Timer1 then leaves the focus alone.
    bool m_typed = false;
};

}  // namespace lk

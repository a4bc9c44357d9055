#pragma once
#include "db/tdbhouse.h"
#include "base/services.h"
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QTimer;

namespace lk {

class TFormmain : public QMainWindow {
    Q_OBJECT
public:
    // The menus and the navigation panel are built at once, or (at start)
    // once the login dialog has shown, so that it appears sooner.
    enum class Parts { Now, AfterLoginShows };
    explicit TFormmain(AppContext& ctx, QWidget* parent = nullptr, Parts parts = Parts::Now);
    ~TFormmain() override;

    // The show handler's steps: database, "物业管理费", backup folder, SMS.
    // Returns false (and ends the program) when the database cannot be opened.
    bool startUp();
    // Runs the login dialog; closes the main window when it failed.
    void loginTrigger();
    // After a successful login: status panels, rights, one-time due check armed.
    void afterLogin();
    void ApplyRights();

    // Navigation: the button's rights test, then the window.
    void navigate(const QString& buttonName);
    void runCommand(const QString& commandName);
    void CloseChildForms();
    void dueAlarmButton();
    void dueAlarmCommand();
    void oneTimeDueCheck();

    QAction* command(const QString& name) const { return m_actions.value(name); }
    QMenu* menuNamed(const QString& name) const { return m_menus.value(name); }
    QLabel* panel(int i) const { return m_panels.value(i); }
    QTimer* timer1() const { return m_timer1; }
    QMdiArea* mdiArea() const { return m_mdi; }
    QWidget* openWindow(const QString& className) const { return m_open.value(className); }

    // Replaces the modal login dialog (tests).
    std::function<void()> loginRunner;
    // The program ends through here (tests replace it).
    std::function<void()> quitProgram;
    // Opens a registered window in the workspace (or brings the open one).
    QWidget* openChild(const QString& className, bool closeOthers);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildParts();  // menus and navigation, once
    void buildMenu();
    void buildNavigation();
    void buildStatusBar();
    void openDueAlarmList();

    AppContext& m_ctx;
    QMdiArea* m_mdi = nullptr;
    QHash<QString, QAction*> m_actions;
    QHash<QString, QMenu*> m_menus;
    QVector<QLabel*> m_panels;
    QTimer* m_timer1 = nullptr;
    QTimer* m_timer2 = nullptr;
    QHash<QString, QPointer<QWidget>> m_open;
    bool m_partsBuilt = false;
    bool m_started = false;
    bool m_dbOpened = false;
    bool m_closing = false;
};

}  // namespace lk

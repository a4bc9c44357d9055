#pragma once
#include "base/services.h"
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <QVector>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;

namespace lk {

class DatabaseOpening;
class Tloginfm;

class TFormmain : public QMainWindow {
    Q_OBJECT
public:
    // The menus and the navigation panel are built at once, or (at start)
    // once the login dialog has shown, so that it appears sooner.
    enum class Parts { Now, AfterLoginShows };
    explicit TFormmain(AppContext& ctx, QWidget* parent = nullptr, Parts parts = Parts::Now);
    ~TFormmain() override;

    // Opens the database through `opening` (started or not) instead of
    // starting an open on first show (when the data module is closed then);
    // the window takes it over.
    void setDatabaseOpening(DatabaseOpening* opening);
    // The show handler's steps: waits for the database the first show started
    // to open (starting it when it has not), then "物业管理费", backup folder,
    // SMS. Runs once, when the open ends or when the login needs it sooner.
    // Returns false (and ends the program) when the database cannot be opened.
    bool startUp();
    // The database could not be opened: the program ends with a failure.
    bool startRefused() const { return m_opened == Open::Failed; }
    // Runs the login dialog (shown while the database may still be opening);
    // closes the main window when it failed.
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
    // The frame for the next window: a new frame costs about a millisecond
    // (its title-bar icons and system menu), so one is built ahead, after
    // the last window has painted.
    QMdiSubWindow* takeFrame();
    void prepareFrame();
    DatabaseOpening* databaseOpening();
    // After a failed open: the login dialog closes, the message shows, the
    // program ends. Returns false.
    bool openFailed(const QString& message);
    // Runs `open`; a failure is openFailed(), with one stderr line that
    // names its cause (unless it was written where the failure was found).
    bool openedOrEnded(const std::function<void()>& open);
    // The steps that follow a successful open.
    void afterOpen();

    AppContext& m_ctx;
    QMdiArea* m_mdi = nullptr;
    QHash<QString, QAction*> m_actions;
    QHash<QString, QMenu*> m_menus;
    QVector<QLabel*> m_panels;
    QTimer* m_timer1 = nullptr;
    QTimer* m_timer2 = nullptr;
    QHash<QString, QPointer<QWidget>> m_open;
    QPointer<QMdiSubWindow> m_spareFrame;
    DatabaseOpening* m_opening = nullptr;
    enum class Open { Pending, Done, Failed } m_opened = Open::Pending;
    QPointer<Tloginfm> m_login;
    bool m_partsBuilt = false;
    bool m_started = false;
    bool m_closing = false;
};

}  // namespace lk

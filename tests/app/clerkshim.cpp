// Preloaded into the program (LD_PRELOAD) by tests that run it as a clerk
// would, offscreen: once its QApplication exists, this watches the windows
// the program shows and answers each with key and mouse events, as they
// come, never after a set time. Driven by the environment:
//   LKCLERK_LOG=FILE   one line per message box shown, appended: "box TEXT"
//                      (line breaks as \n)
//   LKCLERK_XLSX=FILE  logs in as admin, opens 收费明细查询 and exports its
//                      list into FILE (an existing FILE is replaced);
//   LKCLERK_PDF=FILE   then prints the list's report to FILE with 打印到文件
//                      in Qt's print dialog; then it closes the program.
//   LKCLERK_TRACE=1    also logs every widget shown and every click, to see
//                      where a run stopped
// Every question is answered yes, every other box with its first button.
#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>

namespace {

QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

void log(const QString& line)
{
    QFile f(env("LKCLERK_LOG"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(QString(line).replace(QLatin1Char('\n'), QStringLiteral("\\n")).toUtf8() + '\n');
}

// Runs `act` once `ready` holds, looking again at every turn of a 20 ms
// timer: what it waits for comes when it comes.
void once(QObject* context, std::function<bool()> ready, std::function<void()> act)
{
    auto* tick = new QTimer(context);
    tick->setInterval(20);
    QObject::connect(tick, &QTimer::timeout, context, [tick, ready = std::move(ready), act = std::move(act)] {
        if (!ready())
            return;
        tick->stop();
        tick->deleteLater();
        act();
    });
    tick->start();
}

template <class T> T* named(QObject* in, const char* name)
{
    return in ? in->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // Key by key, as an input method hands over a Chinese character.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QApplication::sendEvent(edit, &release);
    }
}

void click(QAbstractButton* button)
{
    if (!button) {
        log(QStringLiteral("missing a button"));
        return;
    }
    if (qEnvironmentVariableIsSet("LKCLERK_TRACE"))
        log(QStringLiteral("click %1 %2 %3").arg(button->objectName()).arg(button->isEnabled()).arg(button->isVisible()));
    QTest::mouseClick(button, Qt::LeftButton);
}

class Clerk : public QObject {
public:
    Clerk() : QObject(qApp) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (w->property("lkClerkSeen").toBool())
            return false;
        w->setProperty("lkClerkSeen", true);
        QPointer<QWidget> shown(w);
        // Once the window is up and its own show is done.
        QTimer::singleShot(0, this, [this, shown] {
            if (shown)
                answer(shown);
        });
        return false;
    }

private:
    void answer(QWidget* w)
    {
        const QString name = w->objectName();
        if (qEnvironmentVariableIsSet("LKCLERK_TRACE"))
            log(QStringLiteral("shown %1 %2").arg(QString::fromLatin1(w->metaObject()->className()), name));
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            answerBox(box);
        } else if (name == QLatin1String("loginfm")) {
            m_login = w;
            m_loginSeen = true;
            typeInto(named<QLineEdit>(w, "Edit1"), QStringLiteral("admin"));
            typeInto(named<QLineEdit>(w, "Edit2"), QStringLiteral("888888"));
            click(named<QAbstractButton>(w, "spSkinButton3"));
        } else if (name == QLatin1String("Formmain")) {
            m_main = w;
        } else if (name == QLatin1String("spSkinButton14") && w->window()->objectName() == QLatin1String("Formmain")) {
            // 收费明细查询 on the panel as it is after the login (made anew
            // then) and whatever the login says.
            QPointer<QAbstractButton> button = qobject_cast<QAbstractButton*>(w);
            once(
                this,
                [this, button] {
                    return !button || (m_loginSeen && !(m_login && m_login->isVisible())
                                       && !QApplication::activeModalWidget() && button->isVisible()
                                       && button->isEnabled());
                },
                [button] {
                    if (button)
                        click(button);
                });
        } else if (name == QLatin1String("TFormsfmxcx")) {
            m_list = w;
            auto* grid = named<QTableView>(w, "DBGrid2");
            once(this, [grid] { return grid->model() && grid->model()->rowCount() > 0; },
                 [w] { click(named<QAbstractButton>(w, "spSkinButton2")); });
        } else if (auto* chooser = qobject_cast<QFileDialog*>(w)) {
            // The chooser is Qt's; what the program does with its answer is
            // what is looked at.
            chooser->selectFile(env("LKCLERK_XLSX"));
            QMetaObject::invokeMethod(chooser, "accept");
        } else if (name == QLatin1String("PagePreviewDialog")) {
            m_preview = w;
            click(named<QAbstractButton>(w, "printButton"));
        } else if (auto* print = qobject_cast<QPrintDialog*>(w)) {
            typeInto(named<QLineEdit>(print, "filename"), env("LKCLERK_PDF"));
            click(print->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
            // Printed, or its failure said: the preview is on top again.
            once(this, [this] { return m_preview && QApplication::activeModalWidget() == m_preview; },
                 [this] { closeProgram(); });
        }
    }

    void answerBox(QMessageBox* box)
    {
        const QString text = box->text();
        log(QStringLiteral("box ") + text);
        QAbstractButton* yes = box->button(QMessageBox::Yes);
        click(yes ? yes : box->buttons().value(0));
        if (text.startsWith(QStringLiteral("导出Excel失败")) || text.startsWith(QStringLiteral("文件已保存到"))) {
            QTimer::singleShot(0, this, [this] {
                if (env("LKCLERK_PDF").isEmpty())
                    closeProgram();
                else if (m_list)
                    click(named<QAbstractButton>(m_list, "spSkinButton1"));
            });
        }
    }

    void closeProgram()
    {
        if (auto* preview = qobject_cast<QDialog*>(m_preview.data()))
            preview->reject();
        QTimer::singleShot(0, this, [this] {
            if (m_main)
                m_main->close();
        });
    }

    QPointer<QWidget> m_login, m_main, m_list, m_preview;
    bool m_loginSeen = false;
};

void start()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || env("LKCLERK_XLSX").isEmpty())
        return;
    new Clerk;
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start)

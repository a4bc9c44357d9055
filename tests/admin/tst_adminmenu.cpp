// The main window's administration commands open their windows.
#include "app/tformmain.h"
#include "support/fakes.h"
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

using namespace lk;

// Runs one test body over a table of commands, so a further command needs only a new row.
class TstAdminMenu : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a command's name with the object name and the title its window must have:
    // "s_sjbf", for one, must open "TFormxtbf".
    void commandsOpenWindows_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("caption");
        QTest::newRow("operators") << "s_czygl"
                                   << "Tuserfm"
                                   << "用户管理";
        QTest::newRow("rights") << "s_sqgl"
                                << "Tyhsqglfm"
                                << "用户授权管理";
        QTest::newRow("backup") << "s_sjbf"
                                << "TFormxtbf"
                                << "数据备份与恢复";
        QTest::newRow("initialise") << "s_xtcsh"
                                    << "TFormxtcsh"
                                    << "系统初始化";
        QTest::newRow("parameters") << "s_qtcssz"
                                    << "TFormqtcs"
                                    << "其它参数设置";
        QTest::newRow("print information") << "s_dyxxsz"
                                           << "TFormdysz"
                                           << "打印信息设置";
        QTest::newRow("support") << "N4"
                                 << "TFormzxbz"
                                 << "在线技术支持";
    }
    void commandsOpenWindows()
    {
        QFETCH(QString, command);
        QFETCH(QString, window);
        QFETCH(QString, caption);
        // Declared before the main window, which uses its context, and so destroyed after it.
        test::TestEnv env;
        TFormmain main(env.ctx);
        main.resize(1024, 768);
        main.show();
        // A disabled action ignores trigger(), so the command is enabled first, whatever state the
        // main window gave it.
        main.command(command)->setEnabled(true);
        main.command(command)->trigger();
        auto* mdi = main.findChild<QMdiArea*>();
        QVERIFY(mdi);
        // Checked before first(), which needs a list that is not empty. No events are awaited, so
        // the window must be there when trigger() returns.
        QCOMPARE(mdi->subWindowList().size(), 1);
        QMdiSubWindow* sub = mdi->subWindowList().first();
        QCOMPARE(sub->widget()->objectName(), window);
        QCOMPARE(sub->windowTitle(), caption);
        // It fits the screen the program is made for.
        QVERIFY(sub->widget()->minimumSizeHint().width() <= 1000);
        // Of the 768 pixels set above, 640 leave 128 for what surrounds the window.
        QVERIFY(sub->widget()->minimumSizeHint().height() <= 640);
        // An empty log shows that opening raised no message or question.
        QVERIFY(env.prompter.log.isEmpty());
    }
};

QTEST_MAIN(TstAdminMenu)
#include "tst_adminmenu.moc"

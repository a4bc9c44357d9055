// The main window's menu entries and navigation buttons, used as a clerk
// uses them: the real QAction is triggered and the real button clicked, and
// the window that opens is told by its class and caption.
#include "app/tformmain.h"
#include "base/paths.h"
#include "support/fakes.h"
#include "db/query.h"
#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolButton>
#include <QtTest>

using namespace lk;

namespace {

// "class caption" of every window open in the workspace.
QStringList openWindows(TFormmain& w)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList out;
    for (QMdiSubWindow* sub : w.mdiArea()->subWindowList()) {
        QWidget* inner = sub->widget();
        out << QString("%1 %2 %3")
                   .arg(QString::fromLatin1(inner->metaObject()->className()), inner->windowTitle(),
                        sub->windowTitle());
    }
    return out;
}

}  // namespace

class TstNavigation : public QObject {
    Q_OBJECT
private slots:
    void menuAndButtonOpenTheirWindow_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("opened");  // class, caption, caption of the workspace frame
        QTest::newRow("paid water and electricity")
            << "s_sdcx"
            << "spSkinButton7"
            << "lk::TFormsdcx 水电费查询(已收费水电查询) 水电费查询(已收费水电查询)";
        QTest::newRow("unified meter readings") << "N7"
                                                << "spSkinButton10"
                                                << "lk::TFormtycbgl 统一抄表管理 统一抄表管理";
        QTest::newRow("room board") << "s_czxzgl"
                                    << "spSkinButton1"
                                    << "lk::TFormftgl 房间出租续租退租管理 房间出租续租退租管理";
        QTest::newRow("tenant register") << "s_fkxxdj"
                                         << "spSkinButton5"
                                         << "lk::TFormfkcx 租户信息 租户信息";
        QTest::newRow("charge item names") << "s_sfmcsz"
                                           << "spSkinButton6"
                                           << "lk::TFormsfmcsz 收费项目名称设置 收费项目名称设置";
        QTest::newRow("due alarms") << "s_bjxx"
                                    << "spSkinButton11"
                                    << "lk::TFormfjbjxx 房屋到期预警/报警信息 房屋到期预警/报警信息";
    }
    void menuAndButtonOpenTheirWindow()
    {
        QFETCH(QString, command);
        QFETCH(QString, button);
        QFETCH(QString, opened);
        test::TestEnv env;
        // One let room due today, so that the due-alarm list has rows.
        Query(env.db, "insert into zf_fjb (fjbh, fjzt, yjrq, dqrq) values ('A1', '已租', '2024-05-01', '2024-05-31')")
            .exec();
        QFile key(programPath("lodgekeel.key"));
        QVERIFY(key.open(QIODevice::WriteOnly));
        key.write("test-key");
        key.close();

        TFormmain w(env.ctx);
        w.loginRunner = [] {};
        w.quitProgram = [] {};
        w.resize(1024, 768);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.startUp());  // the open of the first show has ended
        w.ApplyRights();  // admin: every command enabled

        QAction* entry = w.command(command);
        QVERIFY(entry && entry->isEnabled());
        entry->trigger();
        QCOMPARE(openWindows(w), QStringList{opened});

        w.CloseChildForms();
        QCOMPARE(openWindows(w), QStringList());
        auto* b = w.findChild<QToolButton*>(button);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(openWindows(w), QStringList{opened});
        QVERIFY2(env.prompter.log.isEmpty(), qPrintable(env.prompter.log.join("; ")));
    }
};

QTEST_MAIN(TstNavigation)
#include "tst_navigation.moc"

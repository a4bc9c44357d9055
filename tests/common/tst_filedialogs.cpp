#include "app/application.h"
#include "common/ui/filedialogs.h"
#include "support/modal.h"
#include "support/screen.h"
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QHeaderView>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using namespace lk;

namespace {

// A window manager's title bar above the dialog; offscreen draws none.
constexpr int kTitleBar = 30;

// What of the dialog's detail list does not read whole: "row, column: text".
QStringList cutTexts(QTreeView* view)
{
    QStringList cut;
    const QModelIndex root = view->rootIndex();
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    for (int r = 0; r < view->model()->rowCount(root); ++r)
        for (int c = 1; c < 4; ++c) {
            const QModelIndex i = view->model()->index(r, c, root);
            const QString text = i.data().toString();
            if (view->fontMetrics().horizontalAdvance(text) + margin > view->visualRect(i).width())
                cut << QString("%1, %2: %3").arg(r).arg(c).arg(text);
        }
    return cut;
}

}  // namespace

class TstFileDialogs : public QObject {
    Q_OBJECT

public:
    static void initMain()
    {
        // Qt's chooser keeps its column widths in the user's settings: none
        // from an earlier run here.
        static QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        test::useSmallScreen();
    }

private slots:
    void initTestCase()
    {
        // As the program starts: Chinese texts and its font.
        useChineseLocale();
        if (QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK SC"))) {
            QFont f(QStringLiteral("Noto Sans CJK SC"));
            f.setPointSize(10);
            QApplication::setFont(f);
        }
    }

    // Saving, opening and choosing a folder: Qt's own chooser, within the
    // screen, every size, type and date reading whole, a folder's type in
    // Chinese.
    void chooserReadsWhole_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("save") << "save";
        QTest::newRow("open") << "open";
        QTest::newRow("folder") << "folder";
    }
    void chooserReadsWhole()
    {
        QFETCH(QString, kind);
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(1024, 768));
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("收费报表"));
        for (const char* name : {"收费明细2026年12月.xlsx", "收据.pdf"}) {
            QFile f(dir.filePath(QString::fromUtf8(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(1234567, 'x'));
        }
        QWidget opener;  // a window of the program, over the whole screen
        opener.resize(1024, 768);
        opener.show();
        QString folderType;
        QStringList cut;
        QRect frame;
        test::onModal([&](QDialog* d) {
            auto* chooser = qobject_cast<QFileDialog*>(d);
            QVERIFY(chooser);
            frame = d->frameGeometry();
            auto* view = d->findChild<QTreeView*>(QStringLiteral("treeView"));
            QVERIFY(view && view->isVisible());
            // The folder, and the files the filter lets through.
            const int expected = kind == "folder" ? 1 : kind == "save" ? 2 : 3;
            QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), expected);
            for (int r = 0; r < expected; ++r) {
                const QModelIndex name = view->model()->index(r, 0, view->rootIndex());
                if (name.data().toString() == QStringLiteral("收费报表"))
                    folderType = view->model()->index(r, 2, view->rootIndex()).data().toString();
            }
            cut = cutTexts(view);
            d->reject();
        });
        QtFileDialogs files;
        std::optional<QString> chosen;
        if (kind == "save")
            chosen = files.saveFile(&opener, QStringLiteral("导出Excel"), dir.filePath("收费明细.xlsx"),
                                    QStringLiteral("Excel文件 (*.xlsx)"));
        else if (kind == "open")
            chosen = files.openFile(&opener, QStringLiteral("打开"), dir.path(), QString());
        else
            chosen = files.chooseFolder(&opener, QStringLiteral("选择文件夹"), dir.path());
        QVERIFY(!chosen);
        QCOMPARE(folderType, QStringLiteral("文件夹"));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
        const QRect screen(0, 0, 1024, 768);
        QVERIFY2(screen.contains(frame) && frame.height() + kTitleBar <= screen.height(),
                 qPrintable(QString("%1x%2 at %3,%4").arg(frame.width()).arg(frame.height()).arg(frame.x()).arg(frame.y())));
    }
};

QTEST_MAIN(TstFileDialogs)
#include "tst_filedialogs.moc"

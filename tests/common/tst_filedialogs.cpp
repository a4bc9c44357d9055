#include "app/application.h"
#include "common/ui/filedialogs.h"
#include "common/ui/printservice.h"
#include "support/fakes.h"
#include "support/modal.h"
#include "support/screen.h"
#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPushButton>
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

// What a chooser shows of a folder holding a folder "收费报表" and two files.
struct ChooserLook {
    QString folderType;  // the type column of the folder
    QStringList cut;     // cutTexts()
    QRect frame;
};

// Looks at a chooser showing `rows` entries, then closes it.
void look(QDialog* d, int rows, ChooserLook& seen)
{
    auto* chooser = qobject_cast<QFileDialog*>(d);
    QVERIFY(chooser);
    seen.frame = d->frameGeometry();
    auto* view = d->findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(view && view->isVisible());
    QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), rows);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex name = view->model()->index(r, 0, view->rootIndex());
        if (name.data().toString() == QStringLiteral("收费报表"))
            seen.folderType = view->model()->index(r, 2, view->rootIndex()).data().toString();
    }
    seen.cut = cutTexts(view);
    d->reject();
}

// A folder holding a folder and two files of 1.2 MB.
void fillFolder(const QTemporaryDir& dir)
{
    QVERIFY(QDir(dir.path()).mkpath("收费报表"));
    for (const char* name : {"收费明细2026年12月.xlsx", "收据.pdf"}) {
        QFile f(dir.filePath(QString::fromUtf8(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1234567, 'x'));
    }
}

// In Qt's print dialog: 打印到文件 into `file`, its chooser "…" opened.
void browseForTheFile(QDialog* print, const QString& file, ChooserLook& seen)
{
    QVERIFY(qobject_cast<QPrintDialog*>(print));
    auto* name = print->findChild<QLineEdit*>(QStringLiteral("filename"));
    QVERIFY(name && name->isEnabled());
    name->setText(file);
    auto* browse = print->findChild<QAbstractButton*>(QStringLiteral("fileBrowser"));
    QVERIFY(browse && browse->isEnabled());
    test::onModal([&seen](QDialog* d) { look(d, 3, seen); });
    QTest::mouseClick(browse, Qt::LeftButton);
    print->reject();
}

class NoPages : public PageSource {
public:
    int pageCount() const override { return 1; }
    void paintPage(QPainter&, int) const override {}
};

QPageLayout a4()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
}

void checkLook(const ChooserLook& seen)
{
    QCOMPARE(seen.folderType, QStringLiteral("文件夹"));
    QVERIFY2(seen.cut.isEmpty(), qPrintable(seen.cut.join("; ")));
    const QRect screen(0, 0, 1024, 768);
    QVERIFY2(screen.contains(seen.frame) && seen.frame.height() + kTitleBar <= screen.height(),
             qPrintable(QString("%1x%2 at %3,%4")
                            .arg(seen.frame.width())
                            .arg(seen.frame.height())
                            .arg(seen.frame.x())
                            .arg(seen.frame.y())));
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
        fillFolder(dir);
        QWidget opener;  // a window of the program, over the whole screen
        opener.resize(1024, 768);
        opener.show();
        ChooserLook seen;
        // The folder, and the files the filter lets through.
        const int rows = kind == "folder" ? 1 : kind == "save" ? 2 : 3;
        test::onModal([&](QDialog* d) { look(d, rows, seen); });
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
        checkLook(seen);
    }

    // The chooser of 打印到文件 ("…") in Qt's print dialog, the way a clerk
    // without a printer takes a receipt to a PDF file: as the program's own,
    // whichever way the print dialog was reached.
    void printToFileChooserReadsWhole_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("print dialog") << "dialog";
        QTest::newRow("page preview") << "page preview";
        QTest::newRow("receipt preview") << "preview";
    }
    void printToFileChooserReadsWhole()
    {
        QFETCH(QString, way);
        QTemporaryDir dir;
        fillFolder(dir);
        const QString pdf = dir.filePath("收据.pdf");
        ChooserLook seen;
        test::FakePrompter prompter;
        QtPrintService service(nullptr, &prompter);
        if (way == "dialog") {
            test::onModal([&](QDialog* print) { browseForTheFile(print, pdf, seen); });
            QVERIFY(!service.printWithDialog(nullptr, a4(), QStringLiteral("收费收据"), [](QPagedPaintDevice&) {}));
        } else if (way == "page preview") {
            const NoPages pages;
            test::onModal([&](QDialog* preview) {
                test::onModal([&](QDialog* print) { browseForTheFile(print, pdf, seen); });
                QTest::mouseClick(test::child<QPushButton>(preview, "printButton"), Qt::LeftButton);
                preview->reject();
            });
            service.previewPages(nullptr, a4(), QStringLiteral("收费汇总报表"), pages);
        } else {
            test::onModal([&](QDialog* preview) {
                QVERIFY(qobject_cast<QPrintPreviewDialog*>(preview));
                QAction* print = test::previewPrintAction(preview);
                QVERIFY(print);
                test::onModal([&](QDialog* d) { browseForTheFile(d, pdf, seen); });
                print->trigger();
                preview->reject();
            });
            service.preview(nullptr, a4(), QStringLiteral("收费收据"), [](QPagedPaintDevice& device) {
                QPainter p(&device);
            });
        }
        checkLook(seen);
        QVERIFY(prompter.log.isEmpty());
    }
};

QTEST_MAIN(TstFileDialogs)
#include "tst_filedialogs.moc"

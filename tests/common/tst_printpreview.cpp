#include "common/ui/pagepreview.h"
#include "common/ui/printservice.h"
#include "common/ui/pdfoutput.h"
#include "base/errors.h"
#include "support/fakes.h"
#include "support/filesystem.h"
#include "support/modal.h"
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinterInfo>
#include <QRandomGenerator>
#include <optional>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace lk;
using lk::test::child;
using lk::test::onModal;

namespace {

// Pages that say their number, counting each page drawn.
class CountingPages : public PageSource {
public:
    explicit CountingPages(int n) : m_n(n) {}
    mutable QList<int> drawn;
    int pageCount() const override { return m_n; }
    void paintPage(QPainter& painter, int index) const override
    {
        drawn << index;
        const double mm = painter.device()->logicalDpiX() / 25.4;
        painter.drawText(QPointF(20 * mm, 20 * mm), QStringLiteral("第%1页").arg(index + 1));
    }

private:
    int m_n;
};

QPageLayout a4()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10));
}

// Pages of a picture that does not compress, another on each page: some
// 100 KB of PDF a page.
class HeavyPages : public PageSource {
public:
    explicit HeavyPages(int n) : m_n(n) {}
    int pageCount() const override { return m_n; }
    void paintPage(QPainter& painter, int index) const override
    {
        QImage noise(160, 160, QImage::Format_RGB32);
        QRandomGenerator random(quint32(index + 1));
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, random.generate() | 0xff000000u);
        const double mm = painter.device()->logicalDpiX() / 25.4;
        painter.drawText(QPointF(20 * mm, 20 * mm), QStringLiteral("第%1页").arg(index + 1));
        painter.drawImage(QRectF(20 * mm, 30 * mm, 100 * mm, 100 * mm), noise);
    }

private:
    int m_n;
};

QByteArray bytesOf(const QString& path)
{
    return test::fileBytes(path);
}

// A folder holding an earlier file of the name printed to, on a 64 KB disk
// of its own when asked; ok() is false when no such disk can be made.
class EarlierFile {
public:
    EarlierFile(const QString& name, bool smallDisk) : folder(m_dir.filePath("out")), path(folder + "/" + name)
    {
        QDir().mkpath(folder);
        if (smallDisk && !m_disk.emplace(folder, 64 * 1024).ok())
            return;
        QFile f(path);
        m_ok = f.open(QIODevice::WriteOnly) && f.write("earlier") == 7;
    }
    bool ok() const { return m_ok; }
    // The earlier file as it was, alone in its folder.
    bool kept() const
    {
        return bytesOf(path) == "earlier"
               && QDir(folder).entryList(QDir::Files | QDir::Hidden) == QStringList{QFileInfo(path).fileName()};
    }

private:
    QTemporaryDir m_dir;
    std::optional<test::SmallDisk> m_disk;
    bool m_ok = false;

public:
    const QString folder;
    const QString path;
};

// Answers Qt's print dialog: printing to the PDF file `file`, which exists
// (when Qt asks whether to replace it: yes).
void printToExistingFile(QDialog* d, const QString& file)
{
    auto* name = d->findChild<QLineEdit*>(QStringLiteral("filename"));
    QVERIFY(name && name->isEnabled());
    name->setText(file);
    test::onModal(
        [](QDialog* box) {
            auto* question = qobject_cast<QMessageBox*>(box);
            QVERIFY(question);
            question->button(QMessageBox::Yes)->click();
        },
        test::ModalShows::Maybe);
    QMetaObject::invokeMethod(d, "accept");
}

}  // namespace

class TstPrintPreview : public QObject {
    Q_OBJECT
private slots:
    // A preview of thousands of pages draws what it shows, keeps a few, and
    // goes to the last page without drawing the ones between.
    void drawsOnlyThePagesInSight()
    {
        test::FakeProgressService progress;
        QtPrintService service(&progress);
        const CountingPages pages(3000);
        int drawnAtOpening = -1, drawnAtLast = -1, kept = -1;
        QString labelAtLast;
        onModal([&](QDialog* d) {
            auto* preview = qobject_cast<PagePreviewDialog*>(d);
            QVERIFY(preview);
            QTest::qWait(50);
            drawnAtOpening = int(pages.drawn.size());
            QTest::mouseClick(child<QPushButton>(d, "lastButton"), Qt::LeftButton);
            QTest::qWait(50);
            drawnAtLast = int(pages.drawn.size());
            labelAtLast = child<QLabel>(d, "pageLabel")->text();
            for (int i = 0; i < 20; ++i)
                QTest::mouseClick(child<QPushButton>(d, "prevButton"), Qt::LeftButton);
            QTest::qWait(50);
            kept = preview->keptPages();
            QTest::mouseClick(child<QPushButton>(d, "closeButton"), Qt::LeftButton);
        });
        service.previewPages(nullptr, a4(), QStringLiteral("收费汇总报表"), pages);
        QVERIFY2(drawnAtOpening >= 1 && drawnAtOpening <= 3, qPrintable(QString::number(drawnAtOpening)));
        QVERIFY(pages.drawn.startsWith(0));
        QVERIFY2(drawnAtLast - drawnAtOpening <= 3, qPrintable(QString::number(drawnAtLast)));
        QVERIFY(pages.drawn.mid(drawnAtOpening).contains(2999));
        QCOMPARE(labelAtLast, QStringLiteral("第3000页/共3000页"));
        QVERIFY(kept >= 1 && kept <= 6);
        QVERIFY(pages.drawn.size() < 40);
        QVERIFY(progress.tasks.empty());  // nothing printed
    }

    // Printing from the preview draws every page once, to the end; a cancel
    // leaves no PDF behind.
    void printsEveryPageOrNoFile()
    {
        QTemporaryDir dir;
        const CountingPages pages(12);
        test::FakeProgressService progress;
        const QString pdf = dir.filePath("all.pdf");
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPageLayout(a4());
            QVERIFY(printPagesOn(printer, pages, progress, nullptr, "t"));
        }
        QCOMPARE(pages.drawn.size(), 12);
        QCOMPARE(progress.lastTask().last, 12);
        QCOMPARE(progress.lastTask().total, 12);
        const QString text = test::pdfText(pdf);
        QVERIFY(text.contains(QStringLiteral("第1页")));
        QVERIFY(text.contains(QStringLiteral("第12页")));

        pages.drawn.clear();
        progress.cancelAt = 4;
        const QString cut = dir.filePath("cut.pdf");
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(cut);
            printer.setPageLayout(a4());
            QVERIFY(!printPagesOn(printer, pages, progress, nullptr, "t"));
        }
        QCOMPARE(pages.drawn.size(), 4);
        QVERIFY(!QFile::exists(cut));
    }

    // Printing onto a PDF that exists: a cancel keeps the earlier file as it
    // was, a print to the end replaces it; nothing is left beside it.
    void cancelledPrintKeepsTheEarlierFile()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath("list.pdf");
        {
            QFile f(pdf);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier");
        }
        const CountingPages pages(6);
        const auto print = [&](qint64 cancelAt) {
            test::FakeProgressService progress;
            progress.cancelAt = cancelAt;
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPageLayout(a4());
            const bool done = printPagesOn(printer, pages, progress, nullptr, "t");
            [&] { QCOMPARE(printer.outputFileName(), pdf); }();
            return done;
        };
        QVERIFY(!print(3));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("earlier"));
        f.close();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.pdf"});

        QVERIFY(print(-1));
        const QString text = test::pdfText(pdf);
        QVERIFY(text.contains(QStringLiteral("第6页")));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.pdf"});
    }
    // 打印 in the preview (the receipt's, the voucher's, the designer's)
    // into a folder that takes no file: the program goes on, the clerk is
    // told the folder and its cause, the preview stays open for another try
    // and the earlier file is as it was.
    void previewPrintIntoAReadOnlyFolder()
    {
        const EarlierFile earlier("收据.pdf", false);
        QVERIFY(earlier.ok());
        const QString folder = earlier.folder, pdf = earlier.path;
        test::ReadOnlyPath readOnly(folder);
        if (!readOnly.ok())
            QSKIP("no read-only folder can be made here");
        // Qt's print dialog opens the file itself before it lets the print go.
        test::WritableFile file(pdf);
        if (!file.ok())
            QSKIP("no writable file in a read-only folder can be made here");
        test::FakePrompter prompter;
        test::FakeProgressService progress;
        QtPrintService service(&progress, &prompter);
        int drawn = 0;
        bool stayedOpen = false;
        test::onModal([&](QDialog* preview) {
            QVERIFY(qobject_cast<QPrintPreviewDialog*>(preview));
            QAction* print = test::previewPrintAction(preview);
            QVERIFY(print);
            test::onModal([&](QDialog* d) { printToExistingFile(d, pdf); });
            print->trigger();
            stayedOpen = preview->isVisible();
            preview->reject();
        });
        service.preview(nullptr, a4(), QStringLiteral("收费收据"), [&](QPagedPaintDevice& device) {
            QPainter p(&device);
            p.drawText(QPointF(100, 100), QStringLiteral("收据"));
            ++drawn;
        });
        QVERIFY(drawn >= 1);
        QCOMPARE(prompter.log.size(), 1);
        const QString cause = ::geteuid() == 0 ? "文件系统是只读的" : "没有权限";
        QCOMPARE(prompter.log[0], "error:打印失败：无法在“" + folder + "”中创建文件：" + cause);
        QVERIFY(stayedOpen);
        QVERIFY(earlier.kept());
    }

    // Writes that fail part way (a full disk, a file-size limit) are found
    // before the move: the print fails with its cause and the earlier file
    // stays. Both ways of printing: page by page, and a renderer's.
    void failedWritesKeepTheEarlierFile_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<bool>("pageByPage");
        QTest::addColumn<QString>("cause");
        QTest::newRow("full disk, page by page") << true << true << "磁盘已满";
        QTest::newRow("full disk, renderer") << true << false << "磁盘已满";
        QTest::newRow("size limit, page by page") << false << true << "文件超过了允许的大小";
        QTest::newRow("size limit, renderer") << false << false << "文件超过了允许的大小";
    }
    void failedWritesKeepTheEarlierFile()
    {
        QFETCH(bool, fullDisk);
        QFETCH(bool, pageByPage);
        QFETCH(QString, cause);
        const EarlierFile earlier("list.pdf", fullDisk);
        if (!earlier.ok())
            QSKIP("a small disk needs root");
        const QString pdf = earlier.path;
        const HeavyPages pages(8);
        test::FakeProgressService progress;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageLayout(a4());
        QString said;
        bool done = true;
        try {
            std::optional<test::FileSizeLimit> limit;
            if (!fullDisk)
                limit.emplace(64 * 1024);
            if (pageByPage) {
                done = printPagesOn(printer, pages, progress, nullptr, "t");
            } else {
                renderOnPrinter(printer, [&pages](QPagedPaintDevice& device) {
                    QPainter p(&device);
                    for (int i = 0; i < pages.pageCount(); ++i) {
                        if (i > 0)
                            device.newPage();
                        pages.paintPage(p, i);
                    }
                });
            }
        } catch (const AppError& e) {
            said = e.message();
            done = false;
        }
        QVERIFY(!done);
        QCOMPARE(said, "打印失败：无法写入文件“" + pdf + "”：" + cause);
        QVERIFY(earlier.kept());
    }

    // A PDF without its end (here: a renderer that drew no page, so the
    // writer never began) is not moved onto the earlier file.
    void pdfWithoutItsEndIsNotMoved()
    {
        const EarlierFile earlier("收据.pdf", false);
        QVERIFY(earlier.ok());
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(earlier.path);
        QVERIFY_THROWS_EXCEPTION(AppError, renderOnPrinter(printer, [](QPagedPaintDevice&) {}));
        QVERIFY(earlier.kept());
    }

    // 打印 in the page preview: a print that fails says its cause once; one
    // the clerk cancels says nothing. The earlier file stays either way.
    void pagePreviewSaysAFailedPrint_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("disk full") << false;
        QTest::newRow("cancelled") << true;
    }
    void pagePreviewSaysAFailedPrint()
    {
        QFETCH(bool, cancelled);
        const EarlierFile earlier("收费汇总.pdf", !cancelled);
        if (!earlier.ok())
            QSKIP("a small disk needs root");
        const QString pdf = earlier.path;
        const HeavyPages pages(8);
        test::FakePrompter prompter;
        test::FakeProgressService progress;
        progress.cancelAt = cancelled ? 3 : -1;
        QtPrintService service(&progress, &prompter);
        test::onModal([&](QDialog* preview) {
            test::onModal([&](QDialog* d) { printToExistingFile(d, pdf); });
            QTest::mouseClick(test::child<QPushButton>(preview, "printButton"), Qt::LeftButton);
            preview->reject();
        });
        service.previewPages(nullptr, a4(), QStringLiteral("收费汇总报表"), pages);
        QCOMPARE(progress.tasks.size(), size_t(1));
        QCOMPARE(progress.lastTask().cancelled, cancelled);
        QCOMPARE(prompter.log,
                 cancelled ? QStringList{} : QStringList{"error:打印失败：无法写入文件“" + pdf + "”：磁盘已满"});
        QVERIFY(earlier.kept());
    }

    // Without a printer Qt offers a PDF writer with no file, which prints
    // nothing: a direct print says it printed nothing, so that the caller
    // offers the preview.
    void directPrintWithoutAPrinter()
    {
        if (!QPrinterInfo::availablePrinters().isEmpty())
            QSKIP("this machine has a printer");
        test::FakePrompter prompter;
        QtPrintService service(nullptr, &prompter);
        bool drawn = false;
        QVERIFY(!service.printDirect(a4(), "t", [&drawn](QPagedPaintDevice&) { drawn = true; }));
        QVERIFY(!drawn);
        QVERIFY(prompter.log.isEmpty());
    }
};

QTEST_MAIN(TstPrintPreview)
#include "tst_printpreview.moc"

#include "common/ui/pagepreview.h"
#include "common/ui/realservices.h"
#include "support/fakes.h"
#include "support/modal.h"
#include <QDir>
#include <QFile>
#include <QLabel>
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
};

QTEST_MAIN(TstPrintPreview)
#include "tst_printpreview.moc"

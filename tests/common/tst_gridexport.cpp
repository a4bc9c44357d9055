#include "common/ui/gridexport.h"
#include "common/ui/gridview.h"
#include "common/ui/progressdialogs.h"
#include "common/ui/xlsxworkbook.h"
#include "common/ui/zipparts.h"
#include "base/errors.h"
#include <optional>
#include <unistd.h>
#include "db/pagedquery.h"
#include "support/fakes.h"
#include "support/filesystem.h"
#include "support/modal.h"
#include "support/xlsx.h"
#include <QScopeGuard>
#include <QSemaphore>
#include <atomic>
#include <QProgressDialog>
#include <QPushButton>
#include "db/resultrows.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace lk;
using lk::test::readXlsx;
using lk::test::Sheet;

namespace {

std::shared_ptr<ResultSet> sampleRows()
{
    auto rs = std::make_shared<ResultSet>();
    rs->columns = {"fjbh", "secret", "je", "rq", "bz", "sl"};
    for (int i = 0; i < rs->columns.size(); ++i)
        rs->index.insert(rs->columns[i], i);
    rs->rows = {
        {"A101", "x", 0.1 + 0.2, "2024-05-01", QVariant(), qint64(3)},
        {"0012", "y", 1234567.123456789, "2024-12-31", "备注", qint64(-7)},
        {"B7", "z", 1e15, QVariant(), "", qint64(0)},
    };
    return rs;
}

// Records the label the work is under and what it reached; cancels as soon
// as a given label shows.
class LabelProgress : public ProgressService {
public:
    QStringList labels;
    QString cancelOn;
    bool cancelled = false;
    qint64 last = -1;
    qint64 shownAt = -2;  // the value reached when showNow() came; -2: never
    QString label() const { return labels.isEmpty() ? QString() : labels.last(); }

    std::unique_ptr<ProgressTask> start(QWidget*, const QString&, const QString& label, qint64, bool) override
    {
        labels = {label};
        return std::make_unique<Task>(this);
    }

private:
    struct Task : ProgressTask {
        explicit Task(LabelProgress* p) : p(p) {}
        LabelProgress* p;
        void setLabel(const QString& text) override
        {
            p->labels << text;
            if (text == p->cancelOn)
                p->cancelled = true;
        }
        bool advance(qint64 done) override
        {
            p->last = done;
            return !p->cancelled;
        }
        bool cancelled() const override { return p->cancelled; }
        void showNow() override
        {
            if (p->shownAt == -2)
                p->shownAt = p->last;
        }
    };
};

std::shared_ptr<ResultSet> manyRows(int n)
{
    auto rs = std::make_shared<ResultSet>(*sampleRows());
    rs->rows.clear();
    for (int i = 0; i < n; ++i)
        rs->rows.push_back({QString("R%1").arg(i), "s", i / 100.0, "2024-01-01", QStringLiteral("第%1行").arg(i),
                            qint64(i)});
    return rs;
}

// TMPDIR naming `folder` while this lives.
class TmpDirNaming {
public:
    explicit TmpDirNaming(const QString& folder)
        : m_saved(qgetenv("TMPDIR")), m_had(qEnvironmentVariableIsSet("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(folder));
    }
    ~TmpDirNaming()
    {
        if (m_had)
            qputenv("TMPDIR", m_saved);
        else
            qunsetenv("TMPDIR");
    }

private:
    QByteArray m_saved;
    bool m_had;
};

// The system's temporary folder (where the export keeps its rows) on a
// small disk of its own while this lives.
class SmallTempFolder {
public:
    SmallTempFolder(const QString& folder, qint64 bytes)
        : m_made(QDir().mkpath(folder)), disk(folder, bytes), m_tmpDir(folder)
    {
    }
    bool ok() const { return m_made && disk.ok(); }

private:
    bool m_made;

public:
    test::SmallDisk disk;

private:
    TmpDirNaming m_tmpDir;
};

// What a folder made read-only in place says to a file made in it.
QString readOnlyCause()
{
    return ::geteuid() == 0 ? QStringLiteral("文件系统是只读的") : QStringLiteral("没有权限");
}

QByteArray fileBytes(const QString& path)
{
    return test::fileBytes(path);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// After a failed or cancelled export: the earlier file as it was, alone in
// its folder, and nothing opened.
void earlierFileKept(const test::TestEnv& env, const QString& file)
{
    QCOMPARE(fileBytes(file), QByteArray("earlier"));
    QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList({"*.xlsx", "*.tmp"}, QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(file).fileName()});
    QVERIFY(env.desktop.opened.isEmpty());
}

void ageFile(const QString& path, qint64 secs)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-secs), QFileDevice::FileModificationTime));
}

}  // namespace

class TstGridExport : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<DataGrid> makeGrid(std::shared_ptr<const ResultSet> rs)
    {
        auto g = std::make_unique<DataGrid>();
        g->setColumns(
            {{"fjbh", "房间编号"}, {"secret", "隐藏"}, {"je", "金额"}, {"rq", "日期"}, {"bz", "备注"}, {"sl", "数量"}});
        g->setResult(std::move(rs));
        return g;
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("python3").isEmpty())
            QSKIP("python3 is needed to read the workbook back");
    }

    void writesVisibleColumnsAsText()
    {
        test::TestEnv env;
        auto grid = makeGrid(sampleRows());
        grid->setColumnHidden(2, true);  // "隐藏"
        grid->setCurrentRow(1);
        grid->setColumnWidth(0, 10);  // narrower than its header
        const QString file = env.path("out.xlsx");
        env.files.results.push_back(file);

        QVERIFY(ExportGridToExcel(env.ctx, nullptr, grid.get()));
        QCOMPARE(env.desktop.opened, QStringList{file});
        // The clerk is told where the file is.
        QCOMPARE(env.prompter.log, QStringList{"info:提示:文件已保存到“" + file + "”。"});
        QCOMPARE(grid->currentRow(), 1);

        const Sheet s = readXlsx(file);
        QCOMPARE(s.rows, 4);
        // Header: no "序号", the hidden column closed up.
        QCOMPARE(s.text("A1"), QString("房间编号"));
        QCOMPARE(s.text("B1"), QString("金额"));
        QCOMPARE(s.text("C1"), QString("日期"));
        QCOMPARE(s.text("D1"), QString("备注"));
        QCOMPARE(s.text("E1"), QString("数量"));
        QCOMPARE(s.lastColumn(1), QChar('E'));
        // Every column is wide enough for its header: a Chinese character takes two units.
        QVERIFY2(s.width(1) >= 8, qPrintable(QString::number(s.width(1))));
        for (int c = 2; c <= 5; ++c)
            QVERIFY2(s.width(c) >= 4, qPrintable(QString::number(s.width(c))));
        QCOMPARE(s.lastColumn(2), QChar('E'));

        QCOMPARE(s.text("A2"), QString("A101"));
        QCOMPARE(s.text("B2"), QString("0.3"));
        QCOMPARE(s.text("C2"), QString("2024-05-01"));
        QCOMPARE(s.text("E2"), QString("3"));
        QCOMPARE(s.text("A3"), QString("0012"));  // leading zeros kept: text
        QCOMPARE(s.text("B3"), QString("1234567.12345679"));
        QCOMPARE(s.text("C3"), QString("2024-12-31"));
        QCOMPARE(s.text("D3"), QString("备注"));
        QCOMPARE(s.text("E3"), QString("-7"));
        QCOMPARE(s.text("B4"), QString("1000000000000000"));

        // Null: an empty cell that is still formatted as text.
        QVERIFY(s.has("D2"));
        QVERIFY(s.value("D2").isNull());
        QVERIFY(s.value("C4").isNull());
        for (const char* ref : {"A1", "A2", "B3", "C2", "D2", "E4"})
            QVERIFY2(s.fmt(ref) == 49, qPrintable(ref));  // 49 = "@"
    }

    void allColumnsIncludeRowNumbers()
    {
        test::TestEnv env;
        auto grid = makeGrid(sampleRows());
        const QString file = env.path("all.xlsx");
        env.files.results.push_back(file);
        QVERIFY(ExportAllGridColumnsToExcel(env.ctx, nullptr, grid.get()));
        const Sheet s = readXlsx(file);
        QCOMPARE(s.text("A1"), QString("序号"));
        QCOMPARE(s.text("A2"), QString("1"));
        QCOMPARE(s.text("A4"), QString("3"));
        QCOMPARE(s.text("B2"), QString("A101"));
        QCOMPARE(s.text("C2"), QString("x"));
    }

    void fileNameSuffix_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("plain") << "report"
                               << "report.xlsx";
        QTest::newRow("xlsx") << "report.xlsx"
                              << "report.xlsx";
        QTest::newRow("upper") << "REPORT.XLSX"
                               << "REPORT.XLSX";
        QTest::newRow("old xls") << "report.xls"
                                 << "report.xlsx";
        QTest::newRow("chinese") << "房间列表"
                                 << "房间列表.xlsx";
    }
    void fileNameSuffix()
    {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        test::TestEnv env;
        auto grid = makeGrid(sampleRows());
        env.files.results.push_back(env.path(typed));
        QVERIFY(ExportGridToExcel(env.ctx, nullptr, grid.get()));
        QVERIFY(QFile::exists(env.path(saved)));
        QCOMPARE(env.desktop.opened, QStringList{env.path(saved)});
    }

    void overwriteQuestion()
    {
        test::TestEnv env;
        auto grid = makeGrid(sampleRows());
        const QString file = env.path("old.xlsx");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old contents");
        }
        // No: the old file stays as it was.
        env.files.results.push_back(file);
        env.prompter.answers = {false};
        QVERIFY(!ExportGridToExcel(env.ctx, nullptr, grid.get()));
        QCOMPARE(env.prompter.log, QStringList{"ask:该文件已经存在，要覆盖吗？"});
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old contents"));
        f.close();
        QVERIFY(env.desktop.opened.isEmpty());

        // "old" typed without the suffix is still the same file.
        env.prompter.clear();
        env.files.results.push_back(env.path("old"));
        env.prompter.answers = {true};
        QVERIFY(ExportGridToExcel(env.ctx, nullptr, grid.get()));
        QCOMPARE(env.prompter.log,
                 (QStringList{"ask:该文件已经存在，要覆盖吗？", "info:提示:文件已保存到“" + file + "”。"}));
        QCOMPARE(readXlsx(file).text("A2"), QString("A101"));
        // Only the workbook is left, no temporary file beside it.
        QCOMPARE(QDir(env.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.xlsx"});
    }

    void cancelAndEmpty()
    {
        test::TestEnv env;
        auto grid = makeGrid(sampleRows());
        QVERIFY(ExportGridToExcel(env.ctx, nullptr, grid.get()));  // dialog cancelled
        QCOMPARE(env.files.captions.size(), 1);
        QVERIFY(env.desktop.opened.isEmpty());

        auto empty = std::make_shared<ResultSet>(*sampleRows());
        empty->rows.clear();
        grid->setResult(empty);
        QVERIFY(!ExportGridToExcel(env.ctx, nullptr, grid.get()));
        QCOMPARE(env.files.captions.size(), 1);  // no dialog for an empty grid
        QVERIFY(env.prompter.log.isEmpty());
    }

    void rowLimitAsksAndWritesTheLimit()
    {
        test::TestEnv env;
        auto rs = sampleRows();
        for (int i = 0; i < 7; ++i)
            rs->rows.push_back({QString("C%1").arg(i), "", 1.0, "2024-01-01", QVariant(), qint64(i)});
        auto grid = makeGrid(rs);  // 10 rows
        const QString ask = "ask:需要导出的数据过大，Excel最大只能容纳9行，只能导出前8行数据，是否还要继续？";

        env.prompter.answers = {false};
        env.files.results.push_back(env.path("big.xlsx"));
        QVERIFY(!detail::exportGrid(env.ctx, nullptr, grid.get(), false, QString(), 8));
        QCOMPARE(env.prompter.log, QStringList{ask});
        QVERIFY(!QFile::exists(env.path("big.xlsx")));

        env.prompter.clear();
        env.prompter.answers = {true};
        QVERIFY(detail::exportGrid(env.ctx, nullptr, grid.get(), false, QString(), 8));
        QCOMPARE(env.prompter.log, (QStringList{ask, "info:提示:文件已保存到“" + env.path("big.xlsx") + "”。"}));
        const Sheet s = readXlsx(env.path("big.xlsx"));
        QCOMPARE(s.rows, 9);
        QCOMPARE(s.text("A9"), QString("C4"));

        // Within the limit: no question, every row.
        env.prompter.clear();
        env.files.results.push_back(env.path("fits.xlsx"));
        QVERIFY(detail::exportGrid(env.ctx, nullptr, grid.get(), false, QString(), 10));
        QCOMPARE(env.prompter.log, QStringList{"info:提示:文件已保存到“" + env.path("fits.xlsx") + "”。"});
        QCOMPARE(readXlsx(env.path("fits.xlsx")).rows, 11);
    }

    // A cancel leaves no file and no temporary one; a file of that name
    // written before stays as it was.
    void cancelledExportLeavesNoFile_data()
    {
        QTest::addColumn<bool>("earlierFile");
        QTest::addColumn<int>("cancelAt");
        QTest::newRow("new file, first row") << false << 1;
        QTest::newRow("new file, while saving") << false << 4;
        QTest::newRow("earlier file kept") << true << 2;
    }
    void cancelledExportLeavesNoFile()
    {
        QFETCH(bool, earlierFile);
        QFETCH(int, cancelAt);
        test::TestEnv env;
        auto grid = makeGrid(sampleRows());
        QVERIFY(QDir(env.dir.path()).mkpath("exports"));
        const QString file = env.path("exports/out.xlsx");
        if (earlierFile) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier");
        }
        env.files.results.push_back(file);
        env.progress.cancelAt = cancelAt;  // 3 rows, then the saving as step 4
        QVERIFY(!ExportGridToExcel(env.ctx, nullptr, grid.get()));
        const auto& task = env.progress.lastTask();
        QVERIFY(task.cancellable);
        QVERIFY(task.cancelled);
        QVERIFY(task.closed);
        QVERIFY(env.desktop.opened.isEmpty());
        QCOMPARE(QDir(env.path("exports")).entryList(QDir::Files | QDir::Hidden), earlierFile ? QStringList{"out.xlsx"} : QStringList{});
        if (earlierFile) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("earlier"));
        }
        // Nothing said after the cancel: the clerk asked for it.
        QCOMPARE(env.prompter.log, earlierFile ? QStringList{"ask:该文件已经存在，要覆盖吗？"} : QStringList{});
    }

    // A cancelled export keeps no file open: the workbook's row store is
    // closed with it.
    void cancelledExportKeepsNoFileOpen()
    {
        test::TestEnv env;
        auto grid = makeGrid(sampleRows());
        const auto openFiles = [] {
            return QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
        };
        const auto cancelled = [&] {
            env.files.results.push_back(env.path("out.xlsx"));
            env.progress.cancelAt = 2;
            return !ExportGridToExcel(env.ctx, nullptr, grid.get());
        };
        QVERIFY(cancelled());  // what a first export opens for good
        const qsizetype before = openFiles();
        for (int i = 0; i < 3; ++i)
            QVERIFY(cancelled());
        QCOMPARE(openFiles(), before);
    }

    void progressReachesItsEnd()
    {
        test::TestEnv env;
        auto grid = makeGrid(sampleRows());
        env.files.results.push_back(env.path("done.xlsx"));
        QVERIFY(ExportGridToExcel(env.ctx, nullptr, grid.get()));
        const auto& task = env.progress.lastTask();
        QCOMPARE(task.last, task.total);
        QVERIFY(task.total > 3);
        QVERIFY(task.closed && !task.cancelled);
        QCOMPARE(readXlsx(env.path("done.xlsx")).rows, 4);
    }

    // The real dialog, its "取消" clicked.
    void cancelButtonOfTheDialog()
    {
        test::TestEnv env;
        QtProgressService real(0);
        env.ctx.progress = &real;
        auto grid = makeGrid(sampleRows());
        const QString file = env.path("clicked.xlsx");
        env.files.results.push_back(file);
        bool clicked = false;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<QProgressDialog*>(w);
                if (!d || !d->isVisible())
                    continue;
                for (QPushButton* b : d->findChildren<QPushButton*>())
                    if (b->text() == QStringLiteral("取消")) {
                        QTest::mouseClick(b, Qt::LeftButton);
                        clicked = true;
                    }
            }
        });
        QVERIFY(!ExportGridToExcel(env.ctx, nullptr, grid.get()));
        QVERIFY(clicked);
        QVERIFY(!QFile::exists(file));
        QVERIFY(env.desktop.opened.isEmpty());
    }

    // A long export shows its progress before the first row, and packs the
    // workbook while the event loop turns (the window keeps painting).
    void longExportShowsAtOnceAndSavesWhileTheLoopTurns()
    {
        test::TestEnv env;
        LabelProgress progress;
        env.ctx.progress = &progress;
        auto grid = makeGrid(manyRows(30000));
        const QString file = env.path("long.xlsx");
        env.files.results.push_back(file);
        int beatsWhileSaving = 0;
        QTimer beat;
        beat.setInterval(1);
        connect(&beat, &QTimer::timeout, [&] { beatsWhileSaving += progress.label() == "正在保存Excel文件…"; });
        beat.start();
        QVERIFY(ExportGridToExcel(env.ctx, nullptr, grid.get()));
        beat.stop();
        QCOMPARE(progress.shownAt, -1);
        QVERIFY2(beatsWhileSaving > 0, "the workbook was packed with the event loop held");
        QCOMPARE(progress.last, 30000 + 30000 / 10 + 1);
        const Sheet s = readXlsx(file);
        QCOMPARE(s.rows, 30001);
        QCOMPARE(s.at(30000, 0).toString(), QString("R29999"));
        QCOMPARE(s.at(30000, 2).toString(), QString("299.99"));
        QCOMPARE(s.at(12346, 4).toString(), QStringLiteral("第12345行"));

        // A short one is over within a frame: no progress shown.
        LabelProgress quick;
        env.ctx.progress = &quick;
        auto small = makeGrid(sampleRows());
        env.files.results.push_back(env.path("short.xlsx"));
        QVERIFY(ExportGridToExcel(env.ctx, nullptr, small.get()));
        QCOMPARE(quick.shownAt, -2);
    }

    // "取消" while the workbook is being packed: the wait goes on until the
    // library is done, then the file is dropped and the earlier one stays.
    void cancelWhileSavingKeepsTheEarlierFile()
    {
        test::TestEnv env;
        LabelProgress progress;
        progress.cancelOn = "正在保存Excel文件…";
        env.ctx.progress = &progress;
        auto grid = makeGrid(manyRows(5000));
        QVERIFY(QDir(env.dir.path()).mkpath("exports"));
        const QString file = env.path("exports/out.xlsx");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier");
        }
        env.files.results.push_back(file);
        QVERIFY(!ExportGridToExcel(env.ctx, nullptr, grid.get()));
        QVERIFY(progress.labels.contains("正在取消…"));
        QCOMPARE(QDir(env.path("exports")).entryList(QDir::Files | QDir::Hidden), QStringList{"out.xlsx"});
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("earlier"));
        QVERIFY(env.desktop.opened.isEmpty());
        QCOMPARE(env.prompter.log, QStringList{"ask:该文件已经存在，要覆盖吗？"});
    }

    // The real progress dialog: shown for a long export, its "取消" clicked
    // while the workbook is being packed is heard, and the earlier file stays.
    void cancelClickedWhileSaving()
    {
        test::TestEnv env;
        QtProgressService real;  // a long export does not wait the second before it shows
        env.ctx.progress = &real;
        auto grid = makeGrid(manyRows(30000));
        const QString file = env.path("earlier.xlsx");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier");
        }
        env.files.results.push_back(file);
        bool clicked = false;
        test::onModal([&](QDialog* d) {
            auto* dialog = qobject_cast<QProgressDialog*>(d);
            QVERIFY(dialog);
            // Still driving the dialog until the click.
            ++test::modal_detail::acting();
            auto* poll = new QTimer(dialog);
            poll->setInterval(2);
            connect(poll, &QTimer::timeout, dialog, [&clicked, dialog, poll] {
                if (dialog->labelText() != QStringLiteral("正在保存Excel文件…"))
                    return;
                poll->stop();
                --test::modal_detail::acting();
                for (QPushButton* b : dialog->findChildren<QPushButton*>())
                    if (b->text() == QStringLiteral("取消")) {
                        QTest::mouseClick(b, Qt::LeftButton);
                        clicked = true;
                    }
            });
            poll->start();
        });
        QVERIFY(!ExportGridToExcel(env.ctx, nullptr, grid.get()));
        QVERIFY(clicked);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("earlier"));
        QCOMPARE(QDir(env.dir.path()).entryList({"*.xlsx", "*.tmp"}, QDir::Files | QDir::Hidden),
                 QStringList{"earlier.xlsx"});
        QVERIFY(env.desktop.opened.isEmpty());
    }

    // What an export killed half way left beside its file goes at the next
    // export into that folder; a file another export is writing stays.
    void leftoverOfAKilledExportIsSwept()
    {
        test::TestEnv env;
        QVERIFY(QDir(env.dir.path()).mkpath("exports"));
        const QString killed = env.path("exports/.收费明细.AbCdEf.tmp");
        const QString running = env.path("exports/.收费明细.XyZabc.tmp");
        for (const QString& f : {killed, running}) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        ageFile(killed, 3600);
        auto grid = makeGrid(sampleRows());
        env.files.results.push_back(env.path("exports/out.xlsx"));
        QVERIFY(ExportGridToExcel(env.ctx, nullptr, grid.get()));
        QCOMPARE(QDir(env.path("exports")).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{".收费明细.XyZabc.tmp", "out.xlsx"}));
    }

    // A full temporary folder (where the rows wait for the packing, written
    // by a library that looks at none of its writes there): the clerk is
    // told once, with the folder and its cause, the earlier file stays and
    // nothing is left behind. Whether the rows, their copy for the packing
    // or a disk filled while packing meet it.
    // The rows stop soon after the folder fills (some 3,500 rows here), not
    // at the end of the list.
    void fullTemporaryFolder_data()
    {
        QTest::addColumn<qint64>("diskBytes");
        QTest::addColumn<int>("rows");
        QTest::addColumn<qint64>("leaveWhilePacking");  // -1: nothing filled meanwhile
        QTest::addColumn<QString>("said");
        QTest::addColumn<int>("rowsReached");  // at most, before the export stops
        QTest::newRow("the rows") << qint64(1) * 1024 * 1024 << 30000 << qint64(-1)
                                  << "无法写入临时文件夹“%1”：磁盘已满" << 10000;
        QTest::newRow("their copy for the packing") << qint64(4) * 1024 * 1024 << 8000 << qint64(-1)
                                                    << "临时文件夹“%1”没有保存Excel文件所需的空间：磁盘已满" << 8000;
        QTest::newRow("filled while packing") << qint64(8) * 1024 * 1024 << 8000 << qint64(512) * 1024
                                              << "Excel文件没有写完整，临时文件夹“%1”中的文件写入失败：磁盘可能已满"
                                              << 8000;
    }
    void fullTemporaryFolder()
    {
        QFETCH(qint64, diskBytes);
        QFETCH(int, rows);
        QFETCH(qint64, leaveWhilePacking);
        QFETCH(QString, said);
        QFETCH(int, rowsReached);
        test::TestEnv env;
        const QString tmp = env.path("tmp");
        SmallTempFolder folder(tmp, diskBytes);
        if (!folder.ok())
            QSKIP("a small disk needs root");
        QVERIFY(QDir(env.dir.path()).mkpath("exports"));
        const QString file = env.path("exports/out.xlsx");
        writeFile(file, "earlier");
        auto grid = makeGrid(manyRows(rows));
        if (leaveWhilePacking >= 0)
            detail::packingHook() = [&] { folder.disk.fill("filler", leaveWhilePacking); };
        const auto unhook = qScopeGuard([] { detail::packingHook() = nullptr; });
        env.files.results.push_back(file);
        QVERIFY(!ExportGridToExcel(env.ctx, nullptr, grid.get()));
        QCOMPARE(env.prompter.log.size(), 2);
        QCOMPARE(env.prompter.log[0], QString("ask:该文件已经存在，要覆盖吗？"));
        QCOMPARE(env.prompter.log[1], "error:导出Excel失败：" + said.arg(tmp));
        earlierFileKept(env, file);
        QCOMPARE(QDir(tmp).entryList(QDir::Files | QDir::Hidden), leaveWhilePacking >= 0 ? QStringList{"filler"} : QStringList{});
        const qint64 reached = env.progress.lastTask().last;
        QVERIFY2(reached <= rowsReached, qPrintable(QString("rows written: %1").arg(reached)));
    }

    // TMPDIR naming a folder that takes no file: the export keeps its rows,
    // the twin and the room it checks in /tmp, as the library would, and
    // saves the whole list.
    void temporaryFolderThatTakesNoFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("read-only") << "read-only";
        QTest::newRow("a file") << "file";
    }
    void temporaryFolderThatTakesNoFile()
    {
        QFETCH(QString, kind);
        test::TestEnv env;
        const QString tmp = env.path("tmp");
        std::optional<test::ReadOnlyPath> readOnly;
        if (kind == "read-only") {
            QVERIFY(QDir().mkpath(tmp));
            readOnly.emplace(tmp);
            if (!readOnly->ok())
                QSKIP("no read-only folder can be made here");
        } else if (kind == "file") {
            writeFile(tmp, "a file");
        }
        TmpDirNaming naming(tmp);
        auto grid = makeGrid(manyRows(3000));
        const QString file = env.path("out.xlsx");
        env.files.results.push_back(file);
        QVERIFY(ExportGridToExcel(env.ctx, nullptr, grid.get()));
        QCOMPARE(env.prompter.log, QStringList{"info:提示:文件已保存到“" + file + "”。"});
        const Sheet s = readXlsx(file);
        QCOMPARE(s.rows, 3001);
        QCOMPARE(s.at(3000, 0).toString(), QString("R2999"));
        QCOMPARE(QDir(env.dir.path()).entryList(QDir::Files | QDir::Hidden),
                 kind == "file" ? QStringList({"out.xlsx", "tmp"}) : QStringList{"out.xlsx"});
    }

    // No folder takes files: each is named with its cause.
    void noTemporaryFolderTakesFiles()
    {
        test::TestEnv env;
        const QString readOnly = env.path("ro"), gone = env.path("gone"), usable = env.path("ok");
        QVERIFY(QDir().mkpath(readOnly) && QDir().mkpath(usable));
        test::ReadOnlyPath ro(readOnly);
        if (!ro.ok())
            QSKIP("no read-only folder can be made here");
        TmpDirNaming naming(readOnly);
        QString said;
        try {
            detail::workbookTempFolder({gone});
        } catch (const AppError& e) {
            said = e.message();
        }
        QCOMPARE(said, "没有可以写入文件的临时文件夹（“" + readOnly + "”：" + readOnlyCause() + "；“" + gone
                           + "”：文件夹不存在）");
        // A workbook's rows nowhere else than in the folder it was given,
        // where the library would quietly take another.
        QString refused;
        try {
            detail::Workbook book(env.path("out.xlsx"), 1, readOnly);
        } catch (const AppError& e) {
            refused = e.message();
        }
        QCOMPARE(refused, "无法在临时文件夹“" + readOnly + "”中创建文件：" + readOnlyCause());
        QCOMPARE(detail::workbookTempFolder({gone, usable}), usable);
        TmpDirNaming unset{QString()};
        QCOMPARE(detail::workbookTempFolder({usable}), usable);
    }

    // Under a file-size limit (ulimit -f) the export says so, whether the
    // rows or the packing's copy of the sheet (a little longer) meet it;
    // the earlier file stays and nothing is left behind.
    void fileSizeLimit_data()
    {
        QTest::addColumn<bool>("rowsMeetIt");
        QTest::addColumn<QString>("said");
        QTest::newRow("the rows") << true << "无法写入临时文件夹“%1”：文件超过了允许的大小";
        QTest::newRow("the copy of the sheet")
            << false << "Excel文件没有写完整，临时文件夹“%1”中的文件写入失败：文件超过了允许的大小";
    }
    void fileSizeLimit()
    {
        QFETCH(bool, rowsMeetIt);
        QFETCH(QString, said);
        test::TestEnv env;
        const QString tmp = env.path("tmp");
        QVERIFY(QDir().mkpath(tmp));
        TmpDirNaming naming(tmp);
        auto grid = makeGrid(manyRows(5000));
        qint64 limit = 256 * 1024;
        if (!rowsMeetIt) {
            // The sheet as the packing writes it: all but its last byte fit.
            env.files.results.push_back(env.path("whole.xlsx"));
            QVERIFY(ExportGridToExcel(env.ctx, nullptr, grid.get()));
            const auto parts = zipPartSizes(env.path("whole.xlsx"));
            QVERIFY(parts.count("xl/worksheets/sheet1.xml"));
            limit = qint64(parts.at("xl/worksheets/sheet1.xml")) - 1;
            QVERIFY(QFile::remove(env.path("whole.xlsx")));
            env.prompter.clear();
            env.desktop.opened.clear();
        }
        QVERIFY(QDir(env.dir.path()).mkpath("exports"));
        const QString file = env.path("exports/out.xlsx");
        writeFile(file, "earlier");
        env.files.results.push_back(file);
        {
            test::FileSizeLimit limited(limit);
            QVERIFY(!ExportGridToExcel(env.ctx, nullptr, grid.get()));
        }
        QCOMPARE(env.prompter.log,
                 (QStringList{"ask:该文件已经存在，要覆盖吗？", "error:导出Excel失败：" + said.arg(tmp)}));
        earlierFileKept(env, file);
        QCOMPARE(QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    }

    // A long list whose rest fails to be read half way through the export:
    // the list's window says so (once), the export says nothing more and
    // keeps the earlier file.
    void failedReadOfTheRestIsSaidOnce()
    {
        test::TestEnv env;
        env.db.execRaw("create table t (iid integer primary key, fjbh text, x integer)");
        env.db.execRaw("with recursive n(i) as (select 1 union all select i + 1 from n where i < 5000)"
                       " insert into t (fjbh, x) select 'R' || i, i from n");
        // abs() of the least integer fails: the read stops at that row.
        env.db.execRaw("update t set x = -9223372036854775808 where iid = 3000");
        PagedList list;
        list.columns = "iid, fjbh, abs(x) as n";
        list.table = "t";
        list.orderBy = "iid";
        list.order = {listOrderKey("iid")};
        PagedQuery paged(env.db);
        // What the list windows do with a failed read.
        connect(&paged, &PagedQuery::failed, [&env](const QString& e) { env.prompter.error(e); });
        paged.start(list);
        DataGrid grid;
        grid.setColumns({{"fjbh", "房间编号"}, {"n", "数"}});
        grid.setPagedResult(&paged);
        QVERIFY(!grid.hasAllRows());
        QCOMPARE(grid.model()->rowCount(), 5000);
        QVERIFY(QDir(env.dir.path()).mkpath("exports"));
        const QString file = env.path("exports/out.xlsx");
        writeFile(file, "earlier");
        env.files.results.push_back(file);
        QVERIFY(!ExportGridToExcel(env.ctx, nullptr, &grid));
        QCOMPARE(env.prompter.log.size(), 2);
        QCOMPARE(env.prompter.log[0], QString("ask:该文件已经存在，要覆盖吗？"));
        QVERIFY2(env.prompter.log[1].startsWith("error:"), qPrintable(env.prompter.log[1]));
        QVERIFY(!env.prompter.log[1].contains("导出Excel"));
        earlierFileKept(env, file);
    }

    // "取消" clicked while the workbook is being packed (the packing held
    // back here until the check is done): the event loop goes on turning
    // until the packing ends, then the file is dropped.
    void loopTurnsAfterACancelWhilePacking()
    {
        test::TestEnv env;
        QtProgressService real;
        env.ctx.progress = &real;
        auto grid = makeGrid(manyRows(30000));
        const QString file = env.path("earlier.xlsx");
        writeFile(file, "earlier");
        env.files.results.push_back(file);
        QSemaphore release;
        std::atomic<bool> packing{false};
        std::atomic<bool> heldUntilReleased{false};
        detail::packingHook() = [&] {
            packing = true;
            // Only a loop that stopped turning leaves it to the time-out.
            heldUntilReleased = release.tryAcquire(1, 10000);
        };
        const auto unhook = qScopeGuard([] { detail::packingHook() = nullptr; });
        constexpr int kTicks = 20;
        int ticksAfterCancel = 0;
        bool clicked = false, driving = false;
        test::onModal([&](QDialog* d) {
            auto* dialog = qobject_cast<QProgressDialog*>(d);
            QVERIFY(dialog);
            ++test::modal_detail::acting();  // driven until the ticks are counted
            driving = true;
            auto* tick = new QTimer(dialog);
            tick->setInterval(1);
            connect(tick, &QTimer::timeout, dialog, [&, dialog, tick] {
                if (!packing)
                    return;
                if (!clicked) {
                    for (QPushButton* b : dialog->findChildren<QPushButton*>())
                        if (b->text() == QStringLiteral("取消")) {
                            QTest::mouseClick(b, Qt::LeftButton);
                            clicked = true;
                        }
                    return;
                }
                if (++ticksAfterCancel < kTicks)
                    return;
                tick->stop();
                --test::modal_detail::acting();
                driving = false;
                release.release();
            });
            tick->start();
        });
        QVERIFY(!ExportGridToExcel(env.ctx, nullptr, grid.get()));
        if (driving)
            --test::modal_detail::acting();
        QVERIFY(clicked);
        QCOMPARE(ticksAfterCancel, kTicks);
        QVERIFY2(heldUntilReleased, "the event loop stopped turning after the cancel until the packing ended");
        earlierFileKept(env, file);
    }

    void failedWriteIsShown()
    {
        test::TestEnv env;
        auto grid = makeGrid(sampleRows());
        env.files.results.push_back(env.path("no/such/folder/out.xlsx"));
        QVERIFY(!ExportGridToExcel(env.ctx, nullptr, grid.get()));
        QCOMPARE(env.prompter.log.size(), 1);
        QVERIFY(env.prompter.log[0].startsWith("error:导出Excel失败："));
        QVERIFY(env.desktop.opened.isEmpty());

        // A folder of that name is not replaced.
        QVERIFY(QDir(env.dir.path()).mkpath("taken.xlsx"));
        env.prompter.clear();
        env.files.results.push_back(env.path("taken.xlsx"));
        QVERIFY(!ExportGridToExcel(env.ctx, nullptr, grid.get()));
        QVERIFY(env.prompter.last().startsWith("error:"));
        QVERIFY(QFileInfo(env.path("taken.xlsx")).isDir());
    }
};

QTEST_MAIN(TstGridExport)
#include "tst_gridexport.moc"

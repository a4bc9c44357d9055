#include "common/ui/gridexport.h"
#include "common/ui/gridview.h"
#include "common/ui/realservices.h"
#include "support/fakes.h"
#include <QProgressDialog>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace lk;

namespace {

// Cells of the first sheet: "A1" -> {"v": text or null, "fmt": number format id}.
const char kReader[] = R"PY(
import json, re, sys, zipfile
import xml.etree.ElementTree as ET
ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}
z = zipfile.ZipFile(sys.argv[1])
shared = []
if 'xl/sharedStrings.xml' in z.namelist():
    for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall('m:si', ns):
        shared.append(''.join(t.text or '' for t in si.iter('{%s}t' % ns['m'])))
styles = ET.fromstring(z.read('xl/styles.xml'))
xfs = [int(x.get('numFmtId', '0')) for x in styles.find('m:cellXfs', ns).findall('m:xf', ns)]
sheet = ET.fromstring(z.read('xl/worksheets/sheet1.xml'))
cells = {}
for c in sheet.iter('{%s}c' % ns['m']):
    t = c.get('t')
    v = None
    if t == 'inlineStr':
        v = ''.join(x.text or '' for x in c.iter('{%s}t' % ns['m']))
    elif t == 's':
        v = shared[int(c.find('m:v', ns).text)]
    elif c.find('m:v', ns) is not None:
        v = '#NUM:' + c.find('m:v', ns).text
    cells[c.get('r')] = {'v': v, 'fmt': xfs[int(c.get('s', '0'))]}
rows = sheet.findall('m:sheetData/m:row', ns)
widths = {}
for col in sheet.iter('{%s}col' % ns['m']):
    for i in range(int(col.get('min')), int(col.get('max')) + 1):
        widths[str(i)] = float(col.get('width'))
print(json.dumps({'cells': cells, 'rows': len(rows), 'widths': widths}))
)PY";

struct Sheet {
    QJsonObject cells;
    int rows = 0;
    QJsonObject widths;  // by 1-based column number, in Excel character units
    double width(int column) const { return widths.value(QString::number(column)).toDouble(); }
    bool has(const QString& ref) const { return cells.contains(ref); }
    QJsonValue value(const QString& ref) const { return cells.value(ref).toObject().value("v"); }
    QString text(const QString& ref) const { return value(ref).toString(); }
    int fmt(const QString& ref) const { return cells.value(ref).toObject().value("fmt").toInt(); }
    // Highest column letter used in a row.
    QChar lastColumn(int row) const
    {
        QChar last;
        for (auto it = cells.begin(); it != cells.end(); ++it)
            if (it.key().mid(1).toInt() == row && (last.isNull() || it.key()[0] > last))
                last = it.key()[0];
        return last;
    }
};

Sheet readXlsx(const QString& path)
{
    QProcess p;
    p.start("python3", {"-c", kReader, path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qWarning() << p.readAllStandardError();
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    return {o.value("cells").toObject(), o.value("rows").toInt(), o.value("widths").toObject()};
}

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

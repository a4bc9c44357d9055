/*
 * Gives tests an isolated program environment and fake services that record what the code under
 * test did. TestEnv copies a seeded database into a temporary folder, opens it and puts pointers
 * to its own fakes into the AppContext that windows receive. Accepted print calls end in one
 * routine that renders a PDF, whose text a test reads back through pdftotext. Progress tasks write
 * into records shared with their service.
 */
#include "support/fakes.h"
#include "app/application.h"
#include "base/paths.h"
#include "common/ui/pdfoutput.h"
#include "db/query.h"
#include "db/textcolumns.h"
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

namespace lk::test {

QStringList FakePrompter::texts() const
{
    QStringList out;
    for (const QString& l : log) {
        // Takes everything after the first colon, so colons in the text survive: "ask:Leave at
        // 10:30?" gives "Leave at 10:30?". An info entry also carries a title, which the second
        // cut removes: "info:Done:Saved" gives "Done:Saved", then "Saved".
        QString t = l.section(QLatin1Char(':'), 1);
        if (l.startsWith(QLatin1String("info:")))
            t = t.section(QLatin1Char(':'), 1);
        out << t;
    }
    return out;
}

void PdfPrintService::toPdf(const QPageLayout& l, const QString& t, const Renderer& r)
{
    QDir().mkpath(m_folder);
    // Numbered from the files already written, so the first is print1.pdf. The name is appended
    // only after rendering, and a refused print uses up no number.
    const QString file = QStringLiteral("%1/print%2.pdf").arg(m_folder).arg(files.size() + 1);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageLayout(l);
    printer.setDocName(t);
    renderOnPrinter(printer, r);
    files << file;
}

void PdfPrintService::preview(QWidget*, const QPageLayout& l, const QString& t, const Renderer& r)
{
    calls << "preview:" + t;
    toPdf(l, t, r);
}

bool PdfPrintService::printWithDialog(QWidget*, const QPageLayout& l, const QString& t, const Renderer& r)
{
    // Recorded before the answer is looked at, so a refused dialog leaves an entry in calls but
    // none in files.
    calls << "dialog:" + t;
    if (!dialogAccepts)
        return false;
    toPdf(l, t, r);
    return true;
}

bool PdfPrintService::printDirect(const QPageLayout& l, const QString& t, const Renderer& r)
{
    calls << "direct:" + t;
    if (!hasPrinter)
        return false;
    toPdf(l, t, r);
    return true;
}

void PdfPrintService::previewPages(QWidget*, const QPageLayout& l, const QString& t, const PageSource& pages)
{
    calls << "preview:" + t;
    toPdf(l, t, [&pages](QPagedPaintDevice& device) {
        QPainter painter(&device);
        for (int i = 0; i < pages.pageCount(); ++i) {
            // The painter begins on a first page that is already there; a page break before index
            // 0 would put a blank page in front.
            if (i > 0)
                device.newPage();
            pages.paintPage(painter, i);
        }
    });
}

namespace {

class FakeProgressTask : public ProgressTask {
public:
    // The record is shared with the service's tasks list, so a test can still read it after the
    // program has destroyed its task.
    FakeProgressTask(std::shared_ptr<FakeProgressService::Task> t, qint64 cancelAt)
        : m_task(std::move(t)), m_cancelAt(cancelAt)
    {
    }
    ~FakeProgressTask() override { m_task->closed = true; }
    void setLabel(const QString& text) override { m_task->labels << text; }
    bool advance(qint64 done) override
    {
        m_task->last = done;
        ++m_task->advances;
        // Pairs the value with the label current at that moment; labels is not empty here, since
        // start() adds the first one.
        m_task->steps.emplace_back(m_task->labels.last(), done);
        // Cancellation stays once set. With cancelAt 50 on a cancellable task, advance(40) returns
        // true, advance(60) returns false, and so does each later call.
        if (m_task->cancellable && m_cancelAt >= 0 && done >= m_cancelAt)
            m_task->cancelled = true;
        return !m_task->cancelled;
    }
    bool cancelled() const override { return m_task->cancelled; }
    void showNow() override
    {
        if (m_task->shownAt == -2)
            m_task->shownAt = m_task->last;
    }

private:
    std::shared_ptr<FakeProgressService::Task> m_task;
    qint64 m_cancelAt;
};

}  // namespace

std::unique_ptr<ProgressTask> FakeProgressService::start(QWidget*, const QString& title, const QString& label,
                                                         qint64 total, bool cancellable)
{
    auto t = std::make_shared<Task>();
    t->title = title;
    t->labels << label;
    t->total = total;
    t->cancellable = cancellable;
    tasks.push_back(t);
    // cancelAt is copied here, so changing it affects only tasks started afterwards.
    return std::make_unique<FakeProgressTask>(t, cancelAt);
}

QString PdfPrintService::lastPdfText() const
{
    return files.isEmpty() ? QString() : pdfText(files.last());
}

qint64 insertRow(Tdbhouse& db, const QString& table, const QVariantMap& values)
{
    QStringList cols, params;
    for (auto it = values.begin(); it != values.end(); ++it) {
        cols << it.key();
        params << ":" + it.key();
    }
    Query q(db);
    q.add("insert into " + table + " (" + cols.join(", ") + ") values (" + params.join(", ") + ")");
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QVariant& v = it.value();
        const int t = v.typeId();
        // Null is tested before the type, because an empty QVariant() would otherwise fall through
        // to the text branch.
        if (v.isNull())
            q.bindNull(it.key());
        else if (t == QMetaType::Double)
            q.bindFloat(it.key(), v.toDouble());
        else if (t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::Bool)
            q.bindInt(it.key(), v.toLongLong());
        else if (t == QMetaType::QDate)
            q.bindDate(it.key(), v.toDate());
        else  // as the program binds a text of that column
            q.bind(it.key(), v.toString(), textcolumns::storedKind(table, it.key()));
    }
    q.exec();
    return q.lastInsertId();
}

QString pdfText(const QString& pdfPath)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfPath, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

namespace {
// One seeded database per test process; every TestEnv starts from a copy,
// so the slow password hash runs once.
QString templateDatabase()
{
    // Static, so the folder lasts until the process ends and later environments can still copy
    // from it.
    static QTemporaryDir tdir;
    static QString file;
    if (file.isEmpty()) {
        file = tdir.path() + QStringLiteral("/template.db");
        Tdbhouse db;
        db.open(file, "test-key", QStringLiteral("888888"));
        db.close();
    }
    return file;
}
}  // namespace

TestEnv::TestEnv()
{
    setProgramFolder(dir.path());
    QDir(dir.path()).mkpath(QStringLiteral("dat"));
    settings = std::make_unique<TGlobal>(dir.path() + QStringLiteral("/lodgekeel.ini"));
    QFile::copy(templateDatabase(), databaseFile());
    QFile::setPermissions(databaseFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    db.open(databaseFile(), "test-key");
    printer = std::make_unique<PdfPrintService>(dir.path() + QStringLiteral("/prints"));
    // ctx holds plain pointers to members of this object, so windows given it must not outlive the
    // TestEnv.
    ctx.db = &db;
    ctx.settings = settings.get();
    ctx.clock = &clock;
    ctx.prompter = &prompter;
    ctx.datePicker = &datePicker;
    ctx.files = &files;
    ctx.desktop = &desktop;
    ctx.printer = printer.get();
    ctx.progress = &progress;
    ctx.beeper = &beeper;
    ctx.roomPicker = &roomPicker;
    ctx.tenantPicker = &tenantPicker;
    installDialogHooks(ctx);
}

TestEnv::~TestEnv()
{
    // Closes the database while its folder still exists; dir is declared first and so is removed
    // last.
    db.close();
}

QString TestEnv::scalar(const QString& sql)
{
    Query q(db, sql);
    q.open();
    if (q.isEmpty())
        return QString();
    return valueToString(q.current().resultSet()->rows[0][0]);
}

qint64 TestEnv::count(const QString& table, const QString& where)
{
    return scalar(QStringLiteral("select count(*) from ") + table
                  + (where.isEmpty() ? QString() : QStringLiteral(" where ") + where))
        .toLongLong();
}

}  // namespace lk::test

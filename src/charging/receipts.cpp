/*
 * Prints receipts and payment notices from charge lines, either on the fixed form TFormdjdy or
 * through a report template. On the template path the lines first get page keys in zdjh,
 * fillPrintTables then writes tb_khb and tb_mxb, and runTemplate reads both back as ReportData.
 * The order matters, because the header rows are made from the keys found on the lines.
 * printReceipt works on the lines in zf_fjsfmxlsb themselves, while reprintReceipt and printNotice
 * work on a copy in zf_fjsfmxlsb2. The print tables and the scratch table are shared and hold one
 * job at a time.
 */
#include "charging/receipts.h"
#include "base/tglobal.h"
#include "charging/report/reporttemplate.h"
#include "base/capitals.h"
#include "base/services.h"
#include "base/money.h"
#include "base/text.h"
#include "base/words.h"
#include "register/printinfo.h"
#include <QSet>
#include <algorithm>

namespace lk::charging {

namespace {

// These two names are the tables writePageKeys accepts. Other statements below spell the names out
// in their SQL, so a renamed table has to be changed there as well.
const QString kLinesTable = QStringLiteral("zf_fjsfmxlsb");
const QString kScratchTable = QStringLiteral("zf_fjsfmxlsb2");

QString receiptTitle()
{
    return QStringLiteral("收费单据");
}
QString noticeTitle()
{
    return QStringLiteral("交费通知单");
}

// Lines of the pending table by iid, in entry order.
std::shared_ptr<const ResultSet> linesByIid(Tdbhouse& db, const QVector<qint64>& iids)
{
    Query q(db);
    // Builds one placeholder per iid: three iids give "in (:i0, :i1, :i2)", bound by the second
    // loop under the same numbers. The rows come back by iid, whatever the order of the vector.
    QStringList params;
    for (int i = 0; i < iids.size(); ++i)
        params << QStringLiteral(":i%1").arg(i);
    q.add(QStringLiteral("select * from zf_fjsfmxlsb where iid in (%1) order by iid").arg(params.join(", ")));
    for (int i = 0; i < iids.size(); ++i)
        q.bindInt(QStringLiteral("i%1").arg(i), iids[i]);
    q.open();
    return q.result();
}

std::shared_ptr<const ResultSet> scratchLines(Tdbhouse& db, const QString& fjbh)
{
    Query q(db);
    q.add("select * from zf_fjsfmxlsb2 where fjbh=:fjbh order by iid").bind("fjbh", fjbh).open();
    return q.result();
}

QVector<qint64> iidsOf(const std::shared_ptr<const ResultSet>& rs)
{
    // Needed for scratch rows in particular: copyToScratch does not copy iid, so the numbers of
    // the source lines cannot be used to address the copies.
    QVector<qint64> out;
    for (int i = 0; i < rs->size(); ++i)
        out << Record(rs, i).asInt("iid");
    return out;
}

double sumOf(const std::shared_ptr<const ResultSet>& rs)
{
    double s = 0;
    for (int i = 0; i < rs->size(); ++i)
        s += Record(rs, i).asFloat("ssje");
    // Rounding after the loop removes the residue of adding doubles, such as 0.1 + 0.2 coming out
    // slightly above 0.3.
    return roundCents(s);
}

void emptyScratch(Tdbhouse& db)
{
    // Clears the rows of every room, not only the one being printed.
    Query(db, "delete from zf_fjsfmxlsb2").exec();
}

// Empties the scratch table when the printout is done, whatever happened.
struct ScratchCleanup {
    Tdbhouse& db;
    ~ScratchCleanup()
    {
        // An exception leaving a destructor would end the program, so a failed delete is
        // swallowed. Leftover rows do no lasting harm, since both users of the table empty it
        // before filling it.
        try {
            emptyScratch(db);
        } catch (...) {
        }
    }
};

// Copies lines into the scratch table: the 25 columns of a printed line.
void copyToScratch(Tdbhouse& db, const QString& fromTable, const QString& where,
                   const std::function<void(Query&)>& bind)
{
    // One list serves both the insert and the select, so the columns cannot get out of step. zdjh
    // is not in it: copied lines have no page key until writePageKeys runs on the scratch table.
    static const char* cols = "zdlsh, sgdh, fjbh, fjmc, fjlx, sflx, fymc, scdbsl, bcdbsl, scsbsl, bcsbsl, sl, dj, "
                              "ysfje, zkje, ssje, czy, jzrq, nf, yf, fkiid, fkxm, ssqy, sjhm, bzsm";
    // fromTable and where become part of the SQL text and must be fixed strings from the code;
    // values go through bind, which runs once the text with its placeholders is in place. Copying
    // by iid keeps the entry order.
    Query q(db);
    q.add(QStringLiteral("insert into zf_fjsfmxlsb2 (%1) select %1 from %2 where %3 order by iid")
              .arg(QString::fromLatin1(cols), fromTable, where));
    bind(q);
    q.exec();
}

PrintHeader makeHeader(AppContext& ctx, const QString& fjbh, const Record& room, const PrintInfo& info,
                       const Record& first)
{
    // Amounts, capitals, print date and remark are left unset here; the callers fill them in, each
    // from its own source.
    PrintHeader h;
    h.fjbh = fjbh;
    h.fjmc = room.isValid() ? room.asString("fjmc") : QString();
    if (first.isValid()) {
        // The tenant is taken from the first line and not from the room, so a line of an earlier
        // tenant prints under that tenant. If the tenant is not found, the name stored in the line
        // is used and the phone stays empty.
        const Record tenant = tenantRow(*ctx.db, first.asInt("fkiid"), first.asString("fkxm"));
        h.fkxm = tenant.isValid() ? tenant.asString("fkxm") : first.asString("fkxm");
        h.lxdh = tenant.isValid() ? tenant.asString("sjhm") : QString();
        h.sgdh = first.asString("sgdh");
        h.zdlsh = first.asString("zdlsh");
    }
    h.gsdz = info.gsdz;
    h.czy = ctx.db->currentOperatorCode;
    h.bz1 = info.gsdh;
    h.bz2 = info.gsqt;
    h.gsmc = info.gsmc;
    h.ksrq = room.isValid() ? room.asString("ksrq") : QString();
    h.dqrq = room.isValid() ? room.asString("dqrq") : QString();
    return h;
}

void fillFixedForm(TFormdjdy& f, AppContext& ctx, const PrintInfo& info, const Record& room,
                   const std::shared_ptr<const ResultSet>& lines)
{
    // Sets what the two fixed-form paths have in common. Room number, amounts, capitals and remark
    // are set by the callers afterwards.
    f.setLeftMargin(info.zleft);
    f.setCaption(QStringLiteral("QRLabel18"), info.gsmc);
    f.setCaption(QStringLiteral("qfjmc"), room.isValid() ? room.asString("fjmc") : QString());
    f.setCaption(QStringLiteral("qfkxm"), room.isValid() ? room.asString("fkxm") : QString());
    f.setCaption(QStringLiteral("jz"), ctx.db->currentOperatorCode);
    f.setCaption(QStringLiteral("qlab1"), info.gsdh);
    f.setCaption(QStringLiteral("qlab2"), info.gsdz);
    f.setCaption(QStringLiteral("qlab3"), info.gsqt);
    f.setCaption(QStringLiteral("qzlrq"),
                 QStringLiteral("租赁日期从：") + (room.isValid() ? room.asString("ksrq") : QString()));
    f.setCaption(QStringLiteral("qzlrq2"), QStringLiteral("到") + (room.isValid() ? room.asString("dqrq") : QString()));
    QVector<TFormdjdy::Line> out;
    for (int i = 0; i < lines->size(); ++i) {
        const Record l(lines, i);
        out.push_back({l.asString("fymc"), l.asFloat("dj"), l.asFloat("sl"), l.asFloat("ssje")});
    }
    f.setLines(out);
    // The first line's slip number stands for the whole receipt; without lines the caption is not
    // set.
    if (lines->size() > 0)
        f.setCaption(QStringLiteral("qsgdh"), Record(lines, 0).asString("sgdh"));
}

void runTemplate(AppContext& ctx, QWidget* parent, const QString& file, const QString& title, PrintMode mode)
{
    // Takes its data from tb_khb and tb_mxb, so fillPrintTables must have run for this job before,
    // or the previous job's rows would be printed.
    const ReportData data = readPrintTables(*ctx.db);
    const QString path = reportTemplatePath(file);
    switch (mode) {
    case PrintMode::Preview:
        previewReport(*ctx.printer, parent, path, data, title);
        break;
    case PrintMode::Dialog:
        printReport(*ctx.printer, parent, path, data, title);
        break;
    case PrintMode::Direct:
        // Without a printer the preview offers printing to a PDF file.
        if (!printReportDirect(*ctx.printer, path, data, title))
            previewReport(*ctx.printer, parent, path, data, title);
        break;
    }
}

}  // namespace

QString pageKey(int lineNumber)
{
    const int k = (std::max(1, lineNumber) + kLinesPerPage - 1) / kLinesPerPage;
    return QStringLiteral("%1_%1").arg(k);
}

void writePageKeys(Tdbhouse& db, const QString& table, const QVector<qint64>& iids)
{
    // The table name is inserted into the SQL text, where it cannot be bound, so anything but the
    // two known names is refused before the transaction starts.
    if (table != kLinesTable && table != kScratchTable)
        throw AppError(QStringLiteral("无效的收费明细表：%1").arg(table));
    Transaction t(db);
    // The position in iids decides the page, so the caller passes them in printing order; pageKey
    // counts from 1, hence i + 1.
    for (int i = 0; i < iids.size(); ++i)
        Query(db, QStringLiteral("update %1 set zdjh=:zdjh where iid=:iid").arg(table))
            .bind("zdjh", pageKey(i + 1))
            .bindInt("iid", iids[i])
            .exec();
    t.commit();
}

QString amountCapitals(double amount)
{
    return SignedAmountInChineseCapitals(amount);
}

void fillPrintTables(Tdbhouse& db, const PrintHeader& h, const std::shared_ptr<const ResultSet>& lines,
                     const QString& serial)
{
    // Clearing and refilling both tables is one transaction, so details are not committed without
    // their headers.
    Transaction t(db);
    Query(db, "delete from tb_khb").exec();
    Query(db, "delete from tb_mxb").exec();
    QStringList keys;
    for (int i = 0; i < lines->size(); ++i) {
        const Record l(lines, i);
        Query q(db);
        q.add("insert into tb_mxb (zdlsh, fymc, dj, ssje, scdbsl, bcdbsl, scsbsl, bcsbsl, sl, zdjh, bzsm)");
        q.add("values (:zdlsh, :fymc, :dj, :ssje, :scdbsl, :bcdbsl, :scsbsl, :bcsbsl, :sl, :zdjh, :bzsm)");
        // A given serial replaces the one stored in the line; the header below follows the same
        // rule, so both tables carry matching numbers.
        q.bind("zdlsh", serial.isEmpty() ? l.asString("zdlsh") : serial);
        q.bind("fymc", l.asString("fymc")).bind("zdjh", l.asString("zdjh")).bind("bzsm", l.asString("bzsm"));
        for (const char* f : {"dj", "ssje", "scdbsl", "bcdbsl", "scsbsl", "bcsbsl", "sl"})
            q.bindFloat(QString::fromLatin1(f), l.asFloat(QString::fromLatin1(f)));
        q.exec();
        // Collects each page key once, for one header row per page: lines keyed 1_1, 1_1, 2_2 give
        // two headers. Without lines there is no header row either.
        if (!keys.contains(l.asString("zdjh")))
            keys << l.asString("zdjh");
    }
    // Numeric order of the keys: page 10 follows page 9.
    std::stable_sort(keys.begin(), keys.end(), reportKeyLess);
    for (const QString& key : std::as_const(keys)) {
        Query q(db);
        q.add("insert into tb_khb (fjbh, fjmc, fkxm, lxdh, ysje, zkje, ssje, sgdh, gsdz, czy, zdlsh, dysj, jedx,");
        q.add("bz1, bz2, bz3, bz4, bz5, gsmc, ksrq, dqrq, bzsm, zdjh) values (:fjbh, :fjmc, :fkxm, :lxdh,");
        q.add(":ysje, :zkje, :ssje, :sgdh, :gsdz, :czy, :zdlsh, :dysj, :jedx, :bz1, :bz2, '', '', '', :gsmc,");
        q.add(":ksrq, :dqrq, :bzsm, :zdjh)");
        q.bind("fjbh", h.fjbh).bind("fjmc", h.fjmc).bind("fkxm", h.fkxm).bind("lxdh", h.lxdh);
        // The amounts are those of the whole receipt and are repeated on each page's header, not
        // split by page.
        q.bind("ysje", h.ysje).bind("zkje", h.zkje).bind("ssje", h.ssje).bind("sgdh", h.sgdh);
        q.bind("gsdz", h.gsdz).bind("czy", h.czy).bind("zdlsh", serial.isEmpty() ? h.zdlsh : serial);
        q.bind("dysj", h.dysj).bind("jedx", h.jedx).bind("bz1", h.bz1).bind("bz2", h.bz2);
        q.bind("gsmc", h.gsmc).bind("ksrq", h.ksrq).bind("dqrq", h.dqrq).bind("bzsm", h.bzsm);
        q.bind("zdjh", key);
        q.exec();
    }
    t.commit();
}

ReportData readPrintTables(Tdbhouse& db)
{
    // Makes each row a map from column name to value. iid is left out, in whatever case it is
    // spelled, since it serves only to order the rows here.
    auto rows = [&db](const char* sql) {
        Query q(db, QString::fromLatin1(sql));
        q.open();
        QList<QVariantMap> out;
        const auto rs = q.result();
        for (const auto& row : rs->rows) {
            QVariantMap m;
            for (int c = 0; c < rs->columns.size(); ++c)
                if (rs->columns[c].compare(QLatin1String("iid"), Qt::CaseInsensitive) != 0)
                    m.insert(rs->columns[c], row[c]);
            out << m;
        }
        return out;
    };
    ReportData d;
    d.headers = sortedReportHeaders(rows("select * from tb_khb order by iid"));
    d.details = rows("select * from tb_mxb order by iid");
    return d;
}

QVector<qint64> tickedLines(Tdbhouse& db, const QString& fjbh)
{
    Query q(db);
    // A line whose sfxz is null does not count as ticked, because a comparison with null is not
    // true in SQL.
    q.add("select iid from zf_fjsfmxlsb where fjbh=:fjbh and sfsf=:sfsf and sfxz<>0 order by iid");
    q.bind("fjbh", fjbh).bind("sfsf", words::kPending).open();
    QVector<qint64> out;
    for (q.first(); !q.eof(); q.next())
        out << q.asInt("iid");
    return out;
}

ReceiptJob receiptJobFor(const QString& fjbh, const SettlementValues& v)
{
    // lineIids, room and zdlsh are not set here. The caller has to add lineIids, since
    // printReceipt throws without them; a missing room is looked up there.
    ReceiptJob job;
    job.fjbh = fjbh;
    job.dueText = v.dueText;
    job.discountText = v.discountText;
    job.receivedText = v.receivedText;
    job.received = v.received;
    job.remark = v.remark;
    job.chargeDate = v.chargeDate;
    return job;
}

ReceiptStyle receiptStyle(const TGlobal& settings)
{
    // This one setting decides both the form and the way of printing: the "off" value means the
    // fixed form, sent directly; any other value means the template with the print dialog.
    if (settings.strdysd == words::kPrintReadingsOff)
        return {true, PrintMode::Direct};
    return {false, PrintMode::Dialog};
}

void printReceipt(AppContext& ctx, QWidget* parent, const ReceiptJob& job, PrintMode mode)
{
    Tdbhouse& db = *ctx.db;
    if (job.lineIids.isEmpty())
        throw AppError(QStringLiteral("没有要打印的收费记录！"));
    // Keys are written before the lines are read, so that the rows in hand contain them. They
    // follow the order of lineIids while linesByIid sorts by iid, so pages come out right when the
    // iids ascend, as tickedLines returns them.
    writePageKeys(db, kLinesTable, job.lineIids);
    const auto lines = linesByIid(db, job.lineIids);
    const Record room = job.room.isValid() ? job.room : roomRow(db, job.fjbh);
    const PrintInfo info = printInfo(db);

    if (receiptStyle(*ctx.settings).fixedForm) {
        // Only the lines of this receipt, with the dialog's amounts.
        TFormdjdy f;
        fillFixedForm(f, ctx, info, room, lines);
        f.setCaption(QStringLiteral("qfjbh"), job.fjbh);
        f.setCaption(QStringLiteral("qysje"), job.dueText);
        f.setCaption(QStringLiteral("qzkje"), job.discountText);
        f.setCaption(QStringLiteral("qssje"), job.receivedText);
        f.setCaption(QStringLiteral("qjedx"), amountCapitals(job.received));
        f.setCaption(QStringLiteral("qrbz"), job.remark);
        f.setCaption(QStringLiteral("qrsfsj"), fmtDateTime(job.chargeDate));
        // The fixed form knows two ways only: Dialog and Direct both go to print.
        if (mode == PrintMode::Preview)
            f.preview(*ctx.printer, parent);
        else
            f.print(*ctx.printer, parent);
        return;
    }

    // If none of the iids exists any more, an empty record is passed, and the header goes without
    // tenant, slip number and serial.
    PrintHeader h = makeHeader(ctx, job.fjbh, room, info, lines->size() > 0 ? Record(lines, 0) : Record());
    // The amounts are the texts from the job, printed as given; the number in received is used
    // only for the capitals.
    h.ysje = job.dueText;
    h.zkje = job.discountText;
    h.ssje = job.receivedText;
    h.dysj = fmtDateTime(job.chargeDate);
    h.jedx = amountCapitals(job.received);
    h.bzsm = job.remark;
    fillPrintTables(db, h, lines, job.zdlsh);
    runTemplate(ctx, parent, QString::fromLatin1(kReceiptTemplateFile), receiptTitle(), mode);
}

void reprintReceipt(AppContext& ctx, QWidget* parent, const QString& zdlsh, const QString& fjbh)
{
    Tdbhouse& db = *ctx.db;
    if (zdlsh.isEmpty())
        return;
    // Set up before the table is filled, so the early return and an exception clear it too. On the
    // normal path it runs after the preview call has returned.
    ScratchCleanup cleanup{db};
    emptyScratch(db);
    copyToScratch(db, QStringLiteral("zf_fjsfmxb"), QStringLiteral("zdlsh=:zdlsh and fjbh=:fjbh"),
                  [&](Query& q) { q.bind("zdlsh", zdlsh).bind("fjbh", fjbh); });
    auto lines = scratchLines(db, fjbh);
    if (lines->size() == 0)
        return;

    // The receipt's own amounts, as settled; the lines' sum when it has no summary.
    const double sum = sumOf(lines);
    // Fallback values from the lines, with an empty discount. When a summary exists all of them
    // are replaced from its first row, so printed amounts and capitals come from the same source.
    QString due = fmtNum(sum), discount, received = fmtNum(sum);
    double receivedValue = sum;
    Query s(db);
    s.add("select ysfje, zkje, ssje from zf_fjsfhzb where zdlsh=:zdlsh and fjbh=:fjbh order by iid");
    s.bind("zdlsh", zdlsh).bind("fjbh", fjbh).open();
    if (!s.isEmpty()) {
        due = fmtNum(s.asFloat("ysfje"));
        discount = fmtNum(s.asFloat("zkje"));
        receivedValue = s.asFloat("ssje");
        received = fmtNum(receivedValue);
    }
    const Record room = roomRow(db, fjbh);
    const PrintInfo info = printInfo(db);

    if (receiptStyle(*ctx.settings).fixedForm) {
        TFormdjdy f;
        fillFixedForm(f, ctx, info, room, lines);
        f.setCaption(QStringLiteral("qfjbh"), Record(lines, 0).asString("fjbh"));
        f.setCaption(QStringLiteral("qysje"), due);
        f.setCaption(QStringLiteral("qzkje"), discount);
        f.setCaption(QStringLiteral("qssje"), received);
        f.setCaption(QStringLiteral("qjedx"), amountCapitals(receivedValue));
        f.setCaption(QStringLiteral("qrbz"), QString());
        f.preview(*ctx.printer, parent);
        return;
    }

    // The copies have no page keys yet, and the result already read does not change with the
    // table. So the keys are written first and the lines read again; otherwise fillPrintTables
    // would see empty keys and make a single header.
    writePageKeys(db, kScratchTable, iidsOf(lines));
    lines = scratchLines(db, fjbh);
    PrintHeader h = makeHeader(ctx, fjbh, room, info, Record(lines, 0));
    h.ysje = due;
    h.zkje = discount;
    h.ssje = received;
    // A reprint carries today's date, where printReceipt uses the charge date.
    h.dysj = fmtDate(ctx.clock->today());
    h.jedx = amountCapitals(receivedValue);
    fillPrintTables(db, h, lines);
    runTemplate(ctx, parent, QString::fromLatin1(kReceiptTemplateFile), receiptTitle(), PrintMode::Preview);
}

std::optional<Refusal> printNotice(AppContext& ctx, QWidget* parent, const QString& fjbh)
{
    Tdbhouse& db = *ctx.db;
    // No pending line ends quietly with the same result as a printed notice; pending lines with
    // none ticked give a refusal with a message.
    if (pendingCount(db, fjbh) == 0)
        return std::nullopt;
    const QVector<qint64> ticked = tickedLines(db, fjbh);
    if (ticked.isEmpty())
        return Refusal{QStringLiteral("请至少钩选一条记录！")};

    const QDate today = ctx.clock->today();
    {
        // The first ticked line lends its serial to stampPendingLines. This has to come before the
        // copy, so that the scratch rows carry whatever the stamping changes in the lines.
        const auto firstTicked = linesByIid(db, {ticked.first()});
        const QString serial = firstTicked->size() > 0 ? Record(firstTicked, 0).asString("zdlsh") : QString();
        stampPendingLines(db, fjbh, serial, today);
    }

    ScratchCleanup cleanup{db};
    emptyScratch(db);
    copyToScratch(db, kLinesTable, QStringLiteral("fjbh=:fjbh and sfsf=:sfsf and sfxz<>0"),
                  [&](Query& q) { q.bind("fjbh", fjbh).bind("sfsf", words::kPending); });
    auto lines = scratchLines(db, fjbh);
    // The same sequence as in a reprint: keys on the scratch rows, then a second read to get them.
    writePageKeys(db, kScratchTable, iidsOf(lines));
    lines = scratchLines(db, fjbh);
    const double sum = sumOf(lines);
    const Record room = roomRow(db, fjbh);
    PrintHeader h = makeHeader(ctx, fjbh, room, printInfo(db), lines->size() > 0 ? Record(lines, 0) : Record());
    // Due and received show the same sum of the ticked lines, and the discount is not set.
    h.ysje = fmtNum(sum);
    h.ssje = fmtNum(sum);
    h.dysj = fmtDate(today);
    h.jedx = amountCapitals(sum);
    fillPrintTables(db, h, lines);
    runTemplate(ctx, parent, QString::fromLatin1(kNoticeTemplateFile), noticeTitle(), PrintMode::Preview);
    return std::nullopt;
}

QString templateFilePath(bool notice)
{
    // Uses the same file constants as the printing functions, so the path returned is that of the
    // template they load.
    return reportTemplatePath(QString::fromLatin1(notice ? kNoticeTemplateFile : kReceiptTemplateFile));
}

}  // namespace lk::charging

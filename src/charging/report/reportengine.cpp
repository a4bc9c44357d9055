/*
 * Turns a report template and rows of data into laid-out pages in millimetres, and draws those
 * pages to a PDF, a printer or a preview. The layouter matches detail rows to header rows by page
 * key, starts a new page for each header row and places the template's bands from top to bottom,
 * with values formatted by number or date masks. The page total is filled in once the last page
 * exists. Painting then scales the finished boxes to the device and shrinks text that does not
 * fit. Layout needs no device, so the three outputs share the same page model.
 */
#include "charging/report/reportengine.h"
#include "charging/report/reportfields.h"
#include "base/errors.h"
#include "base/services.h"
#include "base/money.h"
#include "base/pdftext.h"
#include "base/text.h"
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <memory>
#include <cmath>

namespace lk {

// ---------------------------------------------------------------- values

namespace {

bool isNumberType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

std::optional<double> numberOf(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    if (isNumberType(v)) {
        const double d = v.toDouble();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    if (v.typeId() == QMetaType::QString)
        return parseNumber(v.toString());
    return std::nullopt;
}

QString plainText(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return {};
    if (isNumberType(v))
        return fmtNum(v.toDouble());
    if (v.typeId() == QMetaType::QDate)
        return fmtDate(v.toDate());
    if (v.typeId() == QMetaType::QDateTime)
        return fmtDateTime(v.toDateTime());
    return v.toString();
}

// Splits at ';' outside quotes.
QStringList splitSections(const QString& format)
{
    // Starting with one empty section keeps the result non-empty, so formatNumber can read
    // sections[0]. Quotes stay in the text because parseMask needs them.
    QStringList out{QString()};
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            out.last() += c;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            out.last() += c;
        } else if (c == QLatin1Char(';')) {
            out.append(QString());
        } else {
            out.last() += c;
        }
    }
    return out;
}

// One format section taken apart. "¥#,##0.0#" gives prefix "¥", minInt 1, group true, minDec 1 and
// maxDec 2.
struct NumberMask {
    QString prefix, suffix;
    bool hasDigits = false;
    int minInt = 0;
    bool group = false;
    int minDec = 0, maxDec = 0;
};

// Reads the section in three stages: text before the first placeholder is prefix, placeholders set
// the digit counts, and the first other character or quote after them ends the digits for good.
// What follows is suffix, even a further 0: "0-0" gives minInt 1 and the suffix "-0".
NumberMask parseMask(const QString& section)
{
    NumberMask m;
    bool inDigits = false, afterDigits = false, afterPoint = false;
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                (inDigits || afterDigits ? m.suffix : m.prefix) += c;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            if (inDigits)
                afterDigits = true, inDigits = false;
            continue;
        }
        const bool placeholder = c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.')
                                 || (c == QLatin1Char(',') && inDigits);
        if (placeholder && !afterDigits) {
            inDigits = true;
            m.hasDigits = m.hasDigits || c != QLatin1Char('.');
            if (c == QLatin1Char('.')) {
                afterPoint = true;
            } else if (c == QLatin1Char(',')) {
                m.group = true;
            } else if (afterPoint) {
                ++m.maxDec;
                // A 0 also makes the # places before it fixed: ".#0" gives minDec 2.
                if (c == QLatin1Char('0'))
                    m.minDec = m.maxDec;
            } else if (c == QLatin1Char('0')) {
                ++m.minInt;
            }
            continue;
        }
        if (inDigits)
            afterDigits = true, inDigits = false;
        (afterDigits ? m.suffix : m.prefix) += c;
    }
    m.hasDigits = m.hasDigits || m.maxDec > 0;
    m.maxDec = std::min(m.maxDec, 10);
    m.minDec = std::min(m.minDec, m.maxDec);
    return m;
}

// |v| rounded half away from zero to `decimals` places, as plain digits.
QString roundedDigits(double a, int decimals)
{
    // On the 15-digit form, so 1.005 and 2.675 round up.
    return QString::number(roundTo(a, decimals), 'f', decimals);
}

// Expects a value without its sign; formatNumber deals with the minus. Under "#,##0.0#", 1234.5 is
// rounded to "1234.50", drops the zero beyond minDec and comes out as "1,234.5".
QString applyMask(const NumberMask& m, double a)
{
    if (!m.hasDigits)
        return m.prefix + m.suffix;
    QString digits = roundedDigits(a, m.maxDec);
    QString ip = digits.section(QLatin1Char('.'), 0, 0);
    QString fp = digits.contains(QLatin1Char('.')) ? digits.section(QLatin1Char('.'), 1) : QString();
    while (fp.size() > m.minDec && fp.endsWith(QLatin1Char('0')))
        fp.chop(1);
    // Without a 0 before the point the lone zero goes: "#.##" prints 0.5 as ".5".
    if (ip == QLatin1String("0") && m.minInt == 0)
        ip.clear();
    while (ip.size() < m.minInt)
        ip.prepend(QLatin1Char('0'));
    // Inserting from the right leaves the positions still to come unchanged. Padding zeros are
    // grouped too: 5 under "0,000" becomes "0,005".
    if (m.group)
        for (qsizetype i = ip.size() - 3; i > 0; i -= 3)
            ip.insert(i, QLatin1Char(','));
    return m.prefix + ip + (fp.isEmpty() ? QString() : QLatin1Char('.') + fp) + m.suffix;
}

// Sections are positive, negative and zero; a missing or empty one falls back to the first. Zero
// is judged at the first section's decimals, so -0.004 under "0.00" prints "0.00" without a minus.
// The negative section gets the amount unsigned and must show the sign itself: "0.00;(0.00)"
// prints -5 as "(5.00)".
QString formatNumber(double v, const QString& format)
{
    const QStringList sections = splitSections(format);
    const NumberMask first = parseMask(sections[0]);
    const bool zero = std::round(std::fabs(v) * std::pow(10.0, first.maxDec)) == 0;
    if (zero && sections.size() >= 3 && !sections[2].isEmpty())
        return applyMask(parseMask(sections[2]), 0);
    if (v < 0 && !zero && sections.size() >= 2 && !sections[1].isEmpty())
        return applyMask(parseMask(sections[1]), -v);
    const QString s = applyMask(first, std::fabs(v));
    return v < 0 && !zero ? QLatin1Char('-') + s : s;
}

enum class FormatKind { None, Number, Date };

// An unquoted 0 or # settles on a number at once, even after date letters. Failing that, one
// unquoted date letter makes it a date. A format with neither counts as a number, so a mask of
// plain literal text still works.
FormatKind formatKind(const QString& format)
{
    if (format.trimmed().isEmpty())
        return FormatKind::None;
    bool date = false;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\''))
            quote = c;
        else if (c == QLatin1Char('0') || c == QLatin1Char('#'))
            return FormatKind::Number;
        else if (QStringLiteral("yMdHhms").contains(c))
            date = true;
    }
    return date ? FormatKind::Date : FormatKind::Number;
}

// A bare date counts as midnight. In strings a T between date and time becomes a space before
// parsing. Other types give an invalid result, which formatReportValue takes as "not a date".
QDateTime dateTimeOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    if (v.typeId() == QMetaType::QString) {
        QString t = v.toString().trimmed();
        t.replace(QLatin1Char('T'), QLatin1Char(' '));
        return parseDateTime(t);
    }
    return {};
}

}  // namespace

// A value that does not suit the format falls through to its plain text, so a word under a number
// mask still prints as that word; null prints as nothing.
QString formatReportValue(const QVariant& value, const QString& format)
{
    switch (formatKind(format)) {
    case FormatKind::None:
        break;
    case FormatKind::Number:
        if (auto n = numberOf(value))
            return formatNumber(*n, format);
        break;
    case FormatKind::Date: {
        const QDateTime dt = dateTimeOf(value);
        if (dt.isValid())
            return dt.toString(format);
        break;
    }
    }
    return plainText(value);
}

bool isZeroReportValue(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return true;
    if (auto n = numberOf(value))
        return *n == 0;
    return plainText(value).trimmed().isEmpty();
}

// ---------------------------------------------------------------- ordering

namespace {

// Compares digit runs by value, everything else as text.
int naturalCompare(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Leading zeros are dropped down to one digit, then the longer run is the larger number
        // and runs of equal length compare as text. No conversion to a number takes place, so long
        // runs cannot overflow. "1_9" sorts before "1_10" because "9" is shorter than "10".
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ie = i, je = j;
            while (ie < a.size() && a[ie].isDigit())
                ++ie;
            while (je < b.size() && b[je].isDigit())
                ++je;
            QString na = a.mid(i, ie - i), nb = b.mid(j, je - j);
            while (na.size() > 1 && na.startsWith(QLatin1Char('0')))
                na.remove(0, 1);
            while (nb.size() > 1 && nb.startsWith(QLatin1Char('0')))
                nb.remove(0, 1);
            if (na.size() != nb.size())
                return na.size() < nb.size() ? -1 : 1;
            if (const int c = na.compare(nb); c != 0)
                return c;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j] ? -1 : 1;
            ++i;
            ++j;
        }
    }
    // When one text is used up, the one with less left comes first: "1" before "1_1". Texts that
    // differ just in leading zeros compare equal, and the stable sort then keeps their given
    // order.
    return (a.size() - i) < (b.size() - j) ? -1 : (a.size() - i) > (b.size() - j) ? 1 : 0;
}

// The exact name wins; otherwise the first column in map order that matches without regard to
// case. An unknown column gives an invalid value, which prints as nothing.
QVariant valueOf(const QVariantMap& row, const QString& column)
{
    auto it = row.constFind(column);
    if (it != row.constEnd())
        return it.value();
    for (auto i = row.constBegin(); i != row.constEnd(); ++i)
        if (i.key().compare(column, Qt::CaseInsensitive) == 0)
            return i.value();
    return {};
}

QString keyOf(const QVariantMap& row)
{
    return plainText(valueOf(row, QString::fromLatin1(kPageKeyColumn))).trimmed();
}

}  // namespace

bool reportKeyLess(const QString& a, const QString& b)
{
    return naturalCompare(a, b) < 0;
}

QList<QVariantMap> sortedReportHeaders(const QList<QVariantMap>& headers)
{
    QList<QVariantMap> out = headers;
    std::stable_sort(out.begin(), out.end(),
                     [](const QVariantMap& x, const QVariantMap& y) { return reportKeyLess(keyOf(x), keyOf(y)); });
    return out;
}

// ---------------------------------------------------------------- page model

QStringList ReportPage::textList() const
{
    QStringList out;
    for (const auto& t : texts)
        out << t.text;
    return out;
}

// The first match in placing order, or null. The pointer leads into texts and lasts only while
// that list is unchanged.
const ReportTextBox* ReportPage::find(const QString& text) const
{
    for (const auto& t : texts)
        if (t.text == text)
            return &t;
    return nullptr;
}

const ReportTextBox* ReportPage::findItem(const QString& itemName) const
{
    for (const auto& t : texts)
        if (t.itemName == itemName)
            return &t;
    return nullptr;
}

namespace {

// Stands for the page count until every page is known.
const QString kPagesMark = QStringLiteral("\uE000pages\uE000");

// What a field reference can read while a band is placed. The row pointers borrow from the lists
// used in run() and own nothing, so they must not outlast that call.
struct RowContext {
    const QVariantMap* header = nullptr;
    const QVariantMap* detail = nullptr;  // the line, or the group's first line outside the detail band
    int pageNumber = 0;
    int lineNumber = 0;  // 0 outside the detail band
};

// A missing row or an unknown variable gives an invalid value. "pages" gives the mark instead of a
// number, because the count is not known until run() has placed the last page.
QVariant refValue(const ReportFieldRef& ref, const RowContext& ctx)
{
    switch (ref.kind) {
    case ReportFieldRef::Header:
        return ctx.header ? valueOf(*ctx.header, ref.name) : QVariant();
    case ReportFieldRef::Detail:
        return ctx.detail ? valueOf(*ctx.detail, ref.name) : QVariant();
    case ReportFieldRef::Variable:
        break;
    }
    if (ref.name == QLatin1String("page"))
        return ctx.pageNumber;
    if (ref.name == QLatin1String("pages"))
        return kPagesMark;
    if (ref.name == QLatin1String("line"))
        return ctx.lineNumber > 0 ? QVariant(ctx.lineNumber) : QVariant();
    return {};
}

// The item's printed text, or std::nullopt when hide-when-zero hides it.
std::optional<QString> itemText(const ReportItem& it, const RowContext& ctx)
{
    QList<QVariant> shown;
    QString out;
    if (!it.field.isEmpty()) {
        const auto ref = parseReportFieldRef(it.field);
        const QVariant v = ref ? refValue(*ref, ctx) : QVariant();
        shown << v;
        out = formatReportValue(v, it.format);
    } else {
        for (const auto& part : splitReportText(it.text)) {
            if (!part.isRef()) {
                out += part.literal;
                continue;
            }
            const QVariant v = part.ref ? refValue(*part.ref, ctx) : QVariant();
            shown << v;
            // Within mixed text, variables skip the item's format, so a "0.00" meant for amounts
            // does not turn page 2 into "2.00". A variable named in the item's field does take the
            // format.
            out += part.ref && part.ref->kind == ReportFieldRef::Variable ? plainText(v)
                                                                          : formatReportValue(v, it.format);
        }
    }
    // One non-zero value is enough to keep the whole text, as with 0 and 5 together. Purely
    // literal text has no values to test and is not hidden.
    if (it.hideWhenZero && !shown.isEmpty()
        && std::all_of(shown.cbegin(), shown.cend(), [](const QVariant& v) { return isZeroReportValue(v); }))
        return std::nullopt;
    return out;
}

// Places bands page by page, with positions in millimetres from the paper's corner. m_y is the
// current height and m_limit the end of the body, where the page footer begins. An object serves
// one run, since pages and line numbers accumulate in it, and the template is held by reference
// and must outlive it.
class Layouter {
public:
    Layouter(const ReportTemplate& t) : m_t(t)
    {
        const auto& p = t.page;
        m_left = p.margins.left();
        m_top = p.margins.top();
        // On 297 mm paper with a 10 mm bottom margin and an 8 mm page footer, the body ends at 297
        // - 10 - 8 = 279 mm.
        m_pageBottom = p.pageHeight() - p.margins.bottom();
        m_limit = m_pageBottom - band(ReportBandType::PageFooter).height;
    }

    QList<ReportPage> run(const ReportData& data)
    {
        const QList<QVariantMap> headers = sortedReportHeaders(data.headers);
        // Holds pointers into data.details, which stays unchanged during the run. Lines whose key
        // has no header row are not printed; header rows sharing a key each print the same lines.
        QHash<QString, QList<const QVariantMap*>> byKey;
        for (const auto& d : data.details)
            byKey[keyOf(d)].append(&d);
        for (const auto& h : headers)
            group(h, byKey.value(keyOf(h)));
        closePage();
        const QString total = QString::number(m_pages.size());
        for (auto& pg : m_pages)
            for (auto& tb : pg.texts)
                tb.text.replace(kPagesMark, total);
        return m_pages;
    }

private:
    const ReportBand& band(ReportBandType t) const { return m_t.band(t); }

    // Without lines ctx.detail is null, so detail fields in the header and footer bands print as
    // nothing, while blank rows and the footer are still placed.
    void group(const QVariantMap& header, const QList<const QVariantMap*>& lines)
    {
        m_key = keyOf(header);
        RowContext ctx;
        ctx.header = &header;
        ctx.detail = lines.isEmpty() ? nullptr : lines.first();
        startPage(ctx, true);

        const ReportBand& detail = band(ReportBandType::Detail);
        int rowsOnPage = 0;
        if (detail.height > 0) {
            for (const QVariantMap* line : lines) {
                // The tiny tolerance stops rounding in the sums from breaking a page one row
                // early. With the body from 40 to 279 mm and rows of 10 mm, 23 rows fit. The row
                // count test places a row too high for the page anyway, instead of leaving an
                // empty page before it.
                if (m_y + detail.height > m_limit + 1e-9 && rowsOnPage > 0) {
                    startPage(ctx, false);
                    rowsOnPage = 0;
                }
                RowContext rc = ctx;
                rc.detail = line;
                rc.lineNumber = ++m_lineNumber;
                place(detail, rc, false);
                ++rowsOnPage;
            }
            // Counts rows on the group's last page: with fillRows 6 and 4 lines there, two blank
            // rows follow, fewer if the body ends first.
            while (rowsOnPage < detail.fillRows && m_y + detail.height <= m_limit + 1e-9) {
                place(detail, ctx, true);
                ++rowsOnPage;
            }
        }

        const ReportBand& footer = band(ReportBandType::Footer);
        if (footer.height > 0) {
            // The second test matters for a footer too high for the body: without it, a page with
            // nothing below its headers would be left behind.
            if (m_y + footer.height > m_limit + 1e-9 && m_y > m_bodyTop + 1e-9)
                startPage(ctx, false);
            if (footer.atPageBottom)
                m_y = std::max(m_y, m_limit - footer.height);
            place(footer, ctx, false);
        }
    }

    // The old page must be closed before the new one is appended, because closePage draws on
    // m_pages.last(). The context is copied to m_ctx since this page's footer is drawn later, when
    // the next group may already have begun.
    void startPage(const RowContext& ctx, bool firstOfGroup)
    {
        closePage();
        ReportPage pg;
        pg.number = m_pages.size() + 1;
        pg.key = m_key;
        m_pages.append(pg);
        m_open = true;
        m_ctx = ctx;
        m_y = m_top;
        RowContext rc = ctx;
        rc.pageNumber = pg.number;
        place(band(ReportBandType::PageHeader), rc, false);
        const ReportBand& header = band(ReportBandType::Header);
        if (firstOfGroup || header.repeatOnEveryPage)
            place(header, rc, false);
        m_bodyTop = m_y;
    }

    // Draws the page footer at its fixed height with the context saved by startPage, so it shows
    // the row of its own page. m_open makes the call harmless before the first page and after a
    // page is closed.
    void closePage()
    {
        if (!m_open)
            return;
        m_open = false;
        const ReportBand& pf = band(ReportBandType::PageFooter);
        if (pf.height <= 0)
            return;
        m_y = m_limit;
        RowContext rc = m_ctx;
        rc.pageNumber = m_pages.last().number;
        place(pf, rc, false);
    }

    // Puts a band at the current height and moves down; a blank row keeps
    // only its rules.
    void place(const ReportBand& b, RowContext ctx, bool blank)
    {
        if (b.height <= 0)
            return;
        ReportPage& pg = m_pages.last();
        ctx.pageNumber = pg.number;
        const double ox = m_left, oy = m_y;
        for (const auto& it : b.items) {
            switch (it.type) {
            case ReportItemType::Line:
                pg.lines.append(
                    {QLineF(ox + it.x, oy + it.y, ox + it.x + it.width, oy + it.y + it.height), it.lineWidth});
                break;
            case ReportItemType::Frame:
                pg.frames.append({QRectF(ox + it.x, oy + it.y, it.width, it.height), it.lineWidth});
                break;
            case ReportItemType::Text: {
                if (blank)
                    break;
                const auto text = itemText(it, ctx);
                // Hidden and empty texts leave no box, so find() and textList() do not see them.
                if (!text || text->isEmpty())
                    break;
                ReportTextBox tb;
                tb.rect = QRectF(ox + it.x, oy + it.y, it.width, it.height);
                tb.text = *text;
                tb.font = it.font;
                tb.alignment = it.alignment;
                tb.wordWrap = it.wordWrap;
                tb.band = b.type;
                tb.itemName = it.name;
                pg.texts.append(tb);
                break;
            }
            }
        }
        m_y += b.height;
    }

    const ReportTemplate& m_t;
    QList<ReportPage> m_pages;
    RowContext m_ctx;
    QString m_key;
    bool m_open = false;
    int m_lineNumber = 0;
    double m_left = 0, m_top = 0, m_pageBottom = 0, m_limit = 0;
    double m_y = 0, m_bodyTop = 0;
};

}  // namespace

QList<ReportPage> layoutReport(const ReportTemplate& tpl, const ReportData& data)
{
    return Layouter(tpl).run(data);
}

// ---------------------------------------------------------------- drawing

namespace {

QFont qfont(const ReportFont& f)
{
    QFont font(f.family);
    font.setPointSizeF(f.size);
    font.setBold(f.bold);
    // Unshaped glyphs map back to their characters in a PDF (shaped digits
    // of the CJK fonts would come out of pdftotext as nothing).
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

// A text that does not fit its box is drawn smaller (down to half its size),
// then wrapped anywhere; it never runs over its neighbours.
QFont fittedFont(QFont font, const QRectF& box, int& flags, const QString& text, QPaintDevice* device)
{
    // Measures in a box of the real width but almost endless height, so wrapped text reports the
    // height it needs. Using the target device keeps the measure at its resolution.
    const auto fits = [&](const QFont& f, int fl) {
        const QRectF need = QFontMetricsF(f, device).boundingRect(QRectF(box.topLeft(), QSizeF(box.width(), 1e7)), fl,
                                                                  text);
        return need.width() <= box.width() + 0.5 && need.height() <= box.height() + 0.5;
    };
    if (text.isEmpty() || fits(font, flags))
        return font;
    const double size = font.pointSizeF();
    // Shrinks by a tenth each time: from 12 points it tries 10.8, then 9.72, and stops before
    // going under 6.
    for (double s = size * 0.9; s >= size * 0.5; s *= 0.9) {
        font.setPointSizeF(s);
        if (fits(font, flags))
            return font;
    }
    // The flags belong to the caller and change here, so the text is drawn with the new wrapping
    // at the smallest size tried.
    flags = (flags & ~Qt::TextWordWrap) | Qt::TextWrapAnywhere;
    return font;
}

}  // namespace

void paintReportPage(QPainter& painter, const ReportPage& page)
{
    QPaintDevice* dev = painter.device();
    const double sx = dev->logicalDpiX() / 25.4, sy = dev->logicalDpiY() / 25.4;
    // The device paints from the top-left of its printable area; page
    // positions count from the paper's corner.
    QPointF origin(0, 0);
    if (auto* paged = dynamic_cast<QPagedPaintDevice*>(dev)) {
        // If the printable area starts 5 mm in, a box at 20 mm must be drawn at 15 mm to land in
        // the right place on the paper.
        if (paged->pageLayout().mode() != QPageLayout::FullPageMode)
            origin = paged->pageLayout().paintRect(QPageLayout::Millimeter).topLeft();
    }
    auto px = [&](double xmm, double ymm) { return QPointF((xmm - origin.x()) * sx, (ymm - origin.y()) * sy); };
    auto rect = [&](const QRectF& r) { return QRectF(px(r.left(), r.top()), QSizeF(r.width() * sx, r.height() * sy)); };
    auto pen = [&](double wmm) {
        QPen p(Qt::black);
        p.setWidthF(std::max(wmm * sx, 1.0));
        p.setCapStyle(Qt::SquareCap);
        p.setJoinStyle(Qt::MiterJoin);
        return p;
    };

    painter.save();
    painter.setBrush(Qt::NoBrush);
    for (const auto& f : page.frames) {
        // A width of zero means no rule. Without this test the pen's minimum of one device unit
        // would draw it anyway.
        if (f.width <= 0)
            continue;
        painter.setPen(pen(f.width));
        painter.drawRect(rect(f.rect));
    }
    for (const auto& l : page.lines) {
        if (l.width <= 0)
            continue;
        painter.setPen(pen(l.width));
        painter.drawLine(px(l.line.x1(), l.line.y1()), px(l.line.x2(), l.line.y2()));
    }
    painter.setPen(Qt::black);
    for (const auto& t : page.texts) {
        int flags = int(t.alignment);
        if (t.wordWrap)
            flags |= Qt::TextWordWrap;
        const QRectF box = rect(t.rect);
        // Must run before drawText, because fitting may change flags. The clip then cuts what
        // still does not fit, and the inner save and restore keep it from affecting the next text.
        painter.setFont(fittedFont(qfont(t.font), box, flags, t.text, dev));
        painter.save();
        painter.setClipRect(box.adjusted(-1, -1, 1, 1), Qt::IntersectClip);
        painter.drawText(box, flags, t.text);
        painter.restore();
    }
    painter.restore();
}

void paintReport(QPagedPaintDevice& device, const QList<ReportPage>& pages)
{
    QPainter painter;
    if (!painter.begin(&device))
        throw AppError(QStringLiteral("无法开始打印，请检查打印机。"));
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0 && !device.newPage()) {
            painter.end();
            throw AppError(QStringLiteral("打印时无法开始新的一页。"));
        }
        paintReportPage(painter, pages[i]);
    }
    painter.end();
}

namespace {

// Pages come from header rows, so data with detail rows alone is refused too. Callers run this
// before they open a file or call the print service.
QList<ReportPage> pagesOrThrow(const ReportTemplate& tpl, const ReportData& data)
{
    QList<ReportPage> pages = layoutReport(tpl, data);
    if (pages.isEmpty())
        throw AppError(QStringLiteral("没有要打印的单据内容。"));
    return pages;
}

}  // namespace

void renderToPdf(const ReportTemplate& tpl, const ReportData& data, const QString& pdfPath)
{
    const QList<ReportPage> pages = pagesOrThrow(tpl, data);
    {
        // The inner scope destroys the writer first, so the PDF is finished and closed before its
        // size is checked and mendPdfFile works on it.
        QPdfWriter writer(pdfPath);
        writer.setTitle(tpl.title);
        writer.setCreator(QStringLiteral("lodgekeel"));
        writer.setPageLayout(tpl.page.pageLayout());
        paintReport(writer, pages);
    }
    if (QFileInfo(pdfPath).size() <= 0 || !mendPdfFile(pdfPath))
        throw AppError(QStringLiteral("无法写入文件：%1").arg(pdfPath));
}

namespace {

// The renderer runs inside the print service (for a preview inside the
// preview window's event loop), so it must not throw; a failure is kept and
// raised once the service has returned.
struct SafeRenderer {
    QList<ReportPage> pages;
    // Shared, so that a failure noted by a copy of the renderer can still be read through the
    // caller's own object in rethrow().
    std::shared_ptr<QString> error = std::make_shared<QString>();
    void operator()(QPagedPaintDevice& p) const
    {
        try {
            paintReport(p, pages);
        } catch (const AppError& e) {
            *error = e.message();
        }
    }
    void rethrow() const
    {
        if (!error->isEmpty())
            throw AppError(*error);
    }
};

}  // namespace

namespace {

// Laid-out pages handed to the preview, which draws the ones it shows.
class LaidOutPages : public PageSource {
public:
    explicit LaidOutPages(QList<ReportPage> pages) : m_pages(std::move(pages)) {}
    int pageCount() const override { return int(m_pages.size()); }
    void paintPage(QPainter& painter, int index) const override { paintReportPage(painter, m_pages[index]); }

private:
    QList<ReportPage> m_pages;
};

}  // namespace

void previewReport(PrintService& printer, QWidget* parent, const QString& templatePath, const ReportData& data,
                   const QString& title)
{
    const ReportTemplate tpl = ReportTemplate::load(templatePath);
    // A local handed over by reference: the service may use it only until previewPages returns.
    const LaidOutPages pages(pagesOrThrow(tpl, data));
    printer.previewPages(parent, tpl.page.pageLayout(), title, pages);
}

bool printReport(PrintService& printer, QWidget* parent, const QString& templatePath, const ReportData& data,
                 const QString& title)
{
    const ReportTemplate tpl = ReportTemplate::load(templatePath);
    const SafeRenderer render{pagesOrThrow(tpl, data)};
    const bool done = printer.printWithDialog(parent, tpl.page.pageLayout(), title, render);
    // Comes before the return, so a failed drawing reaches the caller as an error whatever result
    // the service reported.
    render.rethrow();
    return done;
}

bool printReportDirect(PrintService& printer, const QString& templatePath, const ReportData& data, const QString& title)
{
    const ReportTemplate tpl = ReportTemplate::load(templatePath);
    const SafeRenderer render{pagesOrThrow(tpl, data)};
    const bool done = printer.printDirect(tpl.page.pageLayout(), title, render);
    render.rethrow();
    return done;
}

}  // namespace lk

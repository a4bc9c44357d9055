/*
 * Reads, checks and writes receipt templates as JSON and works out paper sizes from the page
 * setup. Loading goes from load to fromJson, which starts from a default template, overwrites what
 * the file gives and ends with validate; saving runs validate first and then writes the output of
 * toJson. Errors in the content go through fail, which throws AppError with a text naming the band
 * and item concerned. The band array is indexed by ReportBandType throughout, so its order must
 * match the enum. Keys and keywords used by the reading and writing halves have to be changed
 * together.
 */
#include "charging/report/reporttemplate.h"
#include "charging/report/reportfields.h"
#include "base/errors.h"
#include "base/paths.h"
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <QSaveFile>
#include <cmath>

namespace lk {

namespace {

// Limits item positions, sizes and line widths in validate as well as the paper itself.
constexpr double kMaxPaperMm = 2000;

struct PaperName {
    const char* name;
    QPageSize::PageSizeId id;
};
constexpr PaperName kPapers[] = {
    {"A4", QPageSize::A4},
    {"A5", QPageSize::A5},
    {"B5", QPageSize::B5},
};

// An empty result means the name is not a standard paper; paperSize and pageLayout then use the
// width and height fields, while fromJson accepts only "custom" in that case.
std::optional<QPageSize::PageSizeId> paperId(const QString& name)
{
    for (const auto& p : kPapers)
        if (name.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0)
            return p.id;
    return std::nullopt;
}

// Being noreturn, it lets the readers go straight on after a failed check without a dummy return
// value.
[[noreturn]] void fail(const QString& what)
{
    throw AppError(QStringLiteral("报表模板格式错误：") + what);
}

QString itemTypeKey(ReportItemType t)
{
    switch (t) {
    case ReportItemType::Text:
        return QStringLiteral("text");
    case ReportItemType::Line:
        return QStringLiteral("line");
    case ReportItemType::Frame:
        return QStringLiteral("frame");
    }
    return {};
}

// Takes the 0-based index and shows it from 1, so index 0 reads "第1项", the same count fromJson
// uses in its own messages.
QString itemLabel(const ReportBand& band, int index, const ReportItem& item)
{
    QString s = reportBandCaption(band.type) + QStringLiteral("第%1项").arg(index + 1);
    if (!item.name.isEmpty())
        s += QStringLiteral("（%1）").arg(item.name);
    return s;
}

// Reading: a wrong type is an error, a missing key keeps the default.
double readNumber(const QJsonObject& o, const QString& key, double def, const QString& where)
{
    const auto v = o.value(key);
    // An explicit null counts as a missing key, here and in the other readers below.
    if (v.isUndefined() || v.isNull())
        return def;
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        fail(QStringLiteral("%1的“%2”不是数字").arg(where, key));
    return v.toDouble();
}

QString readString(const QJsonObject& o, const QString& key, const QString& def, const QString& where)
{
    const auto v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return def;
    if (!v.isString())
        fail(QStringLiteral("%1的“%2”不是文字").arg(where, key));
    return v.toString();
}

bool readBool(const QJsonObject& o, const QString& key, bool def, const QString& where)
{
    const auto v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return def;
    if (!v.isBool())
        fail(QStringLiteral("%1的“%2”应为 true 或 false").arg(where, key));
    return v.toBool();
}

QJsonObject readObject(const QJsonObject& o, const QString& key, const QString& where)
{
    const auto v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isObject())
        fail(QStringLiteral("%1的“%2”格式不对").arg(where, key));
    return v.toObject();
}

// Keywords must match exactly, in lower case. Both directions are combined into one value, so a
// file that gives only "align" still gets vertical centring.
Qt::Alignment readAlignment(const QJsonObject& o, const QString& where)
{
    Qt::Alignment h = Qt::AlignLeft, v = Qt::AlignVCenter;
    const QString ha = readString(o, "align", "left", where);
    if (ha == QLatin1String("left"))
        h = Qt::AlignLeft;
    else if (ha == QLatin1String("center"))
        h = Qt::AlignHCenter;
    else if (ha == QLatin1String("right"))
        h = Qt::AlignRight;
    else
        fail(QStringLiteral("%1的对齐方式“%2”不认识").arg(where, ha));
    const QString va = readString(o, "valign", "middle", where);
    if (va == QLatin1String("top"))
        v = Qt::AlignTop;
    else if (va == QLatin1String("middle"))
        v = Qt::AlignVCenter;
    else if (va == QLatin1String("bottom"))
        v = Qt::AlignBottom;
    else
        fail(QStringLiteral("%1的垂直对齐方式“%2”不认识").arg(where, va));
    return h | v;
}

ReportItem readItem(const QJsonObject& o, const QString& where)
{
    ReportItem it;
    // The type has no default: a missing key reads as an empty string and ends in the error
    // branch.
    const QString type = readString(o, "type", "", where);
    if (type == QLatin1String("text"))
        it.type = ReportItemType::Text;
    else if (type == QLatin1String("line"))
        it.type = ReportItemType::Line;
    else if (type == QLatin1String("frame"))
        it.type = ReportItemType::Frame;
    else
        fail(QStringLiteral("%1的类型“%2”不认识").arg(where, type));
    it.name = readString(o, "name", "", where);
    it.x = readNumber(o, "x", 0, where);
    it.y = readNumber(o, "y", 0, where);
    it.width = readNumber(o, "width", 0, where);
    it.height = readNumber(o, "height", 0, where);
    // The default is taken from the fresh item, so the 0.2 mm in the struct is the single place
    // that sets it. The font family and size below work the same way.
    it.lineWidth = readNumber(o, "lineWidth", it.lineWidth, where);
    // Keys that only concern text are not looked at for lines and frames, so they are neither
    // checked nor kept there.
    if (it.type == ReportItemType::Text) {
        it.text = readString(o, "text", "", where);
        it.field = readString(o, "field", "", where);
        const QJsonObject f = readObject(o, "font", where);
        it.font.family = readString(f, "family", it.font.family, where);
        it.font.size = readNumber(f, "size", it.font.size, where);
        it.font.bold = readBool(f, "bold", false, where);
        it.alignment = readAlignment(o, where);
        it.format = readString(o, "format", "", where);
        it.hideWhenZero = readBool(o, "hideWhenZero", false, where);
        it.wordWrap = readBool(o, "wordWrap", false, where);
    }
    return it;
}

// Leaves out optional values that equal what readItem assumes for a missing key, so the file stays
// short and reads back the same.
QJsonObject writeItem(const ReportItem& it)
{
    QJsonObject o;
    o["type"] = itemTypeKey(it.type);
    if (!it.name.isEmpty())
        o["name"] = it.name;
    o["x"] = it.x;
    o["y"] = it.y;
    o["width"] = it.width;
    o["height"] = it.height;
    if (it.type == ReportItemType::Text) {
        if (!it.field.isEmpty())
            o["field"] = it.field;
        // An item without a field gets its text written even when empty, so each text item in the
        // file shows at least one of the two keys.
        if (!it.text.isEmpty() || it.field.isEmpty())
            o["text"] = it.text;
        o["font"] = QJsonObject{{"family", it.font.family}, {"size", it.font.size}, {"bold", it.font.bold}};
        const auto h = it.alignment & Qt::AlignHorizontal_Mask;
        // The mask removes the vertical flags first. An alignment that is neither centred nor
        // right, such as justified, is written as "left"; the vertical case below falls back to
        // "middle" likewise.
        o["align"] = h & Qt::AlignHCenter ? "center" : h & Qt::AlignRight ? "right" : "left";
        const auto v = it.alignment & Qt::AlignVertical_Mask;
        o["valign"] = v & Qt::AlignTop ? "top" : v & Qt::AlignBottom ? "bottom" : "middle";
        if (!it.format.isEmpty())
            o["format"] = it.format;
        if (it.hideWhenZero)
            o["hideWhenZero"] = true;
        if (it.wordWrap)
            o["wordWrap"] = true;
    } else {
        o["lineWidth"] = it.lineWidth;
    }
    return o;
}

void checkReference(const QString& ref, const QString& where)
{
    if (!parseReportFieldRef(ref))
        fail(QStringLiteral("%1引用了不存在的字段“%2”").arg(where, ref));
}

}  // namespace

QString reportTemplatePath(const QString& fileName)
{
    return programPath(QStringLiteral("report/") + plainFileName(fileName));
}

// These strings are part of the file format: fromJson finds a band by comparing its "type" with
// each of them. Changing one makes existing templates unreadable.
QString reportBandKey(ReportBandType t)
{
    switch (t) {
    case ReportBandType::PageHeader:
        return QStringLiteral("pageHeader");
    case ReportBandType::Header:
        return QStringLiteral("header");
    case ReportBandType::Detail:
        return QStringLiteral("detail");
    case ReportBandType::Footer:
        return QStringLiteral("footer");
    case ReportBandType::PageFooter:
        return QStringLiteral("pageFooter");
    }
    return {};
}

QString reportBandCaption(ReportBandType t)
{
    switch (t) {
    case ReportBandType::PageHeader:
        return QStringLiteral("页眉");
    case ReportBandType::Header:
        return QStringLiteral("表头");
    case ReportBandType::Detail:
        return QStringLiteral("明细");
    case ReportBandType::Footer:
        return QStringLiteral("表尾");
    case ReportBandType::PageFooter:
        return QStringLiteral("页脚");
    }
    return {};
}

// Gives each slot the type equal to its index. band() and fromJson pick bands by that index
// without looking at the type field.
std::array<ReportBand, kReportBandCount> ReportTemplate::makeBands()
{
    std::array<ReportBand, kReportBandCount> b;
    for (int i = 0; i < kReportBandCount; ++i)
        b[size_t(i)].type = ReportBandType(i);
    return b;
}

// For a named paper the width and height fields are ignored: "A4" gives 210 x 297 whatever they
// hold.
QSizeF ReportPageSetup::paperSize() const
{
    if (auto id = paperId(paper))
        return QPageSize(*id).size(QPageSize::Millimeter);
    return {width, height};
}

// Landscape swaps the sides: A5 is 148 x 210, so a landscape page is 210 wide and 148 high. With
// the default margins that leaves 190 x 132 mm for content.
double ReportPageSetup::pageWidth() const
{
    const QSizeF s = paperSize();
    return orientation == QPageLayout::Landscape ? s.height() : s.width();
}

double ReportPageSetup::pageHeight() const
{
    const QSizeF s = paperSize();
    return orientation == QPageLayout::Landscape ? s.width() : s.height();
}

// Passes on the portrait size, because QPageLayout applies the orientation itself; giving it
// pageWidth() and pageHeight() would turn the page twice.
QPageLayout ReportPageSetup::pageLayout() const
{
    QPageSize size;
    if (auto id = paperId(paper))
        size = QPageSize(*id);
    else
        size = QPageSize(QSizeF(width, height), QPageSize::Millimeter, QStringLiteral("自定义"), QPageSize::ExactMatch);
    // The size given above for custom paper uses ExactMatch, so one that is merely close to a
    // standard size is not replaced by it.
    return QPageLayout(size, orientation, margins, QPageLayout::Millimeter);
}

ReportTemplate ReportTemplate::load(const QString& path)
{
    // Tested before opening so that a missing file, or a folder at that path, gets its own message
    // instead of a general read error.
    if (!QFileInfo(path).isFile())
        throw AppError(QStringLiteral("找不到报表模板文件：%1").arg(path));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法读取报表模板文件：%1（%2）").arg(path, f.errorString()));
    const QByteArray data = f.readAll();
    try {
        return fromJson(data);
    } catch (const AppError& e) {
        // fromJson knows nothing about files, so the path is added here for the user.
        throw AppError(QStringLiteral("%1\n文件：%2").arg(e.message(), path));
    }
}

// Checks in stages: JSON syntax, format name, version, then the content. The template is returned
// only after validate has accepted it as a whole.
ReportTemplate ReportTemplate::fromJson(const QByteArray& json)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError)
        fail(QStringLiteral("不是有效的 JSON（第 %1 个字符附近：%2）").arg(err.offset).arg(err.errorString()));
    if (!doc.isObject())
        fail(QStringLiteral("内容不是 JSON 对象"));
    const QJsonObject root = doc.object();
    const QString where = QStringLiteral("模板");
    if (root.value("format").toString() != QLatin1String(kReportFormatName))
        fail(QStringLiteral("不是本程序的报表模板"));
    const auto version = root.value("version");
    // A fraction has to be refused here, since toInt() returns 0 for a value such as 1.5 and the
    // comparison below would then let it through.
    if (!version.isDouble() || version.toDouble() < 1 || version.toDouble() != std::floor(version.toDouble()))
        fail(QStringLiteral("缺少版本号"));
    // A newer file is refused as a whole, because keys this code doesn't know would be skipped
    // silently and lost on the next save.
    if (version.toInt() > kReportFormatVersion)
        fail(QStringLiteral("模板版本 %1 比本程序支持的版本 %2 新，请升级程序")
                 .arg(version.toInt())
                 .arg(kReportFormatVersion));

    ReportTemplate t;
    t.title = readString(root, "title", "", where);

    const QJsonObject page = readObject(root, "page", where);
    const QString pw = QStringLiteral("页面设置");
    t.page.paper = readString(page, "paper", t.page.paper, pw);
    // Standard names match in any letter case, but "custom" must be written exactly so.
    if (!paperId(t.page.paper)) {
        if (t.page.paper != QLatin1String("custom"))
            fail(QStringLiteral("纸张“%1”不认识").arg(t.page.paper));
    }
    // Needs the paper name set above, since the defaults come from it: "A5" without sizes gives
    // 148 and 210, and custom paper falls back to the struct's values.
    t.page.width = readNumber(page, "width", t.page.paperSize().width(), pw);
    t.page.height = readNumber(page, "height", t.page.paperSize().height(), pw);
    const QString orient = readString(page, "orientation", "landscape", pw);
    if (orient == QLatin1String("portrait"))
        t.page.orientation = QPageLayout::Portrait;
    else if (orient == QLatin1String("landscape"))
        t.page.orientation = QPageLayout::Landscape;
    else
        fail(QStringLiteral("纸张方向“%1”不认识").arg(orient));
    const QJsonObject m = readObject(page, "margins", pw);
    // Each side is read on its own, so a file that sets only "left" keeps the default for the
    // other three.
    t.page.margins = QMarginsF(
        readNumber(m, "left", t.page.margins.left(), pw), readNumber(m, "top", t.page.margins.top(), pw),
        readNumber(m, "right", t.page.margins.right(), pw), readNumber(m, "bottom", t.page.margins.bottom(), pw));

    const auto bandsValue = root.value("bands");
    // A missing array is allowed and leaves all five bands empty with height 0. Unlike the keys
    // read through the helpers, null is an error here.
    if (!bandsValue.isUndefined() && !bandsValue.isArray())
        fail(QStringLiteral("“bands”应为数组"));
    bool seen[kReportBandCount] = {};
    for (const auto& bv : bandsValue.toArray()) {
        if (!bv.isObject())
            fail(QStringLiteral("区域的格式不对"));
        const QJsonObject bo = bv.toObject();
        const QString key = bo.value("type").toString();
        int index = -1;
        for (int i = 0; i < kReportBandCount; ++i)
            if (reportBandKey(ReportBandType(i)) == key)
                index = i;
        if (index < 0)
            fail(QStringLiteral("区域类型“%1”不认识").arg(key));
        // A second entry would overwrite the band's settings and add its items to those of the
        // first.
        if (seen[index])
            fail(QStringLiteral("区域“%1”出现了两次").arg(key));
        seen[index] = true;
        // Bands may appear in any order in the file; each goes to the slot of its type, and those
        // not mentioned keep the values from makeBands.
        ReportBand& b = t.bands[size_t(index)];
        const QString bw = reportBandCaption(b.type) + QStringLiteral("区域");
        b.height = readNumber(bo, "height", 0, bw);
        b.repeatOnEveryPage = readBool(bo, "repeatOnEveryPage", true, bw);
        b.atPageBottom = readBool(bo, "atPageBottom", false, bw);
        const double fill = readNumber(bo, "fillRows", 0, bw);
        // Range and wholeness are checked while the value is still a double, so the cast to int
        // below neither overflows nor drops a fraction: 12.5 is refused, not cut to 12.
        if (fill < 0 || fill > 1000 || fill != std::floor(fill))
            fail(QStringLiteral("%1的补足行数不对").arg(bw));
        b.fillRows = int(fill);
        const auto items = bo.value("items");
        if (!items.isUndefined() && !items.isArray())
            fail(QStringLiteral("%1的“items”应为数组").arg(bw));
        int n = 0;
        for (const auto& iv : items.toArray()) {
            // Counts up before the checks, so the message names the failing item, starting from 1.
            const QString iw = bw + QStringLiteral("第%1项").arg(++n);
            if (!iv.isObject())
                fail(QStringLiteral("%1的格式不对").arg(iw));
            b.items.append(readItem(iv.toObject(), iw));
        }
    }
    // The code above settles types and keywords; sizes, ranges and field references are left to
    // validate, which save uses too.
    t.validate();
    return t;
}

// Stops at the first problem found. It also has to hold for templates built or edited in memory,
// so it doesn't rely on the checks made while reading.
void ReportTemplate::validate() const
{
    const auto& p = page;
    const QSizeF paperMm = p.paperSize();
    // Written as a negated "all in range" so that NaN fails too, since every comparison with NaN
    // is false. The height and font size checks below use the same form.
    if (!(paperMm.width() >= 10 && paperMm.height() >= 10 && paperMm.width() <= kMaxPaperMm
          && paperMm.height() <= kMaxPaperMm))
        fail(QStringLiteral("纸张大小应在 10 到 %1 毫米之间").arg(kMaxPaperMm));
    if (p.margins.left() < 0 || p.margins.top() < 0 || p.margins.right() < 0 || p.margins.bottom() < 0)
        fail(QStringLiteral("页边距不能为负数"));
    // Compares the page after orientation and margins. A5 landscape with top and bottom margins of
    // 70 mm leaves 148 - 140 = 8 mm and is refused.
    if (p.contentWidth() < 10 || p.contentHeight() < 10)
        fail(QStringLiteral("页边距太大，页面上没有可打印的地方"));

    for (const auto& b : bands) {
        const QString bw = reportBandCaption(b.type) + QStringLiteral("区域");
        if (!(b.height >= 0))
            fail(QStringLiteral("%1的高度不能为负数").arg(bw));
        if (b.fillRows < 0)
            fail(QStringLiteral("%1的补足行数不对").arg(bw));
        for (int i = 0; i < b.items.size(); ++i) {
            const ReportItem& it = b.items[i];
            const QString iw = itemLabel(b, i, it);
            // The absolute value is tested, so x and y may be negative and place an item above or
            // to the left of its band's corner.
            for (double v : {it.x, it.y, it.width, it.height, it.lineWidth})
                if (!std::isfinite(v) || std::fabs(v) > kMaxPaperMm)
                    fail(QStringLiteral("%1的位置或大小超出范围").arg(iw));
            // Lines are exempt because their width and height are offsets to the end point: a
            // negative height draws a line that rises.
            if (it.type != ReportItemType::Line && (it.width < 0 || it.height < 0))
                fail(QStringLiteral("%1的宽度和高度不能为负数").arg(iw));
            if (it.lineWidth < 0)
                fail(QStringLiteral("%1的线宽不能为负数").arg(iw));
            if (it.type != ReportItemType::Text)
                continue;
            if (!(it.font.size > 0 && it.font.size <= 200))
                fail(QStringLiteral("%1的字号应在 0 到 200 之间").arg(iw));
            if (it.font.family.trimmed().isEmpty())
                fail(QStringLiteral("%1没有字体").arg(iw));
            if (!it.field.isEmpty())
                checkReference(it.field, iw);
            // The reference is already known to be unresolved here, so checkReference is called
            // for its error message. Text is checked even when the item has a field.
            for (const auto& part : splitReportText(it.text))
                if (part.isRef() && !part.ref)
                    checkReference(part.refText, iw);
        }
    }

    // Bands that must fit on one page together, or nothing could be laid out.
    const auto& ph = band(ReportBandType::PageHeader);
    const auto& pf = band(ReportBandType::PageFooter);
    const auto& hd = band(ReportBandType::Header);
    const double fixed = ph.height + pf.height;
    const double avail = p.contentHeight();
    // A receipt's first page carries the header whether or not it repeats, so its full height
    // counts here.
    if (fixed + hd.height > avail)
        fail(QStringLiteral("页眉、页脚和表头的高度之和超过了页面可打印的高度"));
    // Continuation pages lose the header's height only if it repeats. With 132 mm available, 20 mm
    // of page header and footer and a 40 mm header, a detail row may be 72 mm high when the header
    // repeats and 112 mm when it doesn't.
    const double repeated = fixed + (hd.repeatOnEveryPage ? hd.height : 0);
    for (auto t : {ReportBandType::Detail, ReportBandType::Footer})
        if (repeated + band(t).height > avail)
            fail(QStringLiteral("%1区域太高，一页放不下").arg(reportBandCaption(t)));
}

// Writes all five bands, empty ones included, in enum order. It doesn't validate; save does that
// before calling it.
QByteArray ReportTemplate::toJson() const
{
    QJsonObject root;
    root["format"] = QString::fromLatin1(kReportFormatName);
    root["version"] = kReportFormatVersion;
    if (!title.isEmpty())
        root["title"] = title;
    QJsonObject pg;
    pg["paper"] = page.paper;
    // Taken from paperSize() and not from the fields, so the numbers beside a standard paper name
    // are that paper's real size.
    const QSizeF s = page.paperSize();
    pg["width"] = s.width();
    pg["height"] = s.height();
    pg["orientation"] = page.orientation == QPageLayout::Landscape ? "landscape" : "portrait";
    pg["margins"] = QJsonObject{{"left", page.margins.left()},
                                {"top", page.margins.top()},
                                {"right", page.margins.right()},
                                {"bottom", page.margins.bottom()}};
    root["page"] = pg;
    QJsonArray arr;
    for (const auto& b : bands) {
        QJsonObject bo;
        bo["type"] = reportBandKey(b.type);
        bo["height"] = b.height;
        // This setting and the two below are written only for the band type they belong to; on
        // other bands fromJson falls back to the defaults.
        if (b.type == ReportBandType::Header)
            bo["repeatOnEveryPage"] = b.repeatOnEveryPage;
        if (b.type == ReportBandType::Footer)
            bo["atPageBottom"] = b.atPageBottom;
        if (b.type == ReportBandType::Detail)
            bo["fillRows"] = b.fillRows;
        QJsonArray items;
        for (const auto& it : b.items)
            items.append(writeItem(it));
        bo["items"] = items;
        arr.append(bo);
    }
    root["bands"] = arr;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void ReportTemplate::save(const QString& path) const
{
    // Comes before the file is opened, so an invalid template throws without touching what is on
    // disk.
    validate();
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("无法保存报表模板：%1（%2）").arg(path, f.errorString()));
    f.write(toJson());
    // QSaveFile writes to a temporary file and replaces the target only here. A failed write also
    // makes commit() return false, so this one check covers both, and the old template survives a
    // failure.
    if (!f.commit())
        throw AppError(QStringLiteral("无法保存报表模板：%1（%2）").arg(path, f.errorString()));
}

}  // namespace lk

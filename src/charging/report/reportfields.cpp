/*
 * Keeps the fixed catalogue of columns and printout values that a template may name, and turns
 * written references into checked ones. Text goes through splitReportText, which cuts out the
 * bracketed parts and passes each to parseReportFieldRef; that looks the name up in the catalogue
 * lists and returns the spelling stored there. The lists are built on first use and not changed
 * afterwards. An unknown name gives an empty optional here, so the caller decides whether it is an
 * error.
 */
#include "charging/report/reportfields.h"
#include <QRegularExpression>

namespace lk {

QString ReportFieldInfo::ref() const
{
    return table == QLatin1String("#") ? QLatin1Char('#') + name : table + QLatin1Char('.') + name;
}

// The result parses back to an equal reference, since name already has the catalogue's spelling.
QString ReportFieldRef::ref() const
{
    switch (kind) {
    case Header:
        return QLatin1String(kHeaderTable) + QLatin1Char('.') + name;
    case Detail:
        return QLatin1String(kDetailTable) + QLatin1Char('.') + name;
    case Variable:
        break;
    }
    return QLatin1Char('#') + name;
}

const QList<ReportFieldInfo>& reportHeaderFields()
{
    static const QList<ReportFieldInfo> fields = [] {
        const QString t = QString::fromLatin1(kHeaderTable);
        return QList<ReportFieldInfo>{
            {t, "fjbh", "房间编号"},    {t, "fjmc", "房间名称"},     {t, "fkxm", "房客姓名"},
            {t, "lxdh", "联系电话"},    {t, "ysje", "应收金额"},     {t, "zkje", "折扣金额"},
            {t, "ssje", "实收金额"},    {t, "jedx", "实收金额大写"}, {t, "sgdh", "手工单号"},
            {t, "zdlsh", "收费流水号"}, {t, "dysj", "收费日期"},     {t, "czy", "操作员"},
            {t, "gsmc", "公司名称"},    {t, "gsdz", "公司地址"},     {t, "bz1", "公司电话"},
            {t, "bz2", "其它说明"},     {t, "bz3", "备用行3"},       {t, "bz4", "备用行4"},
            {t, "bz5", "备用行5"},      {t, "ksrq", "租赁开始日期"}, {t, "dqrq", "租赁到期日期"},
            {t, "bzsm", "备注"},        {t, "zdjh", "页号"},
        };
    }();
    return fields;
}

const QList<ReportFieldInfo>& reportDetailFields()
{
    static const QList<ReportFieldInfo> fields = [] {
        const QString t = QString::fromLatin1(kDetailTable);
        return QList<ReportFieldInfo>{
            {t, "zdlsh", "收费流水号"},
            {t, "Fymc", "收费项目"},
            {t, "dj", "单价"},
            {t, "sl", "数量"},
            {t, "ssje", "金额"},
            {t, "scdbsl", "上次电表读数"},
            {t, "Bcdbsl", "本次电表读数"},
            {t, "scsbsl", "上次水表读数"},
            {t, "Bcsbsl", "本次水表读数"},
            {t, "bzsm", "备注"},
            {t, "zdjh", "页号"},
        };
    }();
    return fields;
}

const QList<ReportFieldInfo>& reportVariables()
{
    static const QList<ReportFieldInfo> vars{
        {"#", "page", "页码"},
        {"#", "pages", "总页数"},
        {"#", "line", "行号"},
    };
    return vars;
}

namespace {

// Matches in any letter case but returns the list's own spelling, so "fymc" gives "Fymc".
// References written differently then compare equal, because operator== compares names exactly.
std::optional<QString> canonical(const QList<ReportFieldInfo>& list, const QString& name)
{
    for (const auto& f : list)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return f.name;
    return std::nullopt;
}

}  // namespace

std::optional<ReportFieldRef> parseReportFieldRef(const QString& refIn)
{
    const QString ref = refIn.trimmed();
    if (ref.startsWith(QLatin1Char('#'))) {
        if (auto n = canonical(reportVariables(), ref.mid(1)))
            return ReportFieldRef{ReportFieldRef::Variable, *n};
        return std::nullopt;
    }
    const int dot = ref.indexOf(QLatin1Char('.'));
    // Covers both a text without a dot (-1) and one with nothing before the dot (0).
    if (dot <= 0)
        return std::nullopt;
    const QString table = ref.left(dot);
    const QString column = ref.mid(dot + 1);
    if (table.compare(QLatin1String(kHeaderTable), Qt::CaseInsensitive) == 0) {
        if (auto n = canonical(reportHeaderFields(), column))
            return ReportFieldRef{ReportFieldRef::Header, *n};
    } else if (table.compare(QLatin1String(kDetailTable), Qt::CaseInsensitive) == 0) {
        if (auto n = canonical(reportDetailFields(), column))
            return ReportFieldRef{ReportFieldRef::Detail, *n};
    }
    return std::nullopt;
}

QList<ReportTextPart> splitReportText(const QString& text)
{
    // The inner classes exclude brackets, so a match can't run across two references, and a
    // bracket that is never closed stays literal. Only the prefix is tested here; whether the
    // column exists is decided later.
    static const QRegularExpression re(QStringLiteral("\\[\\s*((?:tb_khb|tb_mxb)\\.[^\\[\\]]*|#[^\\[\\]]*)\\]"),
                                       QRegularExpression::CaseInsensitiveOption);
    QList<ReportTextPart> parts;
    qsizetype pos = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        // Adds no empty literal between adjacent references: "[#page]/[#pages]" gives three parts,
        // "[#page][#pages]" two.
        if (m.capturedStart() > pos)
            parts.append({text.mid(pos, m.capturedStart() - pos), {}, std::nullopt});
        ReportTextPart p;
        p.refText = m.captured(1).trimmed();
        // May stay empty for something like "[tb_khb.nosuch]". The part still counts as a
        // reference through refText, which is how ReportTemplate::validate finds unknown fields.
        p.ref = parseReportFieldRef(p.refText);
        parts.append(p);
        pos = m.capturedEnd();
    }
    // A text without references comes back as one literal, an empty text as an empty list.
    if (pos < text.size())
        parts.append({text.mid(pos), {}, std::nullopt});
    return parts;
}

}  // namespace lk

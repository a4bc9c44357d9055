#pragma once
// The fields a receipt template may show: the columns of the print tables
// tb_khb (one row per receipt page key) and tb_mxb (one row per charge line),
// and a few values of the printout itself.
#include <QList>
#include <QString>
#include <optional>

namespace lk {

inline constexpr auto kHeaderTable = "tb_khb";
inline constexpr auto kDetailTable = "tb_mxb";
inline constexpr auto kPageKeyColumn = "zdjh";

struct ReportFieldInfo {
    QString table;        // "tb_khb", "tb_mxb" or "#" for a printout value
    QString name;         // column name as the schema spells it
    QString caption;      // shown in the designer's field list
    QString ref() const;  // "tb_khb.fjbh" or "#page"
};

const QList<ReportFieldInfo>& reportHeaderFields();
const QList<ReportFieldInfo>& reportDetailFields();
const QList<ReportFieldInfo>& reportVariables();  // #page, #pages, #line

struct ReportFieldRef {
    enum Kind { Header, Detail, Variable };
    Kind kind = Header;
    QString name;  // canonical spelling of the column or variable
    QString ref() const;
    bool operator==(const ReportFieldRef&) const = default;
};

// "tb_khb.fjbh", "TB_MXB.fymc", "#page" -> reference; std::nullopt when the
// table, column or variable is unknown. Surrounding blanks are ignored.
std::optional<ReportFieldRef> parseReportFieldRef(const QString& ref);

// A text split into literal runs and bracketed references. Brackets that do
// not start with "tb_khb.", "tb_mxb." or "#" stay literal text.
struct ReportTextPart {
    QString literal;  // when ref is empty
    QString refText;  // the reference as written, when ref is set
    std::optional<ReportFieldRef> ref;
    bool isRef() const { return !refText.isEmpty(); }
};
QList<ReportTextPart> splitReportText(const QString& text);

}  // namespace lk

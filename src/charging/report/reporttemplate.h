#pragma once
// Receipt and payment-notice templates: a versioned JSON file of our own
// (see doc/report-templates.md). Positions and sizes are in millimetres.
#include <QByteArray>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QSizeF>
#include <QString>
#include <array>

namespace lk {

inline constexpr auto kReportFormatName = "lodgekeel-report";
inline constexpr int kReportFormatVersion = 1;
inline constexpr auto kReportDefaultFont = "Noto Sans CJK SC";

// File names of the two templates inside the program's "report" folder.
inline constexpr auto kReceiptTemplateFile = "sdg.rmf";
inline constexpr auto kNoticeTemplateFile = "sdgtz.rmf";

// programFolder()/report/<plain file name>; a stored or typed name never
// leaves that folder.
QString reportTemplatePath(const QString& fileName);

struct ReportFont {
    QString family = QString::fromLatin1(kReportDefaultFont);
    double size = 10.0;  // points
    bool bold = false;
    bool operator==(const ReportFont&) const = default;
};

enum class ReportItemType { Text, Line, Frame };

struct ReportItem {
    ReportItemType type = ReportItemType::Text;
    QString name;
    // Relative to the band's top-left corner. A line runs from (x, y) to
    // (x + width, y + height), so one of them is 0 for a straight line.
    double x = 0, y = 0, width = 0, height = 0;
    // Text items: static text with embedded references such as
    // "[tb_khb.fjbh]" or "[#page]"; or, when field is set ("tb_mxb.ssje"),
    // the value of that field alone.
    QString text;
    QString field;
    ReportFont font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QString format;             // number mask ("0.00") or date pattern ("yyyy-MM-dd")
    bool hideWhenZero = false;  // not printed when every field it shows is 0 or empty
    bool wordWrap = false;
    double lineWidth = 0.2;  // lines and frames, mm
    bool operator==(const ReportItem&) const = default;
};

enum class ReportBandType { PageHeader, Header, Detail, Footer, PageFooter };
inline constexpr int kReportBandCount = 5;

struct ReportBand {
    ReportBandType type = ReportBandType::Header;
    double height = 0;              // 0: the band is not printed
    bool repeatOnEveryPage = true;  // header: again on a receipt's continuation pages
    bool atPageBottom = false;      // footer: pushed down to the bottom of the page
    int fillRows = 0;               // detail: blank ruled rows up to this many per page
    QList<ReportItem> items;
    bool operator==(const ReportBand&) const = default;
};

struct ReportPageSetup {
    QString paper = QStringLiteral("A5");  // "A4", "A5", "B5" or "custom"
    double width = 148, height = 210;      // portrait size in mm (custom paper)
    QPageLayout::Orientation orientation = QPageLayout::Landscape;
    QMarginsF margins{10, 8, 10, 8};  // mm

    // Portrait paper size in mm, from the paper name unless it is custom.
    QSizeF paperSize() const;
    // The page as printed (orientation applied).
    double pageWidth() const;
    double pageHeight() const;
    double contentWidth() const { return pageWidth() - margins.left() - margins.right(); }
    double contentHeight() const { return pageHeight() - margins.top() - margins.bottom(); }
    QPageLayout pageLayout() const;
    bool operator==(const ReportPageSetup&) const = default;
};

struct ReportTemplate {
    QString title;
    ReportPageSetup page;
    // Always all five bands, in the order of ReportBandType.
    std::array<ReportBand, kReportBandCount> bands = makeBands();

    ReportBand& band(ReportBandType t) { return bands[size_t(t)]; }
    const ReportBand& band(ReportBandType t) const { return bands[size_t(t)]; }

    // All of these throw lk::AppError with a message for the user.
    static ReportTemplate load(const QString& path);
    static ReportTemplate fromJson(const QByteArray& json);
    void save(const QString& path) const;  // validated, then written atomically
    void validate() const;

    QByteArray toJson() const;
    bool operator==(const ReportTemplate&) const = default;

    static std::array<ReportBand, kReportBandCount> makeBands();
};

// Names used in the file and captions used in the designer.
QString reportBandKey(ReportBandType t);
QString reportBandCaption(ReportBandType t);

}  // namespace lk

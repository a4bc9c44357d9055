/*
 * Lets the user lay out a report template on a canvas measured in millimetres and edit the
 * selected part in a property panel. Loading turns each band of the template into a BandItem with
 * ElementItem children; from then on the scene is the working copy, and currentTemplate() reads it
 * back for saving and preview. A selection change fills the panel through refreshPanel(), and a
 * panel edit goes back to the selected item through applyPanel(). Changes set the modified flag,
 * which done() checks before the dialog closes. A small second dialog edits paper, orientation and
 * margins and hands its result to setPageSetup().
 */
#include "charging/ui/templatedesigner.h"
#include "common/ui/widgethelpers.h"
#include "charging/report/reportfields.h"
#include "charging/ui/templatedesigneritems.h"
#include "base/errors.h"
#include "base/services.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

namespace lk {

using designer::BandItem;
using designer::ElementItem;

namespace {

// Upper limit in millimetres for positions, sizes, band heights and paper; negated, it is also the
// lower limit for the width and height of lines.
constexpr double kMaxMm = 2000;

// With keyboard tracking off, valueChanged comes on Enter, focus loss or a step and not per key:
// typing 125 applies 125 once, not 1, then 12, then 125. The two decimals mean a box can show a
// rounded value, which applyPanel() has to allow for.
QDoubleSpinBox* mmSpin(const QString& name, double min, double max, double step = designer::kGrid)
{
    auto* s = new QDoubleSpinBox;
    s->setObjectName(name);
    s->setRange(min, max);
    s->setDecimals(2);
    s->setSingleStep(step);
    s->setSuffix(QStringLiteral(" 毫米"));
    s->setKeyboardTracking(false);
    return s;
}

// A fresh template: the three bands a receipt needs, nothing on them.
ReportTemplate emptyTemplate()
{
    ReportTemplate t;
    t.band(ReportBandType::Header).height = 40;
    t.band(ReportBandType::Detail).height = 7;
    t.band(ReportBandType::Footer).height = 30;
    return t;
}

// A text item bound to a field gets its own caption, so the answer can change while the type stays
// the same; applyPanel() therefore sets the caption again after an edit.
QString itemKindCaption(const ReportItem& it)
{
    switch (it.type) {
    case ReportItemType::Text:
        return it.field.isEmpty() ? QStringLiteral("文本") : QStringLiteral("字段");
    case ReportItemType::Line:
        return QStringLiteral("直线");
    case ReportItemType::Frame:
        return QStringLiteral("矩形框");
    }
    return {};
}

}  // namespace

// ---------------------------------------------------------------- setup

TemplateDesigner::TemplateDesigner(AppContext& ctx, const QString& templatePath, const ReportData& previewData,
                                   QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_path(templatePath), m_previewData(previewData)
{
    // The order matters: fitToScreen() looks up the splitter that buildUi() creates, and
    // rebuildScene() needs the scene and the panel widgets. The closing setModified(false) also
    // writes the first window title.
    setObjectName(QStringLiteral("TemplateDesigner"));
    buildUi();
    fitToScreen();
    ReportTemplate tpl;
    if (QFileInfo::exists(templatePath)) {
        try {
            tpl = ReportTemplate::load(templatePath);
        } catch (const AppError& e) {
            m_loadError = e.message();
            tpl = emptyTemplate();
        }
    } else {
        tpl = emptyTemplate();
        tpl.title = QFileInfo(templatePath).completeBaseName();
    }
    rebuildScene(tpl);
    setModified(false);
}

// The scene is a child of the dialog, so it is deleted only in the base class destructor, when
// this class's own members are already gone. A selectionChanged sent at that point would run
// refreshPanel() on them.
TemplateDesigner::~TemplateDesigner()
{
    // Items call back into the dialog while the scene goes away.
    if (m_scene)
        disconnect(m_scene, nullptr, this, nullptr);
}

void TemplateDesigner::fitToScreen()
{
    // Wide enough for a receipt at a readable zoom, but never past the
    // screen the designer opens on: its buttons stay in reach, the canvas
    // and the property panel scroll.
    const QWidget* anchor = parentWidget() ? parentWidget()->window() : nullptr;
    // The parent's screen counts, not the primary one, so that on a desk with two monitors the
    // size fits the one the user is working on.
    const QScreen* screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
    QSize size(1360, 860);
    if (screen) {
        // Room for the title bar and borders the window manager adds
        // (1000×680 on a 1024×768 screen, like the charge window).
        const QSize room = screen->availableGeometry().size() - QSize(24, 88);
        // The result is at most 1360×860 and at most the free room, but the room is first raised
        // to the layout's minimum. With 1920×1040 available the room is 1896×952 and the size
        // stays 1360×860; were the room only 800 wide and the minimum 900, the width would be 900.
        size = size.boundedTo(room.expandedTo(minimumSizeHint()));
    }
    resize(size);
    // What the sides give up goes to the canvas.
    if (auto* split = findChild<QSplitter*>()) {
        // Used as a yes/no flag. A width of 1000 gives 210 for the fields, 250 for the panel and
        // 1000 - 210 - 250 - 40 = 500 for the canvas; a width of 1360 gives 260, 300 and 760. The
        // canvas is asked for at no less than 200.
        const int narrow = size.width() < 1300;
        const int fields = narrow ? 210 : 260;
        const int panel = narrow ? 250 : 300;
        split->setSizes({fields, std::max(200, size.width() - fields - panel - 40), panel});
    }
}

// Runs the designer modally and returns once it is closed. If the template could not be loaded,
// the user sees the error and the dialog never appears.
void TemplateDesigner::edit(AppContext& ctx, QWidget* parent, const QString& templatePath,
                            const ReportData& previewData)
{
    TemplateDesigner dlg(ctx, templatePath, previewData, parent);
    if (!dlg.loadError().isEmpty()) {
        ctx.prompter->error(dlg.loadError());
        return;
    }
    dlg.exec();
}

// Signals are connected at the very end, after the lists and ranges are filled, so that filling
// them does not run applyPanel().
void TemplateDesigner::buildUi()
{
    setSizeGripEnabled(true);

    auto* root = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    auto* addTextBtn = makeButton(nullptr, "btnAddText", QStringLiteral("添加文本"));
    auto* addFieldBtn = makeButton(nullptr, "btnAddField", QStringLiteral("添加字段"));
    auto* addLineBtn = makeButton(nullptr, "btnAddLine", QStringLiteral("添加直线"));
    auto* addFrameBtn = makeButton(nullptr, "btnAddFrame", QStringLiteral("添加矩形框"));
    auto* deleteBtn = makeButton(nullptr, "btnDelete", QStringLiteral("删除"));
    auto* pageBtn = makeButton(nullptr, "btnPageSetup", QStringLiteral("页面设置"));
    auto* zoomInBtn = makeButton(nullptr, "btnZoomIn", QStringLiteral("放大"));
    auto* zoomOutBtn = makeButton(nullptr, "btnZoomOut", QStringLiteral("缩小"));
    auto* previewBtn = makeButton(nullptr, "btnPreview", QStringLiteral("预览"));
    auto* saveBtn = makeButton(nullptr, "btnSave", QStringLiteral("保存"));
    auto* closeBtn = makeButton(nullptr, "btnClose", QStringLiteral("关闭"));
    for (auto* b : {addTextBtn, addFieldBtn, addLineBtn, addFrameBtn, deleteBtn, pageBtn, zoomInBtn, zoomOutBtn})
        tools->addWidget(b);
    tools->addStretch();
    for (auto* b : {previewBtn, saveBtn, closeBtn})
        tools->addWidget(b);
    root->addLayout(tools);

    auto* split = new QSplitter(Qt::Horizontal);
    root->addWidget(split, 1);

    // Field list.
    m_fields = new QTreeWidget;
    m_fields->setObjectName(QStringLiteral("fieldList"));
    m_fields->setHeaderLabels({QStringLiteral("字段"), QStringLiteral("说明")});
    m_fields->setRootIsDecorated(true);
    // Only the field rows carry a reference in UserRole. The group rows have none, which is how
    // the add button and the double click tell that no field was chosen.
    auto addGroup = [&](const QString& caption, const QList<ReportFieldInfo>& list) {
        auto* g = new QTreeWidgetItem(m_fields, {caption});
        for (const auto& f : list) {
            auto* it = new QTreeWidgetItem(g, {f.ref(), f.caption});
            it->setData(0, Qt::UserRole, f.ref());
        }
        g->setExpanded(true);
    };
    addGroup(QStringLiteral("收据表头 tb_khb"), reportHeaderFields());
    addGroup(QStringLiteral("收费明细 tb_mxb"), reportDetailFields());
    addGroup(QStringLiteral("打印信息"), reportVariables());
    m_fields->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    split->addWidget(m_fields);

    // Canvas.
    m_scene = new QGraphicsScene(this);
    m_scene->setBackgroundBrush(QColor(245, 245, 245));
    m_view = new QGraphicsView(m_scene);
    m_view->setObjectName(QStringLiteral("canvas"));
    m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setDragMode(QGraphicsView::RubberBandDrag);
    // Key presses on the canvas pass through eventFilter() before the view sees them; otherwise
    // the arrow keys would scroll the view instead of moving the selected elements.
    m_view->installEventFilter(this);
    split->addWidget(m_view);
    // A factor of 1 does not change the zoom step; the call is there to set the first
    // millimetre-to-pixel transform.
    zoom(1.0);

    // Property panel.
    auto* panel = new QWidget;
    m_form = new QFormLayout(panel);
    m_kind = new QLabel;
    m_kind->setObjectName(QStringLiteral("propKind"));
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("propName"));
    m_band = new QComboBox;
    m_band->setObjectName(QStringLiteral("propBand"));
    // The band number is stored as item data: refreshPanel() finds the entry by it and the band
    // change handler reads it back.
    for (int i = 0; i < kReportBandCount; ++i)
        m_band->addItem(reportBandCaption(ReportBandType(i)), i);
    m_text = new QLineEdit;
    m_text->setObjectName(QStringLiteral("propText"));
    m_field = new QComboBox;
    m_field->setObjectName(QStringLiteral("propField"));
    // The entry for "no field" has to stay at index 0, because refreshPanel() falls back to that
    // index when it finds no match.
    m_field->addItem(QStringLiteral("（无）"), QString());
    for (const auto* list : {&reportHeaderFields(), &reportDetailFields(), &reportVariables()})
        for (const auto& f : *list)
            m_field->addItem(f.ref() + QStringLiteral("  ") + f.caption, f.ref());
    m_fontFamily = new QFontComboBox;
    m_fontFamily->setObjectName(QStringLiteral("propFontFamily"));
    m_fontSize = new QDoubleSpinBox;
    m_fontSize->setObjectName(QStringLiteral("propFontSize"));
    m_fontSize->setRange(1, 200);
    m_fontSize->setSingleStep(0.5);
    m_fontSize->setDecimals(1);
    m_fontSize->setKeyboardTracking(false);
    m_bold = new QCheckBox(QStringLiteral("粗体"));
    m_bold->setObjectName(QStringLiteral("propBold"));
    m_align = new QComboBox;
    m_align->setObjectName(QStringLiteral("propAlign"));
    m_align->addItem(QStringLiteral("左对齐"), int(Qt::AlignLeft));
    m_align->addItem(QStringLiteral("居中"), int(Qt::AlignHCenter));
    m_align->addItem(QStringLiteral("右对齐"), int(Qt::AlignRight));
    m_valign = new QComboBox;
    m_valign->setObjectName(QStringLiteral("propVAlign"));
    m_valign->addItem(QStringLiteral("靠上"), int(Qt::AlignTop));
    m_valign->addItem(QStringLiteral("居中"), int(Qt::AlignVCenter));
    m_valign->addItem(QStringLiteral("靠下"), int(Qt::AlignBottom));
    m_format = new QComboBox;
    m_format->setObjectName(QStringLiteral("propFormat"));
    // The listed patterns are suggestions; the user may type another one, and NoInsert below keeps
    // typed text from being added to the list on Enter.
    m_format->setEditable(true);
    m_format->addItems({QString(), QStringLiteral("0.00"), QStringLiteral("#,##0.00"), QStringLiteral("00.00"),
                        QStringLiteral("0.##"), QStringLiteral("0"), QStringLiteral("yyyy-MM-dd"),
                        QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy年M月d日")});
    m_format->setInsertPolicy(QComboBox::NoInsert);
    m_hideZero = new QCheckBox(QStringLiteral("为零或为空时不打印"));
    m_hideZero->setObjectName(QStringLiteral("propHideZero"));
    m_wordWrap = new QCheckBox(QStringLiteral("自动换行"));
    m_wordWrap->setObjectName(QStringLiteral("propWordWrap"));
    m_lineWidth = mmSpin(QStringLiteral("propLineWidth"), 0, 5, 0.1);
    m_x = mmSpin(QStringLiteral("propX"), 0, kMaxMm);
    m_y = mmSpin(QStringLiteral("propY"), 0, kMaxMm);
    // Negative values are meant for lines, which may run left or up from their start.
    // refreshPanel() raises the minimum to 0 for the other item types.
    m_w = mmSpin(QStringLiteral("propWidth"), -kMaxMm, kMaxMm);
    m_h = mmSpin(QStringLiteral("propHeight"), -kMaxMm, kMaxMm);
    m_bandHeight = mmSpin(QStringLiteral("propBandHeight"), 0, kMaxMm);
    m_repeat = new QCheckBox(QStringLiteral("续页上重复表头"));
    m_repeat->setObjectName(QStringLiteral("propRepeat"));
    m_atBottom = new QCheckBox(QStringLiteral("表尾放在页面底部"));
    m_atBottom->setObjectName(QStringLiteral("propAtBottom"));
    m_fillRows = new QSpinBox;
    m_fillRows->setObjectName(QStringLiteral("propFillRows"));
    m_fillRows->setRange(0, 1000);
    m_fillRows->setKeyboardTracking(false);

    m_form->addRow(QStringLiteral("类型："), m_kind);
    m_form->addRow(QStringLiteral("名称："), m_name);
    m_form->addRow(QStringLiteral("所在区域："), m_band);
    m_form->addRow(QStringLiteral("文本："), m_text);
    m_form->addRow(QStringLiteral("字段："), m_field);
    m_form->addRow(QStringLiteral("字体："), m_fontFamily);
    m_form->addRow(QStringLiteral("字号："), m_fontSize);
    m_form->addRow(QString(), m_bold);
    m_form->addRow(QStringLiteral("水平对齐："), m_align);
    m_form->addRow(QStringLiteral("垂直对齐："), m_valign);
    m_form->addRow(QStringLiteral("格式："), m_format);
    m_form->addRow(QString(), m_hideZero);
    m_form->addRow(QString(), m_wordWrap);
    m_form->addRow(QStringLiteral("线宽："), m_lineWidth);
    m_form->addRow(QStringLiteral("左："), m_x);
    m_form->addRow(QStringLiteral("上："), m_y);
    m_form->addRow(QStringLiteral("宽："), m_w);
    m_form->addRow(QStringLiteral("高："), m_h);
    m_form->addRow(QStringLiteral("区域高度："), m_bandHeight);
    m_form->addRow(QString(), m_repeat);
    m_form->addRow(QString(), m_atBottom);
    m_form->addRow(QStringLiteral("补足行数："), m_fillRows);
    auto* help = new QLabel(
        QStringLiteral("文本中可用 [tb_khb.字段]、[tb_mxb.字段]、[#page]、[#pages]、[#line] 引用数据。"
                       "拖动右下角的小方块可改变大小。"));
    help->setWordWrap(true);
    m_form->addRow(help);
    auto* scroll = new QScrollArea;
    scroll->setWidget(panel);
    scroll->setWidgetResizable(true);
    split->addWidget(scroll);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 0);
    // Starting sizes only; fitToScreen() replaces them right after buildUi() returns.
    split->setSizes({260, 800, 300});

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("statusLabel"));
    root->addWidget(m_status);

    connect(addTextBtn, &QPushButton::clicked, this, [this] { addText(); });
    connect(addFieldBtn, &QPushButton::clicked, this, [this] {
        const auto* it = m_fields->currentItem();
        const QString ref = it ? it->data(0, Qt::UserRole).toString() : QString();
        if (ref.isEmpty())
            m_ctx.prompter->information(QStringLiteral("请先在左边的字段列表中选择一个字段。"), QStringLiteral("提示"));
        else
            addField(ref);
    });
    connect(addLineBtn, &QPushButton::clicked, this, [this] { addLine(); });
    connect(addFrameBtn, &QPushButton::clicked, this, [this] { addFrame(); });
    connect(deleteBtn, &QPushButton::clicked, this, [this] { deleteSelected(); });
    connect(pageBtn, &QPushButton::clicked, this, [this] { editPageSetup(); });
    connect(zoomInBtn, &QPushButton::clicked, this, [this] { zoom(1.25); });
    connect(zoomOutBtn, &QPushButton::clicked, this, [this] { zoom(0.8); });
    connect(previewBtn, &QPushButton::clicked, this, [this] { preview(); });
    connect(saveBtn, &QPushButton::clicked, this, [this] { save(); });
    connect(closeBtn, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_fields, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it, int) {
        const QString ref = it->data(0, Qt::UserRole).toString();
        if (!ref.isEmpty())
            addField(ref);
    });
    connect(m_scene, &QGraphicsScene::selectionChanged, this, [this] { onSelectionChanged(); });

    // Every panel edit goes back to the selection at once.
    auto apply = [this] { applyPanel(); };
    // textEdited and activated fire only for user input, but valueChanged, toggled,
    // currentTextChanged and currentFontChanged also fire when refreshPanel() fills the widgets.
    // That is why applyPanel() checks m_updatingPanel first.
    connect(m_name, &QLineEdit::textEdited, this, apply);
    connect(m_text, &QLineEdit::textEdited, this, apply);
    connect(m_field, &QComboBox::activated, this, apply);
    connect(m_fontFamily, &QFontComboBox::currentFontChanged, this, apply);
    connect(m_fontSize, &QDoubleSpinBox::valueChanged, this, apply);
    connect(m_bold, &QCheckBox::toggled, this, apply);
    connect(m_align, &QComboBox::activated, this, apply);
    connect(m_valign, &QComboBox::activated, this, apply);
    connect(m_format, &QComboBox::currentTextChanged, this, apply);
    connect(m_hideZero, &QCheckBox::toggled, this, apply);
    connect(m_wordWrap, &QCheckBox::toggled, this, apply);
    for (auto* s : {m_lineWidth, m_x, m_y, m_w, m_h, m_bandHeight})
        connect(s, &QDoubleSpinBox::valueChanged, this, apply);
    connect(m_repeat, &QCheckBox::toggled, this, apply);
    connect(m_atBottom, &QCheckBox::toggled, this, apply);
    connect(m_fillRows, &QSpinBox::valueChanged, this, apply);
    // The band is handled apart from applyPanel() because it is no member of the item: changing it
    // replaces the element by a new one under another parent.
    connect(m_band, &QComboBox::activated, this, [this] {
        if (auto* e = selectedElement())
            moveElementToBand(e, ReportBandType(m_band->currentData().toInt()));
    });
}

// ---------------------------------------------------------------- model

void TemplateDesigner::rebuildScene(const ReportTemplate& tpl)
{
    // Clearing the scene drops the selection, and without the blocker each such change would
    // refresh the panel from a half-built scene. The one refreshPanel() at the end makes up for
    // the blocked signals.
    const QSignalBlocker block(m_scene);
    // clear() deletes the band items together with their elements, so the pointers in m_bands must
    // go at the same time.
    m_scene->clear();
    m_bands.clear();
    m_title = tpl.title;
    m_page = tpl.page;
    for (const auto& b : tpl.bands) {
        auto* bi = new BandItem(b, m_page.contentWidth());
        m_scene->addItem(bi);
        m_bands.insert(int(b.type), bi);
        // Elements are added unselected, which also keeps addElement() from marking a freshly
        // loaded template as modified.
        for (const auto& it : b.items)
            addElement(b.type, it, false);
    }
    layoutBands();
    refreshPanel();
}

// Stacks the bands from top to bottom in the order of their type numbers, each below a strip for
// its label. If the first band is 40 high, the second starts at 40 + kBandGap + 2 × kLabelHeight.
// It has to run again after any change of band height or page width, since it is what sets
// positions, widths and the scene rectangle.
void TemplateDesigner::layoutBands()
{
    double y = 0;
    for (int i = 0; i < kReportBandCount; ++i) {
        BandItem* b = m_bands.value(i);
        if (!b)
            continue;
        b->setWidth(m_page.contentWidth());
        y += designer::kLabelHeight;
        b->setPos(0, y);
        y += b->height() + designer::kBandGap;
    }
    // Leaves a border of 5 millimetres on all four sides: the origin moves by -5 and both extents
    // grow by 10.
    m_scene->setSceneRect(QRectF(-5, -5, m_page.contentWidth() + 10, y + 10));
}

// Builds the template from what is on the canvas, unsaved changes included. Bands without an item
// in m_bands keep the default that ReportTemplate starts with.
ReportTemplate TemplateDesigner::currentTemplate() const
{
    ReportTemplate t;
    t.title = m_title;
    t.page = m_page;
    for (int i = 0; i < kReportBandCount; ++i) {
        const BandItem* bi = m_bands.value(i);
        if (!bi)
            continue;
        // The elements are appended to this copy, so band() must come without items of its own or
        // they would appear twice. childItems() returns them in stacking order, which becomes
        // their order in the template; children that are no elements are skipped.
        ReportBand b = bi->band();
        for (QGraphicsItem* child : bi->childItems())
            if (child->type() == ElementItem::Type)
                b.items.append(static_cast<ElementItem*>(child)->item());
        t.bands[size_t(i)] = b;
    }
    return t;
}

// Makes the element a child of its band, which then owns it; returns null if the band is not on
// the canvas. With select set, this counts as a user action: the new element becomes the only
// selection, is scrolled into view and marks the template modified.
ElementItem* TemplateDesigner::addElement(ReportBandType band, const ReportItem& item, bool select)
{
    BandItem* b = m_bands.value(int(band));
    if (!b)
        return nullptr;
    auto* e = new ElementItem(item);
    e->setParentItem(b);
    // When the element reports a change made on the canvas, the panel is filled again. This also
    // renews m_panelBase, so the next panel edit is compared with the current values and not with
    // outdated ones.
    e->onChanged = [this](ElementItem*) {
        setModified(true);
        refreshPanel();
    };
    if (select) {
        m_scene->clearSelection();
        e->setSelected(true);
        m_view->ensureVisible(e);
        setModified(true);
    }
    return e;
}

// The index counts elements only, in the order currentTemplate() writes them. The type is tested
// first, so n grows only on an element: with children element, other, element, index 1 gives the
// third child. An index out of range gives null.
ElementItem* TemplateDesigner::elementAt(ReportBandType band, int index) const
{
    const BandItem* b = m_bands.value(int(band));
    if (!b)
        return nullptr;
    int n = 0;
    for (QGraphicsItem* child : b->childItems())
        if (child->type() == ElementItem::Type && n++ == index)
            return static_cast<ElementItem*>(child);
    return nullptr;
}

// Picks the band for a new element: that of the single selected element, else the selected band,
// else Detail or Header depending on the flag. With a footer element selected, even a detail field
// goes to the footer.
BandItem* TemplateDesigner::targetBand(bool detailField) const
{
    if (auto* e = selectedElement())
        return m_bands.value(int(e->bandType()));
    if (auto* b = selectedBand())
        return b;
    return m_bands.value(int(detailField ? ReportBandType::Detail : ReportBandType::Header));
}

// A new element starts close to the top left corner of its band and is selected at once, so the
// panel is ready for the real text and position.
void TemplateDesigner::addText()
{
    ReportItem it;
    it.text = QStringLiteral("文本");
    it.x = 2;
    it.y = 1;
    it.width = 30;
    it.height = 6;
    addElement(targetBand(false)->bandType(), it, true);
}

// Does nothing for a reference that cannot be parsed. The item stores the parser's spelling of the
// reference, which is also what refreshPanel() looks up in the field list.
void TemplateDesigner::addField(const QString& ref)
{
    const auto parsed = parseReportFieldRef(ref);
    if (!parsed)
        return;
    ReportItem it;
    it.field = parsed->ref();
    it.x = 2;
    it.y = 1;
    it.width = 30;
    it.height = 6;
    // These two detail columns start with a two-decimal format, which the user can still change in
    // the panel. The name is lowered first, so "DJ" matches as well as "dj".
    if (parsed->kind == ReportFieldRef::Detail) {
        const QString n = parsed->name.toLower();
        if (n == QLatin1String("dj") || n == QLatin1String("ssje"))
            it.format = QStringLiteral("0.00");
    }
    // The line variable is treated like a detail column: with nothing selected it lands in the
    // Detail band, while other variables land in the Header.
    const bool detail = parsed->kind == ReportFieldRef::Detail
                        || (parsed->kind == ReportFieldRef::Variable && parsed->name == QLatin1String("line"));
    addElement(targetBand(detail)->bandType(), it, true);
}

// A height of 0 makes the line horizontal; its slope is then changed through width and height,
// which may be negative for lines.
void TemplateDesigner::addLine()
{
    ReportItem it;
    it.type = ReportItemType::Line;
    it.x = 2;
    it.y = 1;
    it.width = 50;
    it.height = 0;
    addElement(targetBand(false)->bandType(), it, true);
}

void TemplateDesigner::addFrame()
{
    ReportItem it;
    it.type = ReportItemType::Frame;
    it.x = 2;
    it.y = 1;
    it.width = 30;
    it.height = 8;
    addElement(targetBand(false)->bandType(), it, true);
}

// The elements are collected first, because removing one changes the selection being walked
// through. Selected bands are left alone, and if no element is selected the modified flag stays as
// it was.
void TemplateDesigner::deleteSelected()
{
    QList<ElementItem*> gone;
    for (QGraphicsItem* g : m_scene->selectedItems())
        if (g->type() == ElementItem::Type)
            gone << static_cast<ElementItem*>(g);
    if (gone.isEmpty())
        return;
    for (ElementItem* e : gone) {
        // removeItem() gives the element back to the caller, so it has to be deleted here.
        m_scene->removeItem(e);
        delete e;
    }
    setModified(true);
    refreshPanel();
}

// Replaces the element by a copy under the new band, so the pointer passed in is invalid
// afterwards. Position values are kept as they are: an item at 2, 1 in the header sits at 2, 1 in
// the footer. Choosing the band it is already in does nothing.
void TemplateDesigner::moveElementToBand(ElementItem* e, ReportBandType band)
{
    BandItem* target = m_bands.value(int(band));
    if (!target || e->bandType() == band)
        return;
    // Keep it as the last item of its new band.
    const ReportItem it = e->item();
    m_scene->removeItem(e);
    delete e;
    addElement(band, it, true);
}

// Width and height are taken from paperSize(), so the stored numbers agree with the chosen paper
// whatever the caller put in them. The bands are laid out again because their width follows the
// page's content width.
void TemplateDesigner::setPageSetup(const ReportPageSetup& page)
{
    m_page = page;
    const QSizeF s = page.paperSize();
    m_page.width = s.width();
    m_page.height = s.height();
    layoutBands();
    setModified(true);
}

// Cancel leaves page and modified flag untouched; OK marks the template modified even if no value
// was changed.
void TemplateDesigner::editPageSetup()
{
    ReportPageSetupDialog dlg(m_page, this);
    if (dlg.exec() == QDialog::Accepted)
        setPageSetup(dlg.pageSetup());
}

// ---------------------------------------------------------------- selection and panel

ElementItem* TemplateDesigner::selectedElement() const
{
    // Null unless exactly one item is selected and it is an element. With two or more selected the
    // panel thus has nothing to edit, and refreshPanel() shows their number instead.
    const auto sel = m_scene->selectedItems();
    if (sel.size() == 1 && sel.first()->type() == ElementItem::Type)
        return static_cast<ElementItem*>(sel.first());
    return nullptr;
}

BandItem* TemplateDesigner::selectedBand() const
{
    const auto sel = m_scene->selectedItems();
    if (sel.size() == 1 && sel.first()->type() == BandItem::Type)
        return static_cast<BandItem*>(sel.first());
    return nullptr;
}

// Takes the same index as elementAt(). An index that does not exist leaves nothing selected.
void TemplateDesigner::selectItem(ReportBandType band, int index)
{
    m_scene->clearSelection();
    if (auto* e = elementAt(band, index))
        e->setSelected(true);
}

void TemplateDesigner::selectBand(ReportBandType band)
{
    m_scene->clearSelection();
    if (auto* b = m_bands.value(int(band)))
        b->setSelected(true);
}

void TemplateDesigner::clearSelection()
{
    m_scene->clearSelection();
}

void TemplateDesigner::onSelectionChanged()
{
    refreshPanel();
}

// Shows the rows that suit the selection and fills them. The flag is set throughout, because many
// of the setters emit the signals connected to applyPanel(), which would otherwise write
// half-filled widgets into the item.
void TemplateDesigner::refreshPanel()
{
    m_updatingPanel = true;
    ElementItem* e = selectedElement();
    BandItem* b = e ? nullptr : selectedBand();
    const bool text = e && e->item().type == ReportItemType::Text;
    const bool shape = e && !text;

    auto show = [this](QWidget* w, bool visible) { m_form->setRowVisible(w, visible); };
    show(m_kind, true);
    // The casts give the braced list a single element type; without them the different widget
    // classes could not be deduced to one.
    for (QWidget* w : {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_band), static_cast<QWidget*>(m_x),
                       static_cast<QWidget*>(m_y), static_cast<QWidget*>(m_w), static_cast<QWidget*>(m_h)})
        show(w, e != nullptr);
    for (QWidget* w :
         {static_cast<QWidget*>(m_text), static_cast<QWidget*>(m_field), static_cast<QWidget*>(m_fontFamily),
          static_cast<QWidget*>(m_fontSize), static_cast<QWidget*>(m_bold), static_cast<QWidget*>(m_align),
          static_cast<QWidget*>(m_valign), static_cast<QWidget*>(m_format), static_cast<QWidget*>(m_hideZero),
          static_cast<QWidget*>(m_wordWrap)})
        show(w, text);
    show(m_lineWidth, shape);
    show(m_bandHeight, b != nullptr);
    show(m_repeat, b && b->bandType() == ReportBandType::Header);
    show(m_atBottom, b && b->bandType() == ReportBandType::Footer);
    show(m_fillRows, b && b->bandType() == ReportBandType::Detail);

    if (e) {
        const ReportItem it = e->item();
        m_kind->setText(itemKindCaption(it));
        m_name->setText(it.name);
        m_band->setCurrentIndex(m_band->findData(int(e->bandType())));
        m_text->setText(it.text);
        // An item bound to a field has no text of its own, as applyPanel() clears it, so the box
        // is locked until the field is set back to none.
        m_text->setEnabled(it.field.isEmpty());
        // The stored reference is parsed to get the spelling used in the list. One that cannot be
        // parsed or is not listed shows as "no field", but the item keeps it, since applyPanel()
        // writes only what differs from m_panelBase.
        const int fi = m_field->findData(parseReportFieldRef(it.field) ? parseReportFieldRef(it.field)->ref()
                                                                       : QString());
        m_field->setCurrentIndex(std::max(fi, 0));
        m_fontFamily->setCurrentFont(QFont(it.font.family));
        m_fontSize->setValue(it.font.size);
        m_bold->setChecked(it.font.bold);
        // Horizontal and vertical alignment are two parts of one value, so each is masked out for
        // its own box; a value not listed shows the first entry.
        m_align->setCurrentIndex(std::max(0, m_align->findData(int(it.alignment & Qt::AlignHorizontal_Mask))));
        m_valign->setCurrentIndex(std::max(0, m_valign->findData(int(it.alignment & Qt::AlignVertical_Mask))));
        m_format->setCurrentText(it.format);
        m_hideZero->setChecked(it.hideWhenZero);
        m_wordWrap->setChecked(it.wordWrap);
        m_lineWidth->setValue(it.lineWidth);
        const bool line = it.type == ReportItemType::Line;
        // The minimum must be set before the value. After a frame was selected it is 0, and a line
        // with width -20 would otherwise be cut to 0 when its value is set.
        m_w->setMinimum(line ? -kMaxMm : 0);
        m_h->setMinimum(line ? -kMaxMm : 0);
        m_x->setValue(it.x);
        m_y->setValue(it.y);
        m_w->setValue(it.width);
        m_h->setValue(it.height);
        // The base is read back from the widgets, not taken from the item, so it holds what the
        // user sees. An x of 12.346 is shown, and remembered, as 12.35.
        m_panelBase = itemFromPanel(it);
    } else if (b) {
        const ReportBand band = b->band();
        m_kind->setText(QStringLiteral("区域：") + reportBandCaption(band.type));
        m_bandHeight->setValue(band.height);
        m_repeat->setChecked(band.repeatOnEveryPage);
        m_atBottom->setChecked(band.atPageBottom);
        m_fillRows->setValue(band.fillRows);
    } else {
        const int n = m_scene->selectedItems().size();
        m_kind->setText(n > 1 ? QStringLiteral("选中了 %1 项").arg(n) : QStringLiteral("（未选择）"));
    }
    m_updatingPanel = false;
}

// Starts from the item passed in, so members without a widget, such as the type, come through
// unchanged. Hidden widgets are read too, which does no harm because the base was read the same
// way.
ReportItem TemplateDesigner::itemFromPanel(ReportItem it) const
{
    it.name = m_name->text();
    it.field = m_field->currentData().toString();
    it.text = m_text->text();
    it.font.family = m_fontFamily->currentFont().family();
    it.font.size = m_fontSize->value();
    it.font.bold = m_bold->isChecked();
    it.alignment = Qt::Alignment(m_align->currentData().toInt() | m_valign->currentData().toInt());
    // Spaces around a typed format are dropped, here and in the base, so adding one does not count
    // as a change.
    it.format = m_format->currentText().trimmed();
    it.hideWhenZero = m_hideZero->isChecked();
    it.wordWrap = m_wordWrap->isChecked();
    it.lineWidth = m_lineWidth->value();
    it.x = m_x->value();
    it.y = m_y->value();
    it.width = m_w->value();
    it.height = m_h->value();
    return it;
}

// Writes the panel into the selected element or band and marks the template modified only if
// something really differs.
void TemplateDesigner::applyPanel()
{
    if (m_updatingPanel)
        return;
    if (ElementItem* e = selectedElement()) {
        // Only what the user changed in the panel: the widgets round what
        // they show (decimals, installed fonts), the item keeps the rest.
        const ReportItem now = itemFromPanel(e->item());
        // The macro copies a member only if the panel's value has moved away from the base. With x
        // stored as 12.346 and shown as 12.35, setting y to 8 changes y alone and x stays 12.346.
        ReportItem it = e->item();
#define LK_TAKE(member)                                                                                                \
    if (!(now.member == m_panelBase.member))                                                                           \
        it.member = now.member;
        // The list has to name each member that itemFromPanel() reads from a widget; an edit to
        // one left out would never reach the item. Afterwards the base moves on to the current
        // panel values, ready for the next edit.
        LK_TAKE(name)
        LK_TAKE(field)
        LK_TAKE(text)
        LK_TAKE(font.family)
        LK_TAKE(font.size)
        LK_TAKE(font.bold)
        LK_TAKE(alignment)
        LK_TAKE(format)
        LK_TAKE(hideWhenZero)
        LK_TAKE(wordWrap)
        LK_TAKE(lineWidth)
        LK_TAKE(x)
        LK_TAKE(y)
        LK_TAKE(width)
        LK_TAKE(height)
#undef LK_TAKE
        m_panelBase = now;
        if (it.type == ReportItemType::Text && !it.field.isEmpty())
            it.text.clear();
        // Leaves before setModified(), so confirming a box without a new value does not mark the
        // template as changed.
        if (it == e->item())
            return;
        e->setItem(it);
        m_kind->setText(itemKindCaption(it));
        m_text->setEnabled(it.field.isEmpty());
        setModified(true);
    } else if (BandItem* b = selectedBand()) {
        ReportBand band = b->band();
        band.height = m_bandHeight->value();
        band.repeatOnEveryPage = m_repeat->isChecked();
        band.atPageBottom = m_atBottom->isChecked();
        band.fillRows = m_fillRows->value();
        if (band == b->band())
            return;
        b->setBand(band);
        // A new height moves the bands below and changes the scene rectangle, so all of them are
        // laid out again.
        layoutBands();
        setModified(true);
    }
}

// ---------------------------------------------------------------- save, preview, close

bool TemplateDesigner::save()
{
    // Returns false after reporting an error; the modified flag then stays set and done() keeps
    // the dialog open.
    const ReportTemplate tpl = currentTemplate();
    try {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        tpl.save(m_path);
    } catch (const AppError& e) {
        m_ctx.prompter->error(e.message());
        return false;
    }
    // The flag is reset before the message is written; the next edit clears that message again
    // through setModified(true).
    setModified(false);
    m_status->setText(QStringLiteral("已保存到 %1").arg(QDir::toNativeSeparators(m_path)));
    return true;
}

// Shows the canvas as it is now, without saving it. Nothing happens if no printer service is set,
// and an AppError from validation, layout or painting ends up as a message to the user.
void TemplateDesigner::preview()
{
    const ReportTemplate tpl = currentTemplate();
    if (!m_ctx.printer)
        return;
    try {
        tpl.validate();
        // Works on a copy, so the placeholder header added for an empty data set does not end up
        // in m_previewData.
        ReportData data = m_previewData;
        if (data.headers.isEmpty()) {
            // Nothing printed yet: show the layout on one empty page.
            data.headers << QVariantMap{{QString::fromLatin1(kPageKeyColumn), QStringLiteral("1_1")}};
        }
        const QList<ReportPage> pages = layoutReport(tpl, data);
        // Painting runs inside the preview's own call chain, so the callback catches the error and
        // leaves its text here; it is thrown again once preview() has returned. The callback holds
        // the pages and this string by value, so its copy stays valid for as long as it is kept.
        auto failure = std::make_shared<QString>();
        m_ctx.printer->preview(this, tpl.page.pageLayout(), QStringLiteral("预览 - ") + QFileInfo(m_path).fileName(),
                               [pages, failure](QPagedPaintDevice& p) {
            try {
                paintReport(p, pages);
            } catch (const AppError& e) {
                *failure = e.message();
            }
        });
        if (!failure->isEmpty())
            throw AppError(*failure);
    } catch (const AppError& e) {
        m_ctx.prompter->error(e.message());
    }
}

// Accepting, rejecting and closing the window all come through here, so this is the one place for
// the save question. The spin boxes are read first because that can still set the modified flag:
// with 35 typed as a height and Escape pressed, applyPanel() runs before the flag is tested.
void TemplateDesigner::done(int result)
{
    // A number still being typed counts: the panel's spin boxes hand over
    // their value on Enter or focus loss, and Escape brings neither.
    for (QAbstractSpinBox* s : findChildren<QAbstractSpinBox*>())
        s->interpretText();
    if (m_modified && m_loadError.isEmpty()) {
        switch (m_ctx.prompter->askToSave(QStringLiteral("报表模板已修改，是否保存？"))) {
        case Prompter::SaveAnswer::Save:
            // If saving fails, the base class is not called and the changes are still there to be
            // saved again.
            if (!save())
                return;  // stay open with the changes
            break;
        case Prompter::SaveAnswer::Discard:
            break;
        case Prompter::SaveAnswer::Cancel:
            return;  // back to the work
        }
    }
    QDialog::done(result);
}

// Handles Delete and the arrow keys only while the canvas has the focus; in the panel's boxes they
// keep their usual editing role.
bool TemplateDesigner::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Delete) {
            deleteSelected();
            return true;
        }
        QPointF d;
        // An arrow key moves by one grid step, with Shift by five.
        const double step = k->modifiers() & Qt::ShiftModifier ? 5 * designer::kGrid : designer::kGrid;
        switch (k->key()) {
        case Qt::Key_Left:
            d = {-step, 0};
            break;
        case Qt::Key_Right:
            d = {step, 0};
            break;
        case Qt::Key_Up:
            d = {0, -step};
            break;
        case Qt::Key_Down:
            d = {0, step};
            break;
        default:
            break;
        }
        // Still null means the key was no arrow; the event then takes its normal way.
        if (!d.isNull()) {
            bool moved = false;
            for (QGraphicsItem* g : m_scene->selectedItems())
                if (g->type() == ElementItem::Type) {
                    // Each element is held at 0 on its own, so none leaves its band to the left or
                    // at the top; there is no limit to the right or downwards.
                    const QPointF p = g->pos() + d;
                    g->setPos(std::max(0.0, p.x()), std::max(0.0, p.y()));
                    moved = true;
                }
            // If no element is selected the key is not consumed, and the arrow scrolls the canvas
            // as usual.
            if (moved) {
                setModified(true);
                refreshPanel();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Call this after each change to the canvas. Setting the flag also clears the status line, whose
// "saved" message no longer holds; resetting it leaves the line alone.
void TemplateDesigner::setModified(bool m)
{
    m_modified = m;
    if (m && m_status)
        m_status->clear();
    updateTitle();
}

void TemplateDesigner::updateTitle()
{
    setWindowTitle(QStringLiteral("报表设计 - %1%2").arg(QFileInfo(m_path).fileName(), m_modified ? "*" : ""));
}

// Multiplies the current zoom and holds it between 0.3 and 6. The buttons use 1.25 and 0.8, whose
// product is 1, so in and out cancel, except at a limit: 5 goes to 6.25, is cut to 6, and comes
// back as 4.8.
void TemplateDesigner::zoom(double factor)
{
    m_zoom = std::clamp(m_zoom * factor, 0.3, 6.0);
    // One scene unit is one millimetre, and an inch has 25.4 of them: at 96 dpi and zoom 1 this
    // gives about 3.78 pixels per millimetre.
    const double pxPerMm = m_view->logicalDpiX() / 25.4 * m_zoom;
    m_view->setTransform(QTransform::fromScale(pxPerMm, pxPerMm));
}

// ---------------------------------------------------------------- page setup dialog

ReportPageSetupDialog::ReportPageSetupDialog(const ReportPageSetup& page, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ReportPageSetupDialog"));
    setWindowTitle(QStringLiteral("页面设置"));
    auto* form = new QFormLayout(this);
    m_paper = new QComboBox;
    m_paper->setObjectName(QStringLiteral("paper"));
    // The item data is the paper name stored in the page setup. The custom entry has to stay last,
    // because an unknown name falls back to the last index.
    m_paper->addItem(QStringLiteral("A4 (210×297)"), QStringLiteral("A4"));
    m_paper->addItem(QStringLiteral("A5 (148×210)"), QStringLiteral("A5"));
    m_paper->addItem(QStringLiteral("B5 (176×250)"), QStringLiteral("B5"));
    m_paper->addItem(QStringLiteral("自定义"), QStringLiteral("custom"));
    m_width = mmSpin(QStringLiteral("paperWidth"), 10, kMaxMm);
    m_height = mmSpin(QStringLiteral("paperHeight"), 10, kMaxMm);
    m_orientation = new QComboBox;
    m_orientation->setObjectName(QStringLiteral("orientation"));
    m_orientation->addItem(QStringLiteral("纵向"), int(QPageLayout::Portrait));
    m_orientation->addItem(QStringLiteral("横向"), int(QPageLayout::Landscape));
    m_left = mmSpin(QStringLiteral("marginLeft"), 0, 500);
    m_top = mmSpin(QStringLiteral("marginTop"), 0, 500);
    m_right = mmSpin(QStringLiteral("marginRight"), 0, 500);
    m_bottom = mmSpin(QStringLiteral("marginBottom"), 0, 500);
    form->addRow(QStringLiteral("纸张："), m_paper);
    form->addRow(QStringLiteral("宽："), m_width);
    form->addRow(QStringLiteral("高："), m_height);
    form->addRow(QStringLiteral("方向："), m_orientation);
    form->addRow(QStringLiteral("左边距："), m_left);
    form->addRow(QStringLiteral("上边距："), m_top);
    form->addRow(QStringLiteral("右边距："), m_right);
    form->addRow(QStringLiteral("下边距："), m_bottom);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    const int pi = m_paper->findData(page.paper);
    m_paper->setCurrentIndex(pi >= 0 ? pi : m_paper->count() - 1);
    // The size is filled in for any paper, so an unknown name shown as custom still starts with
    // the size the page setup reports for it.
    const QSizeF s = page.paperSize();
    m_width->setValue(s.width());
    m_height->setValue(s.height());
    m_orientation->setCurrentIndex(m_orientation->findData(int(page.orientation)));
    m_left->setValue(page.margins.left());
    m_top->setValue(page.margins.top());
    m_right->setValue(page.margins.right());
    m_bottom->setValue(page.margins.bottom());
    // Called once by hand because the signal is connected only below; it locks the size boxes when
    // a named paper is selected.
    paperChanged();
    connect(m_paper, &QComboBox::currentIndexChanged, this, [this] { paperChanged(); });
}

// A named paper fills in its size and locks both boxes. Custom leaves the numbers alone, so
// switching from A5 to custom starts from the A5 size and lets the user adjust it.
void ReportPageSetupDialog::paperChanged()
{
    ReportPageSetup p;
    p.paper = m_paper->currentData().toString();
    const bool custom = p.paper == QLatin1String("custom");
    if (!custom) {
        const QSizeF s = p.paperSize();
        m_width->setValue(s.width());
        m_height->setValue(s.height());
    }
    m_width->setEnabled(custom);
    m_height->setEnabled(custom);
}

// Builds a new page setup from the widgets, so it carries only what this dialog shows. It is meant
// to be read after the dialog was accepted.
ReportPageSetup ReportPageSetupDialog::pageSetup() const
{
    ReportPageSetup p;
    p.paper = m_paper->currentData().toString();
    p.width = m_width->value();
    p.height = m_height->value();
    p.orientation = QPageLayout::Orientation(m_orientation->currentData().toInt());
    p.margins = QMarginsF(m_left->value(), m_top->value(), m_right->value(), m_bottom->value());
    return p;
}

}  // namespace lk

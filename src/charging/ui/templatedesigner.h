#pragma once
// The template designer of the receipt and payment-notice templates: bands
// and items on a canvas, a property panel, the print-table field list, page
// setup, preview and save.
#include "charging/report/reportengine.h"
#include "charging/report/reporttemplate.h"
#include <QDialog>
#include <QHash>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QFormLayout;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTreeWidget;

namespace lk {

struct AppContext;

namespace designer {
class BandItem;
class ElementItem;
}  // namespace designer

class TemplateDesigner : public QDialog {
    Q_OBJECT
public:
    // Loads the template; a missing file starts an empty one that "保存"
    // creates. Check loadError() before showing.
    TemplateDesigner(AppContext& ctx, const QString& templatePath, const ReportData& previewData,
                     QWidget* parent = nullptr);
    ~TemplateDesigner() override;

    // The charge window's "收费单设计" / "通知单设计": opens the designer
    // modally on the template; an unreadable or invalid template is shown
    // in the error box and the designer does not open.
    static void edit(AppContext& ctx, QWidget* parent, const QString& templatePath, const ReportData& previewData);

    QString loadError() const { return m_loadError; }
    QString templatePath() const { return m_path; }

    // The layout as the canvas holds it.
    ReportTemplate currentTemplate() const;
    bool isModified() const { return m_modified; }

    bool save();     // validated and written atomically; errors go to the prompter
    void preview();  // against the preview data, through the print service
    void setPageSetup(const ReportPageSetup& page);
    void editPageSetup();  // the page setup dialog

    // Items are added to the selected item's band or the selected band,
    // else to the detail band (detail fields) or the header band.
    void addText();
    void addField(const QString& ref);
    void addLine();
    void addFrame();
    void deleteSelected();

    void selectItem(ReportBandType band, int index);
    void selectBand(ReportBandType band);
    void clearSelection();
    QGraphicsView* canvas() const { return m_view; }
    // The canvas item of a template item, for tests driving the mouse.
    designer::ElementItem* elementAt(ReportBandType band, int index) const;

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void fitToScreen();
    void rebuildScene(const ReportTemplate& tpl);
    void layoutBands();
    designer::ElementItem* addElement(ReportBandType band, const ReportItem& item, bool select);
    designer::BandItem* targetBand(bool detailField) const;
    designer::ElementItem* selectedElement() const;
    designer::BandItem* selectedBand() const;
    void onSelectionChanged();
    void refreshPanel();
    void applyPanel();
    ReportItem itemFromPanel(ReportItem base) const;
    void moveElementToBand(designer::ElementItem* e, ReportBandType band);
    void setModified(bool m);
    void updateTitle();
    void zoom(double factor);

    AppContext& m_ctx;
    QString m_path;
    ReportData m_previewData;
    QString m_loadError;
    QString m_title;
    ReportPageSetup m_page;
    bool m_modified = false;
    bool m_updatingPanel = false;
    ReportItem m_panelBase;  // what the panel showed for the selected item
    double m_zoom = 1.25;

    QGraphicsScene* m_scene = nullptr;
    QGraphicsView* m_view = nullptr;
    QHash<int, designer::BandItem*> m_bands;
    QTreeWidget* m_fields = nullptr;
    QLabel* m_status = nullptr;

    QFormLayout* m_form = nullptr;
    QLabel* m_kind = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_band = nullptr;
    QLineEdit* m_text = nullptr;
    QComboBox* m_field = nullptr;
    QFontComboBox* m_fontFamily = nullptr;
    QDoubleSpinBox* m_fontSize = nullptr;
    QCheckBox* m_bold = nullptr;
    QComboBox* m_align = nullptr;
    QComboBox* m_valign = nullptr;
    QComboBox* m_format = nullptr;
    QCheckBox* m_hideZero = nullptr;
    QCheckBox* m_wordWrap = nullptr;
    QDoubleSpinBox* m_lineWidth = nullptr;
    QDoubleSpinBox* m_x = nullptr;
    QDoubleSpinBox* m_y = nullptr;
    QDoubleSpinBox* m_w = nullptr;
    QDoubleSpinBox* m_h = nullptr;
    QDoubleSpinBox* m_bandHeight = nullptr;
    QCheckBox* m_repeat = nullptr;
    QCheckBox* m_atBottom = nullptr;
    QSpinBox* m_fillRows = nullptr;
};

// Paper, orientation and margins.
class ReportPageSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReportPageSetupDialog(const ReportPageSetup& page, QWidget* parent = nullptr);
    ReportPageSetup pageSetup() const;

private:
    void paperChanged();
    QComboBox* m_paper = nullptr;
    QDoubleSpinBox* m_width = nullptr;
    QDoubleSpinBox* m_height = nullptr;
    QComboBox* m_orientation = nullptr;
    QDoubleSpinBox* m_left = nullptr;
    QDoubleSpinBox* m_top = nullptr;
    QDoubleSpinBox* m_right = nullptr;
    QDoubleSpinBox* m_bottom = nullptr;
};

}  // namespace lk

#pragma once
// The room board: every room as a picture by its state, with the letting
// actions for the selected room.
#include "base/services.h"
#include "leasing/boardactions.h"
#include "leasing/roomboard.h"
#include <QWidget>
#include <functional>

class QBoxLayout;
class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QComboBox;
class QDialog;
class QRadioButton;
class QTimer;
class QToolButton;

namespace lk {

class BoardPopup;
class RoomBoardModel;
class RoomBoardView;
class TFormczxzgl;

class TFormftgl : public QWidget {
    Q_OBJECT
public:
    TFormftgl(AppContext& ctx, QWidget* parent = nullptr);
    ~TFormftgl() override;

    // Runs the lease dialogs the board opens (modal by default); tests drive
    // the dialog through it instead.
    using DialogRunner = std::function<void(TFormczxzgl& dialog)>;
    void setDialogRunner(DialogRunner run) { m_runDialog = std::move(run); }

    // Handlers, callable by tests.
    void reload();             // "刷新房间" without the timer
    void refreshClicked();     // "刷新房间"
    void areaQuery();          // "分类查询"
    void quickSearch();        // "快速查询"
    void buildingQuery();      // "按幢查询"
    void autoRefresh();        // the 8-second timer
    void chooseCell(int row);  // the operator selects a cell
    void runAction(leasing::BoardAction action);

    RoomBoardModel* model() const { return m_model; }
    RoomBoardView* view() const { return m_view; }
    BoardPopup* popup() const { return m_popup; }
    QTimer* refreshTimer() const { return m_refreshTimer; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void arrangeToolbar();
    QBoxLayout* m_panelLayout = nullptr;
    QHBoxLayout* m_buttonsLayout = nullptr;
    QGridLayout* m_filtersLayout = nullptr;
    void opening();
    void fillCells(const leasing::BoardFilter& filter);
    void reselect();
    leasing::BoardOrder order() const;
    void charge(const QString& fjbh, leasing::BoardAction how);
    void rentOut(const QString& fjbh, bool reserved);
    void closeWindow();

    AppContext& m_ctx;
    RoomBoardModel* m_model;
    RoomBoardView* m_view;
    BoardPopup* m_popup;
    QTimer* m_refreshTimer;       // Timer1
    QComboBox* m_roomSearch;      // ComboBox1
    QComboBox* m_areaFilter;      // cb1
    QComboBox* m_buildingFilter;  // ComboBox2
    QRadioButton* m_entryOrder;   // rb1
    QRadioButton* m_numberOrder;  // rb2
    QCheckBox* m_autoRefresh;     // ccbb1
    DialogRunner m_runDialog;
};

}  // namespace lk

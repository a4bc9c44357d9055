#pragma once
// The room board's picture view: a list model of cells (picture by state,
// caption, room number as item data) shown in icon mode by a delegate that
// frames the selected cell in red.
#include "leasing/roomboard.h"
#include <QAbstractListModel>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <array>
#include <QVariant>

namespace lk {

class RoomBoardModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { RoomNumberRole = Qt::UserRole + 1, PictureRole };

    explicit RoomBoardModel(QObject* parent = nullptr);

    // Replaces every cell at once.
    void setCells(std::vector<leasing::BoardCell> cells);
    const std::vector<leasing::BoardCell>& cells() const { return m_cells; }
    const leasing::BoardCell* cell(int row) const;

    // The state pictures, loaded once from the program folder; a missing
    // file gives a plain placeholder.
    const QPixmap& pixmap(leasing::RoomPicture p) const;
    void reloadPictures();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<leasing::BoardCell> m_cells;
    std::array<QPixmap, 4> m_pixmaps;
};

class RoomCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kThumb = 70;
    static QSize cellSize() { return {100, 112}; }

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return cellSize(); }
};

class RoomBoardView : public QListView {
    Q_OBJECT
public:
    explicit RoomBoardView(QWidget* parent = nullptr);

    // Makes `row` current and selected without reporting it as the
    // operator's choice; out of range clears the selection.
    void selectQuietly(int row);

signals:
    // The operator chose a cell with the mouse or the keyboard (also the
    // cell that was already current).
    void cellChosen(int row);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    bool m_quiet = false;
    bool m_chosenInPress = false;
};

}  // namespace lk

/*
 * Holds the board's cells in a flat list model, paints each as a picture with a caption, and
 * reports which cell the operator picks. The delegate reads the BoardCell straight from the model
 * instead of going through data(). Replacing the cells resets the model, which drops the view's
 * selection, so the owner selects again afterwards with selectQuietly. A flag mutes cellChosen
 * while the code itself moves the current cell.
 */
#include "leasing/ui/roomboardview.h"
#include "base/paths.h"
#include <QMouseEvent>
#include <QPainter>

namespace lk {

using namespace leasing;

RoomBoardModel::RoomBoardModel(QObject* parent) : QAbstractListModel(parent)
{
    reloadPictures();
}

void RoomBoardModel::reloadPictures()
{
    // Both arrays run in the same order, so a new state needs an entry in each, a higher loop
    // bound and a larger m_pixmaps.
    const RoomPicture all[] = {RoomPicture::Vacant, RoomPicture::Reserved, RoomPicture::Let, RoomPicture::Due};
    const char* marks[] = {"空", "订", "租", "!"};
    for (int i = 0; i < 4; ++i) {
        QPixmap pm(programPath(pictureFile(all[i])));
        if (pm.isNull()) {
            pm = QPixmap(RoomCellDelegate::kThumb, RoomCellDelegate::kThumb);
            pm.fill(QColor(215, 215, 215));
            QPainter p(&pm);
            p.setPen(Qt::darkGray);
            // One pixel less on the right and bottom, since a one-pixel outline of a 70-pixel
            // rectangle would otherwise fall outside the pixmap.
            p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
            QFont f = p.font();
            f.setPixelSize(28);
            p.setFont(f);
            p.drawText(pm.rect(), Qt::AlignCenter, QString::fromUtf8(marks[i]));
        } else if (pm.size() != QSize(RoomCellDelegate::kThumb, RoomCellDelegate::kThumb)) {
            // The longer side becomes 70 and the shape is kept: 140 by 100 turns into 70 by 50.
            pm = pm.scaled(RoomCellDelegate::kThumb, RoomCellDelegate::kThumb, Qt::KeepAspectRatio,
                           Qt::SmoothTransformation);
        }
        m_pixmaps[size_t(all[i])] = pm;
    }
}

const QPixmap& RoomBoardModel::pixmap(RoomPicture p) const
{
    return m_pixmaps[size_t(p)];
}

// Pointers obtained from cell() or cells() before this call must not be used after it.
void RoomBoardModel::setCells(std::vector<BoardCell> cells)
{
    beginResetModel();
    m_cells = std::move(cells);
    endResetModel();
}

const BoardCell* RoomBoardModel::cell(int row) const
{
    // Null for a row outside the list, including the -1 that stands for no selection.
    return row >= 0 && row < int(m_cells.size()) ? &m_cells[size_t(row)] : nullptr;
}

int RoomBoardModel::rowCount(const QModelIndex& parent) const
{
    // Items have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_cells.size());
}

QVariant RoomBoardModel::data(const QModelIndex& index, int role) const
{
    const BoardCell* c = cell(index.row());
    if (!c)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return c->caption;
    case RoomNumberRole:
        return c->fjbh;
    case PictureRole:
        return int(c->picture);
    case Qt::DecorationRole:
        return pixmap(c->picture);
    default:
        return {};
    }
}

void RoomCellDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cast needs the view to sit directly on a RoomBoardModel; behind a proxy model nothing
    // would be painted.
    const auto* model = qobject_cast<const RoomBoardModel*>(index.model());
    const BoardCell* c = model ? model->cell(index.row()) : nullptr;
    if (!c)
        return;
    p->save();
    const QRect r = option.rect.adjusted(3, 3, -3, -3);
    // In a cell of 100 by 112 the inset leaves 94 by 106, so the 70-pixel picture starts 12 from
    // the left and 4 from the top of r.
    const QRect thumb(r.left() + (r.width() - kThumb) / 2, r.top() + 4, kThumb, kThumb);

    p->fillRect(r, QColor(255, 250, 240));
    if (option.state & QStyle::State_MouseOver) {
        // hover: the white and lime frame of the view's look
        p->setPen(QPen(Qt::white, 2));
        p->drawRect(r.adjusted(1, 1, -1, -1));
        p->setPen(QPen(QColor(0, 255, 0), 1));
        p->drawRect(r.adjusted(2, 2, -2, -2));
    }
    p->drawPixmap(thumb, model->pixmap(c->picture));
    p->setPen(QPen(Qt::black, 1));
    p->drawRect(thumb.adjusted(0, 0, -1, -1));

    const QRect text(r.left() + 2, thumb.bottom() + 3, r.width() - 4, r.bottom() - thumb.bottom() - 4);
    p->setPen(option.palette.color(QPalette::Text));
    p->setFont(option.font);
    // The caption may wrap onto two lines, so it is cut at about twice the text width: 90 * 2 - 8
    // = 172 pixels.
    const QString caption = option.fontMetrics.elidedText(c->caption, Qt::ElideRight, text.width() * 2 - 8);
    p->drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, caption);

    if (option.state & QStyle::State_Selected) {
        p->setPen(QPen(Qt::red, 3));
        p->setBrush(Qt::NoBrush);
        p->drawRect(r.adjusted(1, 1, -2, -2));
    }
    p->restore();
}

RoomBoardView::RoomBoardView(QWidget* parent) : QListView(parent)
{
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setLayoutMode(QListView::SinglePass);
    setGridSize(RoomCellDelegate::cellSize());
    setSpacing(0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setItemDelegate(new RoomCellDelegate(this));
    QPalette pal = palette();
    pal.setColor(QPalette::Base, QColor(240, 202, 166));
    setPalette(pal);
    setFrameShape(QFrame::StyledPanel);
}

void RoomBoardView::selectQuietly(int row)
{
    // setCurrentIndex calls currentChanged before it returns, so the flag must be up around it.
    m_quiet = true;
    if (model() && row >= 0 && row < model()->rowCount()) {
        setCurrentIndex(model()->index(row, 0));
    } else {
        selectionModel()->clear();
    }
    m_quiet = false;
}

void RoomBoardView::mousePressEvent(QMouseEvent* e)
{
    // Set by currentChanged during the base class's press handling, so that one click is not
    // reported twice.
    m_chosenInPress = false;
    QListView::mousePressEvent(e);
    // A click on the cell that is already current is a choice as well.
    const QModelIndex at = indexAt(e->position().toPoint());
    if (!m_chosenInPress && at.isValid() && e->button() == Qt::LeftButton)
        emit cellChosen(at.row());
}

void RoomBoardView::focusInEvent(QFocusEvent* e)
{
    // Taking the focus may make the first cell current: that is no choice.
    m_quiet = true;
    QListView::focusInEvent(e);
    m_quiet = false;
}

void RoomBoardView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QListView::currentChanged(current, previous);
    // An invalid index means the current cell was cleared, which is no choice either.
    if (!m_quiet && current.isValid()) {
        m_chosenInPress = true;
        emit cellChosen(current.row());
    }
}

}  // namespace lk

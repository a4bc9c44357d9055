/*
 * Shows the pages of a PageSource on screen as one scrolling column and prints them from the same
 * source. The dialog's buttons move or zoom the view, the view works out the page from the scroll
 * position, and a callback brings each scroll back to the page label. Pages are drawn only when
 * they come into sight, and a few drawn images are kept for the next repaint. Printing paints the
 * pages anew on the printer, so the preview's zoom has no effect on it.
 */
#include "common/ui/pagepreview.h"
#include "common/ui/printservice.h"
#include "base/errors.h"
#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <climits>
#include <deque>
#include <functional>

namespace lk {

// The scroll value is the only record of where the reader is. Page i starts at kGap + i *
// (pageHeight() + kGap) in the column, and painting, paging and zooming all have to agree on that
// step.
class PreviewPageView : public QAbstractScrollArea {
public:
    // The paper size is the full sheet in millimetres, margins included. The page source is held
    // by reference and must outlive the view.
    PreviewPageView(const QPageLayout& layout, const PageSource& pages, QWidget* parent)
        : QAbstractScrollArea(parent), m_pages(pages), m_paper(layout.fullRect(QPageLayout::Millimeter).size())
    {
        setObjectName(QStringLiteral("previewPages"));
        viewport()->setAutoFillBackground(true);
        QPalette p = viewport()->palette();
        p.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
        viewport()->setPalette(p);
        verticalScrollBar()->setSingleStep(20);
    }

    int count() const { return m_pages.pageCount(); }
    int kept() const { return int(m_kept.size()); }

    int currentPage() const
    {
        const QScrollBar* bar = verticalScrollBar();
        // A window taller than a page can never scroll the last page to the top. Three pages of
        // 594 pixels make a column of 1830; in a viewport 900 high the bar ends at 930, and 930 /
        // 606 would give index 1 instead of 2.
        if (bar->maximum() > 0 && bar->value() >= bar->maximum())
            return std::max(0, count() - 1);  // scrolled to the end: the last page is in sight
        const int step = pageHeight() + kGap;
        // The inner max keeps the upper bound at 0 for a source without pages, as std::clamp needs
        // bounds in order.
        return std::clamp(verticalScrollBar()->value() / std::max(1, step), 0, std::max(0, count() - 1));
    }

    void showPage(int index)
    {
        index = std::clamp(index, 0, std::max(0, count() - 1));
        // Leaves the gap visible above the page. The bar limits the value to its range, so a late
        // page may stop short of the top.
        verticalScrollBar()->setValue(index * (pageHeight() + kGap));
    }

    void zoomBy(double factor)
    {
        // The position is kept as a fraction of pages, since pixel offsets change with the zoom.
        // At 2 pixels per mm an A4 step is 606, so value 909 is page 1.5; at 2.5 the step is 755
        // and the value becomes 1133.
        const double page = double(verticalScrollBar()->value()) / std::max(1, pageHeight() + kGap);
        m_fitWidth = false;
        setZoom(std::clamp(m_zoom * factor, kMinZoom, kMaxZoom));
        // Must follow setZoom(), which sets the new range; before it, the old range could cut the
        // value off.
        verticalScrollBar()->setValue(int(std::lround(page * (pageHeight() + kGap))));
    }

    void fitWidth()
    {
        // Read before the zoom changes, because the same scroll value means another page at
        // another page height.
        const int page = currentPage();
        m_fitWidth = true;
        setZoom(fittedZoom());
        showPage(page);
    }

    std::function<void()> scrolled;

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QAbstractScrollArea::resizeEvent(e);
        // The fit stays in force through resizes until zoomBy() turns it off.
        if (m_fitWidth)
            setZoom(fittedZoom());
        else
            updateBars();
    }

    void scrollContentsBy(int dx, int dy) override
    {
        QAbstractScrollArea::scrollContentsBy(dx, dy);
        // Runs for every change of the scroll value, whether by wheel, key, bar or code. The
        // callback may still be unset.
        if (scrolled)
            scrolled();
    }

    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Home) {
            showPage(0);
        } else if (e->key() == Qt::Key_End) {
            showPage(count() - 1);
        } else {
            QAbstractScrollArea::keyPressEvent(e);
        }
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(viewport());
        const int step = pageHeight() + kGap;
        const int top = verticalScrollBar()->value();
        // Centres the page, but never closer than the gap to the left edge; a page wider than the
        // viewport then moves with the horizontal bar.
        const int x = std::max(kGap, (viewport()->width() - pageWidth()) / 2) - horizontalScrollBar()->value();
        // Page i ends at (i + 1) * step, so this never skips a page still in sight; at worst it
        // starts one page early.
        const int first = std::max(0, (top - kGap) / std::max(1, step));
        for (int i = first; i < count(); ++i) {
            const int y = kGap + i * step - top;
            if (y >= viewport()->height())
                break;
            painter.drawImage(QPoint(x, y), pageImage(i));
            painter.setPen(Qt::black);
            // A one-pixel outline falls on the right and bottom edges of its rectangle, so these
            // sizes put the frame just outside the image on all four sides.
            painter.drawRect(QRect(x - 1, y - 1, pageWidth() + 1, pageHeight() + 1));
        }
    }

private:
    static constexpr int kGap = 12;
    // At the highest zoom an A4 page is 1680 × 2376 pixels of 4 bytes, about 16 MB, so a full
    // store takes about 96 MB.
    static constexpr int kKept = 6;  // pages held drawn: a screenful and a little
    static constexpr double kMinZoom = 0.5, kMaxZoom = 8;  // pixels per mm

    int pageWidth() const { return int(std::lround(m_paper.width() * m_zoom)); }
    int pageHeight() const { return int(std::lround(m_paper.height() * m_zoom)); }

    double fittedZoom() const
    {
        const double w = std::max(100, viewport()->width() - 2 * kGap);
        // A viewport 800 wide gives (800 - 24) / 210, about 3.7 pixels per mm for A4.
        return std::clamp(w / std::max(1.0, m_paper.width()), kMinZoom, kMaxZoom);
    }

    void setZoom(double zoom)
    {
        if (std::abs(zoom - m_zoom) > 1e-9) {
            m_zoom = zoom;
            // Kept images are looked up by page number alone, so none drawn at another zoom may
            // remain.
            m_kept.clear();
        }
        // Needed even when the zoom is unchanged: a resize alters the viewport and with it the
        // ranges.
        updateBars();
        viewport()->update();
    }

    void updateBars()
    {
        // Counted in 64 bits, as many pages at a high zoom can exceed an int; the range is then
        // cut to INT_MAX.
        const qint64 total = qint64(count()) * (pageHeight() + kGap) + kGap;
        verticalScrollBar()->setRange(0, int(std::min<qint64>(INT_MAX, std::max<qint64>(0, total - viewport()->height()))));
        verticalScrollBar()->setPageStep(viewport()->height());
        horizontalScrollBar()->setRange(0, std::max(0, pageWidth() + 2 * kGap - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
    }

    // The reference is good only until the next call, which may reorder or drop images;
    // paintEvent() draws it at once.
    const QImage& pageImage(int index)
    {
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
            if (it->first == index) {
                if (it != m_kept.begin()) {
                    auto hit = *it;
                    m_kept.erase(it);
                    m_kept.push_front(std::move(hit));
                }
                return m_kept.front().second;
            }
        }
        QImage image(QSize(pageWidth(), pageHeight()), QImage::Format_RGB32);
        image.fill(Qt::white);
        // Pixels per mm times 1000 gives dots per metre, so fonts in points and lengths taken from
        // the device's resolution come out at the scale of the paper.
        const int dotsPerMeter = int(std::lround(m_zoom * 1000));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        {
            // The painter's own block ends it before the image is moved into the store.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            m_pages.paintPage(p, index);
        }
        m_kept.emplace_front(index, std::move(image));
        while (int(m_kept.size()) > kKept)
            m_kept.pop_back();
        return m_kept.front().second;
    }

    const PageSource& m_pages;
    QSizeF m_paper;  // mm
    double m_zoom = 2;
    bool m_fitWidth = true;
    std::deque<std::pair<int, QImage>> m_kept;  // most recently shown first
};

PagePreviewDialog::PagePreviewDialog(const QPageLayout& layout, const QString& title, const PageSource& pages,
                                     ProgressService& progress, QWidget* parent, Prompter* prompter)
    : QDialog(parent), m_layout(layout), m_title(title), m_pages(pages), m_progress(progress), m_prompter(prompter)
{
    // Without a prompter from the caller the dialog owns one, so m_prompter is set from here on.
    if (!m_prompter) {
        m_ownPrompter = std::make_unique<MessageBoxPrompter>();
        m_prompter = m_ownPrompter.get();
    }
    setObjectName(QStringLiteral("PagePreviewDialog"));
    setWindowTitle(title);
    m_view = new PreviewPageView(layout, pages, this);
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("pageLabel"));

    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a dialog are auto-default, so Enter would otherwise press one, perhaps
        // the print button.
        b->setAutoDefault(false);
        return b;
    };
    auto* print = button("printButton", QStringLiteral("打印"));
    auto* first = button("firstButton", QStringLiteral("首页"));
    auto* prev = button("prevButton", QStringLiteral("上一页"));
    auto* next = button("nextButton", QStringLiteral("下一页"));
    auto* last = button("lastButton", QStringLiteral("末页"));
    auto* zoomIn = button("zoomInButton", QStringLiteral("放大"));
    auto* zoomOut = button("zoomOutButton", QStringLiteral("缩小"));
    auto* fit = button("fitButton", QStringLiteral("适合宽度"));
    auto* close = button("closeButton", QStringLiteral("关闭"));

    auto* bar = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{print, first, prev, next, last})
        bar->addWidget(w);
    bar->addWidget(m_pageLabel);
    bar->addStretch();
    for (QWidget* w : std::initializer_list<QWidget*>{zoomIn, zoomOut, fit, close})
        bar->addWidget(w);
    auto* top = new QVBoxLayout(this);
    top->addLayout(bar);
    top->addWidget(m_view, 1);

    connect(print, &QPushButton::clicked, this, &PagePreviewDialog::printAll);
    connect(first, &QPushButton::clicked, this, [this] { showPage(0); });
    connect(prev, &QPushButton::clicked, this, [this] { showPage(currentPage() - 1); });
    connect(next, &QPushButton::clicked, this, [this] { showPage(currentPage() + 1); });
    connect(last, &QPushButton::clicked, this, [this] { showPage(m_pages.pageCount() - 1); });
    // 1.25 and 0.8 are reciprocal: one step in and one out give the old zoom back, unless a limit
    // cut the first.
    connect(zoomIn, &QPushButton::clicked, this, [this] { m_view->zoomBy(1.25); });
    connect(zoomOut, &QPushButton::clicked, this, [this] { m_view->zoomBy(0.8); });
    connect(fit, &QPushButton::clicked, this, [this] { m_view->fitWidth(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    m_view->scrolled = [this] { updatePageLabel(); };

    resize(1000, 680);  // with its title bar within a 1024×768 screen
    updatePageLabel();
    // The arrow, Page, Home and End keys scroll from the start instead of going to a button.
    m_view->setFocus();
}

PagePreviewDialog::~PagePreviewDialog() = default;

int PagePreviewDialog::currentPage() const
{
    return m_view->currentPage();
}

int PagePreviewDialog::keptPages() const
{
    return m_view->kept();
}

void PagePreviewDialog::showPage(int index)
{
    m_view->showPage(index);
    // Called directly too, since a scroll value that does not change triggers no callback.
    updatePageLabel();
}

void PagePreviewDialog::updatePageLabel()
{
    m_pageLabel->setText(QStringLiteral("第%1页/共%2页").arg(currentPage() + 1).arg(m_pages.pageCount()));
}

void PagePreviewDialog::printAll()
{
    QPrinter printer(QPrinter::HighResolution);
    // Set before the print dialog opens, so it starts from the layout being previewed.
    printer.setPageLayout(m_layout);
    printer.setDocName(m_title);
    if (!askPrintDialog(printer, this))
        return;
    // A cancel is the clerk's own and says nothing; a failure says its cause.
    guarded(m_prompter, [&] { printPagesOn(printer, m_pages, m_progress, this, m_title); });
}

}  // namespace lk

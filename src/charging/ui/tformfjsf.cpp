/*
 * Runs the charge window for one room: an entry panel on the left and five tabs on the right, with
 * most actions passed straight to the panel or the pending-lines tab. The data must load before
 * the window appears, so exec() and setVisible() both go through load() unless it has already
 * succeeded. After that, a line saved in the panel refreshes the pending list, and turning to a
 * tab triggers that tab's own update.
 */
#include "charging/ui/tformfjsf.h"
#include "base/errors.h"
#include "base/services.h"
#include "charging/ui/chargeentrypanel.h"
#include "charging/ui/meterlinestab.h"
#include "charging/ui/paiddetailstab.h"
#include "charging/ui/paidmetertab.h"
#include "charging/ui/pendinglinestab.h"
#include "charging/ui/tenancytab.h"
#include "common/ui/widgethelpers.h"
#include "db/resultrows.h"
#include "db/tdbhouse.h"
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lk {

using namespace charging;

TFormfjsf::TFormfjsf(AppContext& ctx, const ChargeHandover& handover, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint),
      m_ctx(ctx), m_ho(handover)
{
    setObjectName(QStringLiteral("TFormfjsf"));
    setWindowTitle(QStringLiteral("出租收费管理"));
    setModal(true);

    // The handover values sit in fields under a hidden parent, so they exist as named child
    // widgets without appearing in the window.
    auto* handoverBox = new QWidget(this);
    handoverBox->hide();
    auto* hoLayout = new QHBoxLayout(handoverBox);
    m_roomNo = makeLineEdit(handoverBox, "editfjbh");
    m_roomName = makeLineEdit(handoverBox, "editfjmc");
    m_roomType = makeLineEdit(handoverBox, "editfjlx");
    m_area = makeLineEdit(handoverBox, "Edit18");
    m_tenantId = makeLineEdit(handoverBox, "editfkiid");
    for (QLineEdit* e : {m_roomNo, m_roomName, m_roomType, m_area, m_tenantId})
        hoLayout->addWidget(e);
    m_roomNo->setText(m_ho.fjbh);
    m_roomName->setText(m_ho.fjmc);
    m_roomType->setText(m_ho.fjlx);
    m_tenantId->setText(QString::number(m_ho.fkiid));

    m_entry = new ChargeEntryPanel(ctx, m_ho, this);

    m_listBox = new QGroupBox(QStringLiteral("收费明细表(双击可删除一条记录)"), this);
    m_listBox->setObjectName(QStringLiteral("spSkinGroupBox2"));
    auto* listLayout = new QVBoxLayout(m_listBox);
    m_pages = new QTabWidget(m_listBox);
    m_pages->setObjectName(QStringLiteral("pg1"));
    listLayout->addWidget(m_pages);
    // The tabs are created without a parent; addTab() places them in the tab widget, which then
    // owns them through Qt's parent chain.
    m_lines = new PendingLinesTab(ctx, m_ho.fjbh);
    m_pages->addTab(m_lines, QStringLiteral("收费明细表"));
    m_meterLines = new MeterLinesTab(ctx, m_ho.fjbh);
    m_pages->addTab(m_meterLines, QStringLiteral("水电收费明细表"));
    m_paid = new PaidDetailsTab(ctx, m_ho.fjbh, m_ho.fkiid);
    m_pages->addTab(m_paid, QStringLiteral("已结算明细"));
    m_paidMeters = new PaidMeterTab(ctx, m_ho.fjbh, m_ho.fkiid);
    m_pages->addTab(m_paidMeters, QStringLiteral("已结算水电收费明细表"));
    m_tenancy = new TenancyTab(ctx, m_ho.fjbh);
    m_pages->addTab(m_tenancy, QStringLiteral("用户入住信息"));

    auto* root = new QHBoxLayout(this);
    root->addWidget(handoverBox);
    root->addWidget(m_entry);
    root->addWidget(m_listBox, 1);
    // Fits a 1024×768 screen with its frame.
    setMinimumSize(960, 600);
    resize(1000, 680);

    // By the time this signal arrives the line is stored, so a failing refresh gets a message that
    // says so and does not suggest that the save failed.
    connect(m_entry, &ChargeEntryPanel::lineSaved, this, [this] {
        guarded(m_ctx.prompter, QStringLiteral("收费记录已经保存，但收费明细没有刷新："), [this] {
            m_lines->reload();
            m_lines->showTotal(false);
        });
    });
    connect(m_entry, &ChargeEntryPanel::backRequested, this, &QDialog::reject);
    // Connected after the tabs are added, because adding the first tab already emits
    // currentChanged and would run pageChanged() during construction.
    connectGuarded(m_pages, &QTabWidget::currentChanged, this, m_ctx.prompter,
                   [this](int index) { pageChanged(index); });
}

TFormfjsf::~TFormfjsf() = default;

DataGrid* TFormfjsf::lineGrid() const
{
    return m_lines->grid();
}
DataGrid* TFormfjsf::meterGrid() const
{
    return m_meterLines->grid();
}
QString TFormfjsf::totalText() const
{
    return m_lines->totalText();
}

void TFormfjsf::setListCaption(const QString& caption)
{
    m_listBox->setTitle(caption);
}

namespace {

const QString kWindowNotOpened = QStringLiteral("“出租收费管理”没有打开：");
const QString kLinesWait = QStringLiteral("收费记录仍待结算，可在“房间收费”中结算。");

}  // namespace

// If something was saved before the window was to open, the message starts with that text and ends
// by saying that the lines still await settlement. With savedBefore empty, both parts are left
// out.
QString chargeWindowNotOpened(const QString& savedBefore, const std::exception& e)
{
    return failureText(e, savedBefore + kWindowNotOpened, savedBefore.isEmpty() ? QString() : kLinesWait);
}

// Reports a failure to the user itself and returns false, so callers need no second message. Each
// direct call runs formShow() again, even after an earlier success.
bool TFormfjsf::load()
{
    try {
        formShow();
        m_loaded = true;
    } catch (const std::exception& e) {
        m_ctx.prompter->error(chargeWindowNotOpened(m_ho.savedBefore, e));
        m_loaded = false;
    }
    return m_loaded;
}

// A failed load returns Rejected without entering the dialog's event loop.
int TFormfjsf::exec()
{
    if (!m_loaded && !load()) {
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

// Covers show() and other ways of making the window visible. When exec() gets here m_loaded is
// already true, so the data is not loaded twice. Hiding is not held up by the check.
void TFormfjsf::setVisible(bool visible)
{
    if (visible && !m_loaded && !load()) {
        setResult(QDialog::Rejected);
        return;
    }
    QDialog::setVisible(visible);
}

void TFormfjsf::formShow()
{
    Tdbhouse& db = *m_ctx.db;
    const Record room = roomRow(db, m_ho.fjbh);
    m_area->setText(room.isValid() ? room.asString("ssqy") : QString());
    // Ticks of an earlier showing do not carry over.
    setAllTicks(db, m_ho.fjbh, false);
    m_lines->reload();
    m_entry->reset();
    m_lines->showTotal(false);
    // Emits currentChanged only if another tab was current; on a first showing tab 0 is already
    // selected and pageChanged() does not run.
    m_pages->setCurrentIndex(0);
}

// This and the following methods hold no logic of their own: entry actions go to m_entry, list
// actions to m_lines.
void TFormfjsf::itemChanged()
{
    m_entry->itemChanged();
}
void TFormfjsf::lastReading()
{
    m_entry->lastReading();
}
void TFormfjsf::saveLine()
{
    m_entry->saveLine();
}
void TFormfjsf::deleteCurrentLine()
{
    m_lines->deleteCurrentLine();
}
void TFormfjsf::selectAll(bool ticked)
{
    m_lines->selectAll(ticked);
}
void TFormfjsf::toggleTick(int row)
{
    m_lines->toggleTick(row);
}
void TFormfjsf::settle()
{
    m_lines->settle();
}
void TFormfjsf::printNotice()
{
    m_lines->printNotice();
}
void TFormfjsf::openDesigner(bool notice)
{
    m_lines->openDesigner(notice);
}
// Tabs are matched by widget and not by number, so reordering them needs no change here. An index
// of -1 yields a null page and matches none of them.
void TFormfjsf::pageChanged(int index)
{
    QWidget* page = m_pages->widget(index);
    if (page == m_lines)
        m_lines->clearTicks();
    else if (page == m_meterLines)
        m_meterLines->showPower();
    else if (page == m_paid)
        m_paid->showToday();
    else if (page == m_paidMeters)
        m_paidMeters->showCurrentMonth();
    else if (page == m_tenancy)
        m_tenancy->fill();
}

// Returns true once the window has been opened and closed again, whatever the user did in it.
// False means that loading failed and the error has already been shown.
bool openChargeWindow(AppContext& ctx, QWidget* parent, const ChargeHandover& ho)
{
    TFormfjsf w(ctx, ho, parent);
    if (!ho.listCaption.isEmpty())
        w.setListCaption(ho.listCaption);
    if (!w.load())
        return false;
    w.exec();
    return true;
}

}  // namespace lk

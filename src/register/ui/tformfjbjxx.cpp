/*
 * Shows the rows already held in the data module's qyj2 and lets the user export them or send SMS
 * to their tenants. It runs no room query of its own: the opener fills qyj2, and reloadHandOver
 * puts it into the grid at construction and again on request. Moving through the grid looks up the
 * current tenant's contact line. The SMS actions pass the grid, the progress line and the failure
 * panel to the shared request helpers.
 */
#include "register/ui/tformfjbjxx.h"
#include "db/resultrows.h"
#include "base/errors.h"
#include "common/ui/gridexport.h"
#include "common/ui/gridview.h"
#include "register/ui/smsrequests.h"
#include "common/hooks.h"
#include "base/services.h"
#include "common/ui/smsfailurepanel.h"
#include "register/duealarms.h"
#include "common/ui/widgethelpers.h"
#include "register/smssend.h"
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lk {

TFormfjbjxx::TFormfjbjxx(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormfjbjxx"));
    setWindowTitle(QStringLiteral("房屋到期预警/报警信息"));
    setProperty("lkMaximized", true);
    setMinimumSize(800, 460);

    auto* group = new QGroupBox(QStringLiteral("预警房间"), this);
    auto* xls = makeButton(group, "spSkinButton1", QStringLiteral("导出Excel"));
    auto* sms1 = makeButton(group, "spSkinButton3", QStringLiteral("单个发短信"));
    auto* smsN = makeButton(group, "spSkinButton4", QStringLiteral("批量发短信"));
    m_contact = makeHint(group, QString(), "blue");
    m_contact->setObjectName(QStringLiteral("lfs"));
    m_progress = makeHint(group, QString(), "red");
    m_progress->setObjectName(QStringLiteral("lts"));
    m_grid = new DataGrid(group);
    m_grid->setObjectName(QStringLiteral("DBGrid2"));
    m_grid->setColumns({{"ssqy", QStringLiteral("所属区域")},     {"zmc", QStringLiteral("幢名称")},
                        {"dymc", QStringLiteral("单元名称")},     {"fjbh", QStringLiteral("房屋编号")},
                        {"fjmc", QStringLiteral("房屋名称")},     {"fkxm", QStringLiteral("姓名")},
                        {"fjlx", QStringLiteral("房屋类型")},     {"fjmj", QStringLiteral("房屋面积")},
                        {"fjzxqk", QStringLiteral("装修情况")},   {"fjsb", QStringLiteral("房屋设施")},
                        {"fjyt", QStringLiteral("房屋用途")},     {"ksrq", QStringLiteral("租赁开始日期")},
                        {"dqrq", QStringLiteral("租赁到期日期")}, {"rzjg", QStringLiteral("日租价格")},
                        {"yzjg", QStringLiteral("月租价格")},     {"dbds", QStringLiteral("电表度数")},
                        {"sbds", QStringLiteral("水表度数")},     {"czlx", QStringLiteral("出租类型")},
                        {"fjzt", QStringLiteral("房屋状态")},     {"bzsm", QStringLiteral("备注说明")},
                        {"yfsl", QStringLiteral("月份数量")},     {"zqts", QStringLiteral("租期天数")}});
    // czlx is the 18th entry of the list above, index 17 counted from zero, and the row-number
    // column shifts it to 18. Adding or removing a column before it means changing this number.
    m_grid->setColumnHidden(18, true);  // czlx, after the row-number column
    m_smsFailures = new SmsFailurePanel(group);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {xls, sms1, smsN})
        buttons->addWidget(b);
    buttons->addWidget(m_contact);
    buttons->addSpacing(20);
    buttons->addWidget(m_progress);
    buttons->addStretch();
    auto* gl = new QVBoxLayout(group);
    gl->addLayout(buttons);
    gl->addWidget(m_grid, 1);
    gl->addWidget(m_smsFailures);
    auto* top = new QVBoxLayout(this);
    top->addWidget(group);

    connectGuarded(xls, &QPushButton::clicked, this, m_ctx.prompter, &TFormfjbjxx::exportGrid);
    connectGuarded(sms1, &QPushButton::clicked, this, m_ctx.prompter, &TFormfjbjxx::smsOne);
    connectGuarded(smsN, &QPushButton::clicked, this, m_ctx.prompter, &TFormfjbjxx::smsAll);
    // The contact line follows the current row, moved by mouse or keyboard.
    connectGuarded(m_grid, &QAbstractItemView::clicked, this, m_ctx.prompter, &TFormfjbjxx::showContact);
    // clicked also fires on the row that is already current, so a click can bring the contact line
    // back after reloadHandOver has cleared it.
    connectGuarded(m_grid, &DataGrid::currentRowChanged, this, m_ctx.prompter, &TFormfjbjxx::showContact);

    // Has to follow the creation of the grid and the contact label, since it uses both.
    reloadHandOver();
}

// Needs the data module to be alive still. The child grid exists while this body runs, as
// QWidget's own destructor deletes the children afterwards.
TFormfjbjxx::~TFormfjbjxx()
{
    // Closing the list closes both hand-over queries.
    m_ctx.db->qyj2.reset();
    m_ctx.db->qydq.reset();
}

void TFormfjbjxx::reloadHandOver()
{
    m_grid->setResult(m_ctx.db->qyj2);
    // Cleared after the new rows are set, so neither an earlier tenant's contact nor one written
    // during setResult remains.
    m_contact->clear();
}

void TFormfjbjxx::showContact()
{
    const Record r = m_grid->currentRecord();
    // Without a current row the line keeps its text; only reloadHandOver empties it.
    if (!r.isValid())
        return;
    const auto c = smssend::tenantContact(*m_ctx.db, r.asInt("fkiid"), r.asString("fkxm"));
    m_contact->setText(contactLine(QStringLiteral("联系方式:"), c));
}

void TFormfjbjxx::exportGrid()
{
    // An empty grid exports nothing. The title contains a slash, which cannot stand in a file
    // name, so 房屋到期预警/报警信息 is passed as 房屋到期预警_报警信息.
    if (m_grid->rowCount() > 0)
        ExportGridToExcel(m_ctx, this, m_grid, windowTitle().replace(QLatin1Char('/'), QLatin1Char('_')));
}

void TFormfjbjxx::smsOne()
{
    // The lambda runs when the request's recipient is asked for. runSmsSend does that after its
    // modem check, so no lookup is made while the modem is not ready.
    smsCurrentRow(
        m_ctx, this, m_grid, [this](const Record& r) { return smssend::roomRecipient(*m_ctx.db, r); }, m_smsFailures);
}

void TFormfjbjxx::smsAll()
{
    // Here the lookup happens row by row during the send, and each count overwrites the last in
    // m_progress, which runSmsSend clears at the end.
    smsAllRows(
        m_ctx, this, m_grid, [this](const Record& r) { return smssend::roomRecipient(*m_ctx.db, r); },
        QStringLiteral("发送第"), m_progress, m_smsFailures);
}

LK_REGISTER_WINDOW(TFormfjbjxx);

}  // namespace lk

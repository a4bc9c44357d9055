/*
 * Lists the rooms whose contracts end within a chosen number of days, and offers the tenant's
 * contact line, an export and text messages for one row or for the whole list. query fills the
 * grid and the other actions work from its rows, so they have nothing to act on until it has run.
 * Both message actions find the recipient through the same lookup and share one failure panel
 * below the grid.
 */
#include "finance/ui/tformhtdqcx.h"
#include "base/errors.h"
#include "base/services.h"
#include "common/hooks.h"
#include "common/ui/gridexport.h"
#include "common/ui/gridview.h"
#include "register/ui/smsrequests.h"
#include "common/ui/smsfailurepanel.h"
#include "db/resultrows.h"
#include "finance/contractalarm.h"
#include "register/duealarms.h"
#include "register/smssend.h"
#include "common/ui/widgethelpers.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace lk {

TFormhtdqcx::TFormhtdqcx(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormhtdqcx"));
    setWindowTitle(QStringLiteral("合同到期报警查询"));
    // A dynamic property, which Qt itself does not act on; it matters just to code that reads it
    // by this name.
    setProperty("lkMaximized", true);
    setMinimumSize(800, 460);

    // The box is editable, so other numbers can be typed; NoInsert keeps them out of the list. The
    // list offers 0 to 20 one by one, 25 to 60 in steps of five, then 75 and 80, which makes 31
    // entries.
    m_days = new QComboBox(this);
    m_days->setObjectName(QStringLiteral("cb1"));
    m_days->setEditable(true);
    m_days->setInsertPolicy(QComboBox::NoInsert);
    QStringList days;
    for (int d = 0; d <= 20; ++d)
        days << QString::number(d);
    for (int d = 25; d <= 60; d += 5)
        days << QString::number(d);
    days << QStringLiteral("75") << QStringLiteral("80");
    m_days->addItems(days);
    m_days->setCurrentText(QStringLiteral("1"));
    m_days->setMinimumWidth(70);

    auto* find = makeButton(this, "spSkinButton2", QStringLiteral("查询"));
    auto* xls = makeButton(this, "spSkinButton1", QStringLiteral("导出Excel"));
    auto* sms1 = makeButton(this, "spSkinButton9", QStringLiteral("单个发短信"));
    auto* smsN = makeButton(this, "spSkinButton10", QStringLiteral("批量发短信"));
    m_contact = makeHint(this, QString(), "blue");
    m_contact->setObjectName(QStringLiteral("Label6"));
    m_progress = makeHint(this, QString(), "red");
    m_progress->setObjectName(QStringLiteral("lts"));

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid2"));
    m_grid->setColumns({{"ssqy", QStringLiteral("所属区域")},   {"zmc", QStringLiteral("幢名称")},
                        {"dymc", QStringLiteral("单元名称")},   {"fjbh", QStringLiteral("房屋编号")},
                        {"fjmc", QStringLiteral("房屋名称")},   {"fkxm", QStringLiteral("用户姓名")},
                        {"ksrq", QStringLiteral("开始日期")},   {"htdqrq", QStringLiteral("合同到期日期")},
                        {"fjlx", QStringLiteral("房屋类型")},   {"fjmj", QStringLiteral("房屋面积")},
                        {"fjzxqk", QStringLiteral("装修情况")}, {"fjsb", QStringLiteral("房屋设施")},
                        {"fjyt", QStringLiteral("房屋用途")},   {"rzjg", QStringLiteral("日租价格")},
                        {"yzjg", QStringLiteral("月租价格")},   {"nzjg", QStringLiteral("年租价格")},
                        {"dbds", QStringLiteral("电表度数")},   {"sbds", QStringLiteral("水表度数")},
                        {"czlx", QStringLiteral("出租类型")},   {"fjzt", QStringLiteral("房屋状态")},
                        {"bzsm", QStringLiteral("备注说明")},   {"yfsl", QStringLiteral("月份数量")},
                        {"zqts", QStringLiteral("租期天数")}});
    // czlx is the 19th key, index 18 counted from zero, and the row-number column in front moves
    // it to 19. Adding or removing a column before it means adjusting this number.
    m_grid->setColumnHidden(19, true);  // czlx, after the row-number column
    m_smsFailures = new SmsFailurePanel(this);

    auto* sb = new QStatusBar(this);
    sb->setObjectName(QStringLiteral("sb1"));
    sb->setSizeGripEnabled(false);
    sb->addWidget(new QLabel(QStringLiteral("总记录数："), sb));
    m_count = new QLabel(sb);
    m_count->setMinimumWidth(80);
    sb->addWidget(m_count);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("离合同到期小于"), this));
    row->addWidget(m_days);
    row->addWidget(new QLabel(QStringLiteral("天"), this));
    for (QPushButton* b : {find, xls, sms1, smsN})
        row->addWidget(b);
    row->addSpacing(12);
    row->addWidget(m_contact);
    row->addSpacing(12);
    row->addWidget(m_progress);
    row->addStretch();
    auto* top = new QVBoxLayout(this);
    top->addLayout(row);
    top->addWidget(m_grid, 1);
    top->addWidget(m_smsFailures);
    top->addWidget(sb);

    connectGuarded(find, &QPushButton::clicked, this, m_ctx.prompter, &TFormhtdqcx::query);
    connectGuarded(xls, &QPushButton::clicked, this, m_ctx.prompter, &TFormhtdqcx::exportGrid);
    connectGuarded(sms1, &QPushButton::clicked, this, m_ctx.prompter, &TFormhtdqcx::smsOne);
    connectGuarded(smsN, &QPushButton::clicked, this, m_ctx.prompter, &TFormhtdqcx::smsAll);
    // The slot takes no index and reads the grid's current row instead. Moving with the keys does
    // not emit clicked, so the contact line then stays with the row clicked before.
    connectGuarded(m_grid, &QAbstractItemView::clicked, this, m_ctx.prompter, &TFormhtdqcx::showContact);
}

QString TFormhtdqcx::countText() const
{
    return m_count->text();
}

void TFormhtdqcx::query()
{
    // A blank box becomes 1, and this is written back so the user sees which limit was used.
    if (m_days->currentText().trimmed().isEmpty())
        m_days->setCurrentText(QStringLiteral("1"));
    // Text that gives no number ends the query here, before anything is touched: the grid, count
    // and contact line still show the previous result.
    const auto days = contractalarm::leadDays(m_days->currentText());
    if (!days) {
        m_ctx.prompter->error(QStringLiteral("“") + m_days->currentText()
                              + QStringLiteral("”不是有效的天数，请输入整数！"));
        return;
    }
    m_grid->setResult(contractalarm::run(*m_ctx.db, *days, m_ctx.clock->today()));
    // The old line belonged to a row of the previous result.
    m_contact->clear();
    if (m_grid->rowCount() == 0)
        m_ctx.prompter->message(QStringLiteral("没有您需要查询的数据！"));
    // Reached for an empty result too, so the count then reads 0.
    m_count->setText(QString::number(m_grid->rowCount()));
}

void TFormhtdqcx::showContact()
{
    const Record r = m_grid->currentRecord();
    if (!r.isValid())
        return;
    // Needs fkiid in the result although no grid column shows it, so the query must keep selecting
    // it.
    const auto c = smssend::tenantContact(*m_ctx.db, r.asInt("fkiid"), r.asString("fkxm"));
    m_contact->setText(contactLine(QStringLiteral("用户联系方式:"), c));
}

void TFormhtdqcx::exportGrid()
{
    // The window title doubles as the export's title.
    if (m_grid->rowCount() > 0)
        ExportGridToExcel(m_ctx, this, m_grid, windowTitle());
}

void TFormhtdqcx::smsOne()
{
    // The helper gets the recipient lookup as a function of the row, which keeps this window's
    // database access out of it.
    smsCurrentRow(
        m_ctx, this, m_grid, [this](const Record& r) { return smssend::roomRecipient(*m_ctx.db, r); }, m_smsFailures);
}

void TFormhtdqcx::smsAll()
{
    // Same lookup as for the single message; in addition the helper gets the progress text and the
    // red label to show it in.
    smsAllRows(
        m_ctx, this, m_grid, [this](const Record& r) { return smssend::roomRecipient(*m_ctx.db, r); },
        QStringLiteral("正在发送第"), m_progress, m_smsFailures);
}

LK_REGISTER_WINDOW(TFormhtdqcx);

}  // namespace lk

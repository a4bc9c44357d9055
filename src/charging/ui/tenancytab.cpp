/*
 * Shows one room's tenancy in read-only fields built from a table of column names and labels. The
 * constructor only creates the empty widgets; fill() queries the room and may be called
 * repeatedly, since it clears the earlier values first. Both it and set() find the fields by
 * column name.
 */
#include "charging/ui/tenancytab.h"
#include "charging/chargelines.h"
#include "common/ui/widgethelpers.h"
#include "base/services.h"
#include "base/words.h"
#include "db/resultrows.h"
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace lk {

namespace {

// The read-only fields: the room column shown and its label.
struct TenancyField {
    const char* column;
    const char* label;
};
// Order here is the order on screen. "zj" needs its own handling in fill(), which takes the price
// from one of three other columns.
const TenancyField kTenancyFields[] = {
    {"fjbh", "房间编号"},       {"fjmc", "房间名称"},
    {"zmc", "幢名称"},          {"dymc", "单元名"},
    {"fkxm", "房客姓名"},       {"rs", "房客人数"},
    {"ksrq", "租期起始"},       {"dqrq", "结束日期"},
    {"zqts", "租期天数"},       {"htdqrq", "合同到期日期"},
    {"dbds", "开租时电表度数"}, {"sbds", "开租时水表度数"},
    {"bzsm", "单据备注"},       {"zj", "租价"},
};

}  // namespace

TenancyTab::TenancyTab(AppContext& ctx, const QString& fjbh, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_fjbh(fjbh)
{
    setObjectName(QStringLiteral("TabSheet5"));
    auto* grid = new QGridLayout(this);
    int i = 0;
    for (const TenancyField& f : kTenancyFields) {
        auto* e = makeLineEdit(this, (QByteArray("t5_") + f.column).constData());
        e->setReadOnly(true);
        m_fields.insert(QString::fromLatin1(f.column), e);
        // Two label and field pairs share a row: i = 3 goes to row 1, label in column 2 and field
        // in column 3.
        grid->addWidget(new QLabel(QString::fromUtf8(f.label), this), i / 2, (i % 2) * 2);
        grid->addWidget(e, i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    m_monthly = new QCheckBox(QStringLiteral("按月租"), this);
    m_monthly->setObjectName(QStringLiteral("cb1"));
    m_monthly->setEnabled(false);
    grid->addWidget(m_monthly, i / 2 + 1, 1);
    grid->setRowStretch(i / 2 + 2, 1);
}

void TenancyTab::set(const QString& column, const QString& text)
{
    // A column without a field is ignored.
    if (QLineEdit* e = m_fields.value(column))
        e->setText(text);
}

void TenancyTab::fill()
{
    const Record room = charging::roomRow(*m_ctx.db, m_fjbh);
    for (QLineEdit* e : std::as_const(m_fields))
        e->clear();
    set(QStringLiteral("fjbh"), m_fjbh);
    m_monthly->setChecked(false);
    // An unknown room leaves just its number showing, with no values from the previous fill.
    if (!room.isValid())
        return;
    for (const char* c :
         {"fjmc", "zmc", "dymc", "fkxm", "rs", "ksrq", "dqrq", "zqts", "htdqrq", "dbds", "sbds", "bzsm"})
        set(QString::fromLatin1(c), room.asString(QString::fromLatin1(c)));
    // The rental basis picks the price column: yzjg per month, nzjg per year, and rzjg for
    // anything else, including an empty basis. The box is ticked for the monthly basis alone.
    const QString basis = room.asString("czlx");
    if (basis == words::kPerMonth) {
        m_monthly->setChecked(true);
        set(QStringLiteral("zj"), room.asString("yzjg"));
    } else if (basis == words::kPerYear) {
        set(QStringLiteral("zj"), room.asString("nzjg"));
    } else {
        set(QStringLiteral("zj"), room.asString("rzjg"));
    }
}

}  // namespace lk

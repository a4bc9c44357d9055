/*
 * Offers two irreversible cleanups: emptying the business data, and clearing water and electricity
 * details by year. Each button asks for confirmation first and then hands the database to the
 * maintenance functions, with errors passing through the guarded wrapper. A full initialisation
 * closes the window afterwards, while clearing by year leaves it open for another run.
 */
#include "admin/ui/tformxtcsh.h"
#include "admin/maintenance.h"
#include "admin/ui/adminwidgets.h"
#include "base/errors.h"
#include "base/services.h"
#include "common/hooks.h"
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lk {

LK_REGISTER_WINDOW(TFormxtcsh);

TFormxtcsh::TFormxtcsh(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormxtcsh"));
    setWindowTitle(QStringLiteral("系统初始化"));

    auto* all = new QGroupBox(QStringLiteral("清除所有数据"), this);
    auto* allLayout = new QVBoxLayout(all);
    for (const char* t : {"注意：", "系统如果被初始化，则原有的", "数据将被清空，且不可恢复！"}) {
        auto* l = new QLabel(QString::fromUtf8(t), all);
        l->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
        allLayout->addWidget(l);
    }
    auto* init = admin::button(all, "spSkinButton1", QStringLiteral("初始化"));
    auto* back = admin::button(all, "spSkinButton2", QStringLiteral("返回"));
    auto* allButtons = new QHBoxLayout;
    allButtons->addWidget(init);
    allButtons->addWidget(back);
    allLayout->addLayout(allButtons);

    auto* years = new QGroupBox(QStringLiteral("清除指定年份以前的水电费数据"), this);
    auto* yearsLayout = new QHBoxLayout(years);
    m_year = new QComboBox(years);
    m_year->setObjectName(QStringLiteral("ComboBox1"));
    // Editable, so years outside the listed 2009 to 2021 can be typed. NoInsert keeps Enter from
    // adding the typed text to the list.
    m_year->setEditable(true);
    m_year->setInsertPolicy(QComboBox::NoInsert);
    for (int y = 2009; y <= 2021; ++y)
        m_year->addItem(QString::number(y));
    auto* clear = admin::button(years, "spSkinButton3", QStringLiteral("清除"));
    yearsLayout->addWidget(new QLabel(QStringLiteral("年份"), years));
    yearsLayout->addWidget(m_year, 1);
    yearsLayout->addWidget(clear);

    auto* top = new QVBoxLayout(this);
    top->addWidget(all);
    top->addWidget(years);
    top->addStretch();
    setMinimumSize(420, 300);

    connect(init, &QPushButton::clicked, this, [this] { guarded(m_ctx.prompter, [this] { initialise(); }); });
    connect(clear, &QPushButton::clicked, this, [this] { guarded(m_ctx.prompter, [this] { clearYears(); }); });
    connect(back, &QPushButton::clicked, this, [this] { admin::closeWindow(this); });

    // Has to follow the filling of the list, because the first item added to an empty combo box
    // becomes current and would replace the text. The default year need not be in the list.
    m_year->setEditText(QString::number(maintenance::defaultCleanupYear(m_ctx.clock->today())));
}

void TFormxtcsh::initialise()
{
    if (!m_ctx.prompter->ask(QStringLiteral("您确定要进行初始化吗，如果是则现有数据将全部清空，且不能恢复？")))
        return;
    {
        // Not cancellable: the tables are emptied in one transaction.
        const auto progress = startProgress(m_ctx, this, QStringLiteral("系统初始化"), QStringLiteral("正在清除数据…"),
                                            maintenance::initialisationSteps(*m_ctx.db), false);
        // The block ends right after this call, so the progress object is gone before the success
        // message. If the call throws, neither the message nor the closing is reached.
        maintenance::initialiseData(*m_ctx.db, progress.get());
    }
    m_ctx.prompter->message(QStringLiteral("数据清除成功！"));
    admin::closeWindow(this);
}

void TFormxtcsh::clearYears()
{
    if (!m_ctx.prompter->ask(QStringLiteral("您确定要清除吗？")))
        return;
    // Blank input is tested before parsing only to give it a message of its own; parseYear() then
    // yields no value for text it does not accept.
    if (m_year->currentText().trimmed().isEmpty()) {
        m_ctx.prompter->message(QStringLiteral("年份不能为空！"));
        return;
    }
    const auto year = maintenance::parseYear(m_year->currentText());
    if (!year) {
        m_ctx.prompter->message(QStringLiteral("年份应为四位数字！"));
        m_year->setFocus();
        return;
    }
    // Only earlier years are cleared: a later year would take this year's details.
    if (*year > m_ctx.clock->today().year()) {
        // The comparison is strict, so the current year passes: in 2024, entering 2024 goes on and
        // 2025 is refused.
        m_ctx.prompter->message(QStringLiteral("年份不能大于今年！"));
        m_year->setFocus();
        return;
    }
    // Reached only with a parsed year that is not in the future; each refusal above returns before
    // any data are touched.
    maintenance::clearMeterDetailsBefore(*m_ctx.db, *year);
    m_ctx.prompter->message(QStringLiteral("清除成功！"));
}

}  // namespace lk

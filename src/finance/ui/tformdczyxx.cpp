/*
 * Looks up stored summary phrases by their beginning and lets the user take or delete one.
 * pickSummary runs the lookup first and opens the dialog just when several phrases match, handing
 * its rows over so the first fill needs no second query. From then on m_lastText holds the text
 * behind the grid's rows, and search and delete both reload through rerun. The answer is read from
 * the grid's current row after exec has returned.
 */
#include "finance/ui/tformdczyxx.h"
#include "base/errors.h"
#include "common/ui/gridview.h"
#include "base/services.h"
#include "finance/debts.h"
#include "finance/ui/financewidgets.h"
#include "common/ui/widgethelpers.h"
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lk {

TFormdczyxx::TFormdczyxx(AppContext& ctx, QWidget* parent, const QString& startText,
                         std::shared_ptr<const ResultSet> rows)
    : QDialog(parent), m_ctx(ctx), m_lastText(startText)
{
    setObjectName(QStringLiteral("TFormdczyxx"));
    setWindowTitle(QStringLiteral("摘要信息查询"));
    resize(520, 440);

    auto* group = new QGroupBox(QStringLiteral("查询条件"), this);
    m_text = makeLineEdit(group, "Edit1");
    auto* find = makeButton(group, "spSkinButton1", QStringLiteral("查询"));
    auto* gl = new QHBoxLayout(group);
    gl->addWidget(new QLabel(QStringLiteral("摘要名称"), group));
    gl->addWidget(m_text, 1);
    gl->addWidget(makeHint(group, QStringLiteral("(支持模糊查询)"), "blue", false));
    gl->addWidget(find);

    m_grid = fin::grid(this, "DBGrid1");
    m_grid->setColumns({{"zymc", QStringLiteral("摘要名称")}});
    m_grid->setResult(rows);

    auto* pick = makeButton(this, "BitBtn1", QStringLiteral("选择"));
    auto* back = makeButton(this, "BitBtn2", QStringLiteral("返回"));
    auto* del = makeButton(this, "BitBtn3", QStringLiteral("删除"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {pick, del, back})
        buttons->addWidget(b);
    auto* top = new QVBoxLayout(this);
    top->addWidget(group);
    top->addWidget(m_grid, 1);
    top->addLayout(buttons);

    connectGuarded(find, &QPushButton::clicked, this, m_ctx.prompter, &TFormdczyxx::search);
    connectGuarded(del, &QPushButton::clicked, this, m_ctx.prompter, &TFormdczyxx::deletePhrase);
    connect(pick, &QPushButton::clicked, this, &TFormdczyxx::choose);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    // Activation on an empty grid is ignored here, while the pick button accepts even then.
    connect(m_grid, &DataGrid::rowActivated, this, [this] {
        if (m_grid->rowCount() > 0)
            choose();
    });
}

void TFormdczyxx::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    m_grid->setFocus();
}

void TFormdczyxx::rerun()
{
    m_grid->setResult(finance::phrasesStartingWith(*m_ctx.db, m_lastText));
}

void TFormdczyxx::search()
{
    // The box is read nowhere else, so text typed but not yet searched does not change the reload
    // after a delete.
    m_lastText = m_text->text();
    rerun();
}

void TFormdczyxx::deletePhrase()
{
    const Record r = m_grid->currentRecord();
    if (!r.isValid())
        return;
    // The finance:: prefix is needed: inside the class the plain name finds this method.
    finance::deletePhrase(*m_ctx.db, r.asInt("iid"));
    rerun();
}

void TFormdczyxx::choose()
{
    accept();
}

QString TFormdczyxx::chosenPhrase() const
{
    const Record r = m_grid->currentRecord();
    return r.isValid() ? r.asString("zymc") : QString();
}

std::optional<QString> TFormdczyxx::pickSummary(AppContext& ctx, QWidget* parent, const QString& text)
{
    const auto rows = finance::phrasesStartingWith(*ctx.db, text);
    if (!rows || rows->size() == 0)
        return std::nullopt;
    // No match gives nullopt, one match returns its zymc without a dialog, and three matches open
    // the picker with three rows.
    if (rows->size() == 1)
        return Record(rows, 0).asString("zymc");
    TFormdczyxx dlg(ctx, parent, text, rows);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    // Accepting an empty grid returns an empty string, which differs from the nullopt of a
    // cancelled dialog.
    return dlg.chosenPhrase();
}

}  // namespace lk

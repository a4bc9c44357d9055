/*
 * A settings window with independent sections: lookup values, charging switches, text message
 * options and reminder lead days. Each section has its own save action, and saving one leaves
 * unsaved input in the others alone. The constructor builds the widgets, connects them through
 * guarded handlers and then loads the current values. Handlers check the input, show a message and
 * set the focus where it helps, and leave table changes to the parameters functions. Port,
 * signature and the message switch are written straight to the settings object.
 */
#include "admin/ui/tformqtcs.h"
#include "common/ui/widgethelpers.h"
#include "admin/parameters.h"
#include "register/rooms.h"
#include "admin/ui/adminwidgets.h"
#include "db/resultrows.h"
#include "base/tglobal.h"
#include "base/errors.h"
#include "common/ui/gridview.h"
#include "common/hooks.h"
#include "common/ui/keyfilters.h"
#include "base/text.h"
#include "base/words.h"
#include "platform/smsmodem.h"
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace lk {

LK_REGISTER_WINDOW(TFormqtcs);

namespace {

QCheckBox* check(QWidget* parent, const char* name, const QString& caption)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QLabel* red(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: red"));
    l->setWordWrap(true);
    return l;
}

}  // namespace

TFormqtcs::TFormqtcs(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFormqtcs"));
    setWindowTitle(QStringLiteral("其它参数设置"));

    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("ComboBox1"));
    m_kind->setEditable(true);
    // An editable combo box completes typed text from its list by default. Without the completer,
    // a new kind that begins like an existing one stays exactly as typed.
    m_kind->setCompleter(nullptr);
    m_kind->setMaxVisibleItems(22);
    // Pressing Enter in the box would otherwise add the typed text to its list without anything
    // being saved.
    m_kind->setInsertPolicy(QComboBox::NoInsert);
    m_value = makeLineEdit(this, "Edit1");
    auto* addBtn = admin::button(this, "spSkinButton4", QStringLiteral("保存"));
    auto* delBtn = admin::button(this, "spSkinButton1", QStringLiteral("删除"));
    auto* back = admin::button(this, "spSkinButton2", QStringLiteral("返回"));
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setColumns({{"fzbz", QStringLiteral("参数标题"), 140}, {"fznr", QStringLiteral("参数内容"), 180}});

    m_feeByArea = check(this, "cb1", QStringLiteral("物业管理费按每平方面积收费"));
    m_printReadings = check(this, "cb2", QStringLiteral("账单打印时启用打印水电抄表数"));
    auto* switchesSave = admin::button(this, "spSkinButton3", QStringLiteral("保存"));

    m_smsOn = check(this, "cbb2", QStringLiteral("启用发短信功能"));
    m_port = makeLineEdit(this, "Edit43");
    // Only a starting value: the stored port replaces it once the settings are loaded at the end
    // of the constructor.
    m_port->setText(QStringLiteral("1"));
    auto* portSave = admin::button(this, "BitBtn41", QStringLiteral("保存"));
    m_signature = makeLineEdit(this, "Edit51");
    auto* signatureSave = admin::button(this, "BitBtn44", QStringLiteral("保存"));
    auto* testBtn = admin::button(this, "BitBtn1", QStringLiteral("测试发送"));
    // Baud rate and mobile number serve the test message only. They are neither loaded from nor
    // saved to the settings, so each new window starts with the default rate and no number.
    m_baud = makeLineEdit(this, "Edit4");
    m_baud->setText(QStringLiteral("115200"));
    m_mobile = makeLineEdit(this, "Edit5");

    m_leadDays = makeLineEdit(this, "Edit6");
    auto* leadSave = admin::button(this, "spSkinButton6", QStringLiteral("保存"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("pg1"));
    // The range must not be 0 to 0, which Qt shows as a running busy bar instead of an empty one.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);

    // Left: the lookup list editor.
    auto* lookupFields = new QGridLayout;
    lookupFields->addWidget(new QLabel(QStringLiteral("参数标题"), this), 0, 0);
    lookupFields->addWidget(m_kind, 0, 1);
    lookupFields->addWidget(new QLabel(QStringLiteral("参数内容"), this), 1, 0);
    lookupFields->addWidget(m_value, 1, 1);
    auto* lookupButtons = new QHBoxLayout;
    for (QPushButton* b : {addBtn, delBtn, back})
        lookupButtons->addWidget(b);
    lookupButtons->addStretch();
    auto* left = new QVBoxLayout;
    left->addLayout(lookupFields);
    left->addLayout(lookupButtons);
    left->addWidget(m_grid, 1);

    // Right: the groups.
    auto* fees = new QGroupBox(QStringLiteral("水电费单价设置"), this);
    auto* feesLayout = new QVBoxLayout(fees);
    feesLayout->addWidget(m_feeByArea);
    feesLayout->addWidget(m_printReadings);
    feesLayout->addWidget(red(fees, QStringLiteral("(这个钩钩上后，可以用针式打印机打印)")));
    feesLayout->addWidget(switchesSave, 0, Qt::AlignRight);

    auto* sms = new QGroupBox(QStringLiteral("发短信的参数设置"), this);
    auto* smsLayout = new QGridLayout(sms);
    smsLayout->addWidget(m_smsOn, 0, 0, 1, 3);
    smsLayout->addWidget(new QLabel(QStringLiteral("串口设置"), sms), 1, 0);
    smsLayout->addWidget(m_port, 1, 1);
    smsLayout->addWidget(portSave, 1, 2);
    smsLayout->addWidget(red(sms, QStringLiteral("注：0为红外接口，1,2,3,...为串口")), 2, 0, 1, 3);
    smsLayout->addWidget(new QLabel(QStringLiteral("短信广告："), sms), 3, 0);
    smsLayout->addWidget(m_signature, 3, 1);
    smsLayout->addWidget(signatureSave, 3, 2);
    smsLayout->addWidget(new QLabel(QStringLiteral("波特率"), sms), 4, 0);
    smsLayout->addWidget(m_baud, 4, 1);
    smsLayout->addWidget(new QLabel(QStringLiteral("手机号"), sms), 5, 0);
    smsLayout->addWidget(m_mobile, 5, 1);
    smsLayout->addWidget(testBtn, 5, 2);

    auto* lead = new QGroupBox(QStringLiteral("租金提醒提前天数设置(指在房屋出租情况里，房屋颜色变化)"), this);
    auto* leadLayout = new QGridLayout(lead);
    leadLayout->addWidget(new QLabel(QStringLiteral("提前天数"), lead), 0, 0);
    leadLayout->addWidget(m_leadDays, 0, 1);
    leadLayout->addWidget(leadSave, 0, 2);
    leadLayout->addWidget(m_progress, 1, 0, 1, 3);

    auto* right = new QVBoxLayout;
    right->addWidget(fees);
    right->addWidget(sms);
    right->addWidget(lead);
    right->addStretch();
    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(right, 1);
    setMinimumSize(860, 520);

    // The guarded connections pass the prompter along with each handler, since the database work
    // behind them can throw AppError.
    connectGuarded(addBtn, &QPushButton::clicked, this, m_ctx.prompter, &TFormqtcs::addLookup);
    connectGuarded(delBtn, &QPushButton::clicked, this, m_ctx.prompter, &TFormqtcs::deleteLookup);
    connect(back, &QPushButton::clicked, this, [this] { admin::closeWindow(this); });
    connectGuarded(switchesSave, &QPushButton::clicked, this, m_ctx.prompter, &TFormqtcs::saveSwitches);
    connectGuarded(portSave, &QPushButton::clicked, this, m_ctx.prompter, &TFormqtcs::savePort);
    connectGuarded(signatureSave, &QPushButton::clicked, this, m_ctx.prompter, &TFormqtcs::saveSignature);
    connectGuarded(testBtn, &QPushButton::clicked, this, m_ctx.prompter, &TFormqtcs::testSend);
    connectGuarded(leadSave, &QPushButton::clicked, this, m_ctx.prompter, &TFormqtcs::saveLeadDays);
    // The clicked signal comes only from the user. With toggled, setChecked() in the loading code
    // below would already store the settings. This box has no save button, so each click is
    // written at once.
    connect(m_smsOn, &QCheckBox::clicked, this, [this](bool on) {
        guarded(m_ctx.prompter, [&] {
            // Takes effect at the next start; the modem stays as it is now.
            m_ctx.settings->strfdxr = on ? words::kSmsOn : words::kSmsOff;
            m_ctx.settings->SaveSettings();
        });
    });

    // Loading comes last because it needs the finished widgets. The lookup list and the grid come
    // from the database, the other fields from the settings.
    guarded(m_ctx.prompter, [this] {
        m_kind->addItems(parameters::lookupKinds(*m_ctx.db));
        // Adding items to an empty combo box selects the first one. Clearing the selection makes
        // the clerk choose or type a kind, so a value does not land under the first kind by
        // accident.
        m_kind->setCurrentIndex(-1);
        reloadLookups(false);
        TGlobal& s = *m_ctx.settings;
        // Each switch is stored as a word, and the box is checked only on an exact match; any
        // other text shows as off.
        m_feeByArea->setChecked(s.strmj == words::kYes);
        m_printReadings->setChecked(s.strdysd == words::kPrintReadingsOn);
        m_smsOn->setChecked(s.strfdxr == words::kSmsOn);
        m_port->setText(s.icom);
        m_signature->setText(s.strdxgg);
        m_leadDays->setText(s.ss_zjts);
    });
}

// Fetches all rows again, so the grid shows the table as it is after a change. Callers pass true
// after adding and false after loading or deleting.
void TFormqtcs::reloadLookups(bool toLast)
{
    m_grid->setResult(parameters::lookupRows(*m_ctx.db));
    if (toLast)
        m_grid->setCurrentRow(m_grid->rowCount() - 1);
}

void TFormqtcs::addLookup()
{
    // An empty kind or value would only add a blank entry to the room dialogs' lists.
    if (m_kind->currentText().trimmed().isEmpty()) {
        m_ctx.prompter->message(QStringLiteral("参数标题不能为空！"));
        m_kind->setFocus();
        return;
    }
    if (m_value->text().trimmed().isEmpty()) {
        m_ctx.prompter->message(QStringLiteral("参数内容不能为空！"));
        m_value->setFocus();
        return;
    }
    // parameters::addLookup() makes the same check but throws. Asking first gives access to
    // r->kind, which tells whether the title or the content is at fault and so which field gets
    // the focus.
    if (const auto r = rooms::lookupRefusal(m_kind->currentText(), m_value->text())) {
        m_ctx.prompter->message(r->message);
        (r->kind ? static_cast<QWidget*>(m_kind) : m_value)->setFocus();
        return;
    }
    parameters::addLookup(*m_ctx.db, m_kind->currentText(), m_value->text());
    // The kind is left in place and only the value is cleared, so several values can be entered
    // under one kind in a row.
    reloadLookups(true);
    m_value->clear();
}

void TFormqtcs::deleteLookup()
{
    if (!m_ctx.prompter->ask(QStringLiteral("您确定要删除此条记录吗？")))
        return;
    // The row is taken after the question has been answered. With no current row the record is
    // invalid, and nothing is deleted.
    const Record r = m_grid->currentRecord();
    if (!r.isValid())
        return;
    parameters::deleteLookup(*m_ctx.db, r.asInt("iid"));
    reloadLookups(false);
    m_value->clear();
}

void TFormqtcs::saveSwitches()
{
    // This also sets the stored unit prices for water and electricity back to 0, even if neither
    // box was changed.
    parameters::saveFeeSwitches(*m_ctx.db, *m_ctx.settings, m_feeByArea->isChecked(), m_printReadings->isChecked());
    m_ctx.prompter->message(QStringLiteral("数据保存成功！"));
}

void TFormqtcs::savePort()
{
    if (m_port->text().isEmpty()) {
        m_ctx.prompter->message(QStringLiteral("串口不能为空！"));
        return;
    }
    // Zero is allowed because it selects the infrared port, as the note in the window says. The
    // first half of the test must stay in front, since the second reads the parsed value.
    if (!parseInteger(m_port->text()) || *parseInteger(m_port->text()) < 0) {
        m_ctx.prompter->message(QStringLiteral("串口应为0或正整数！"));
        m_port->setFocus();
        return;
    }
    // Stored as trimmed text. Saving does not open the port; only the test message does that from
    // this window.
    m_ctx.settings->icom = m_port->text().trimmed();
    m_ctx.settings->SaveSettings();
    m_ctx.prompter->message(QStringLiteral("设置成功！"));
}

void TFormqtcs::saveSignature()
{
    // Stored exactly as typed; an empty text is accepted and removes the signature.
    m_ctx.settings->strdxgg = m_signature->text();
    m_ctx.settings->SaveSettings();
    m_ctx.prompter->message(QStringLiteral("设置成功！"));
}

// Tries the port and baud rate as they stand in the fields, saved or not, so a setting can be
// tested before it is kept. Number, port and rate are all checked before the modem is addressed.
void TFormqtcs::testSend()
{
    const QString mobile = m_mobile->text().trimmed();
    if (mobile.isEmpty()) {
        m_ctx.prompter->message(QStringLiteral("手机号不能为空！"));
        return;
    }
    // An optional plus sign and 3 to 20 digits, nothing else: "+123" passes, while "+12" and "12
    // 345" do not. Being static, the pattern is built once, on first use.
    static const QRegularExpression number(QStringLiteral("^\\+?[0-9]{3,20}$"));
    if (!number.match(mobile).hasMatch()) {
        m_ctx.prompter->message(QStringLiteral("手机号只能是数字！"));
        m_mobile->setFocus();
        return;
    }
    const auto baud = parseInteger(m_baud->text());
    const auto port = parseInteger(m_port->text());
    // The order matters: each value is read only after the test that it was parsed. Port 0 is
    // valid, a baud rate of 0 is not.
    if (!baud || *baud <= 0 || !port || *port < 0) {
        m_ctx.prompter->error(QStringLiteral("串口和波特率应为整数！"));
        return;
    }
    // A missing modem object and a connection result of 0 lead to the same message. The null test
    // has to come first, as the call goes through that pointer.
    if (!m_ctx.sms || m_ctx.sms->Sms_Connection(int(*port), int(*baud), nullptr) == 0) {
        m_ctx.prompter->message(QStringLiteral("打开串口不对！"));
        return;
    }
    m_ctx.prompter->message(QStringLiteral("打开串口成功"));
    // Runs only after the success message for the port has been shown, so the clerk can tell a
    // port problem from a failed send. Only a result of 1 counts as sent.
    const int rc = m_ctx.sms->Sms_Send(mobile, QStringLiteral("测试发短信"));
    m_ctx.prompter->message(rc == 1 ? QStringLiteral("发送成功！") : QStringLiteral("发送失败"));
}

void TFormqtcs::saveLeadDays()
{
    const auto days = parseLeadDays(m_leadDays->text());
    if (!days) {
        m_ctx.prompter->message(parameters::kLeadDaysRule);
        m_leadDays->setFocus();
        return;
    }
    // Shows the number as it was understood before the work starts.
    m_leadDays->setText(QString::number(*days));
    m_progress->setValue(0);
    // The callback runs inside the loop over the let rooms, before the transaction commits. A full
    // bar therefore does not yet mean that the data is stored. With no let rooms it is not called
    // at all.
    parameters::saveLeadDays(*m_ctx.db, *m_ctx.settings, *days, [this](int done, int total) {
        // The range has to be set before the value, because QProgressBar ignores a value outside
        // its range: with the initial 0 to 1, the second room would already have no effect.
        m_progress->setRange(0, qMax(total, 1));
        m_progress->setValue(done);
        // The loop keeps the window's thread busy and does not return to the event loop, so the
        // bar has to be painted at once to be seen moving.
        m_progress->repaint();
    });
    m_ctx.prompter->message(QStringLiteral("保存成功！"));
    // Empties the bar only after the message is closed, so it stays full while the clerk reads it.
    m_progress->setValue(0);
}

}  // namespace lk

// The charge window offscreen: opening, the item panels and live amounts,
// saving, the tick column, select all, deleting, the other tabs and the hook.
#include "charging/ui/tformfjsf.h"
#include "charging/tst_chargefixture.h"
#include "common/ui/gridview.h"
#include "base/words.h"
#include "support/filesystem.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTabWidget>
#include <QtTest>

using namespace lk;
using namespace lk::charging;
using namespace lk::test;

namespace {

// Drives the charge window offscreen and checks its widgets, the rows of zf_fjsfmxlsb and the
// prompter's log of messages and questions. Window shows a TFormfjsf for the fixture's room and
// finds fields by object name, so those names are part of what the tests rely on. Input enters
// through the widgets or the window's own methods; typed values recompute the fields that depend
// on them, and saves and ticks go straight to the table. Answers to questions have to be queued in
// the prompter before the step that asks. Window keeps a reference to its fixture, so the fixture
// must be declared first and outlive it.
struct Window {
    ChargeFixture& f;
    TFormfjsf w;
    explicit Window(ChargeFixture& fx) : f(fx), w(fx.env.ctx, fx.ho)
    {
        w.show();
        // Keyboard focus needs an active window. Tests that check hasFocus also wait until the
        // activation has taken effect.
        QApplication::setActiveWindow(&w);
    }
    QLineEdit* e(const char* name) { return w.findChild<QLineEdit*>(name); }
    QComboBox* item() { return w.findChild<QComboBox*>("ComboBox1"); }
    // Setting the index from code does not send activated, which Qt keeps for choices made by the
    // user. It is emitted by hand so that the window reacts as it would to a real choice.
    void choose(const QString& name)
    {
        QComboBox* c = item();
        c->setCurrentIndex(c->findText(name));
        emit c->activated(c->currentIndex());
    }
    // isHidden looks at the panel's own state, so the answer does not change when a parent or the
    // tab page is not visible.
    bool plainShown() { return !w.findChild<QWidget*>("pqt")->isHidden(); }
    bool meterShown() { return !w.findChild<QWidget*>("psdf")->isHidden(); }
    QString sfxz(qint64 iid) { return f.str(QString("select sfxz from zf_fjsfmxlsb where iid=%1").arg(iid)); }
};

}  // namespace

class TestChargeWindow : public QObject {
    Q_OBJECT
private slots:
    void hookOpensTheWindow();
    void opening();
    void fullDiskKeepsTheWindowShut();
    void propertyFee_data();
    void propertyFee();
    void plainItemKeepsTypedValues();
    void meterLineEntry();
    void meterItemNeedsAYear();
    void meterGoingBackwardsAsksFirst();
    void meterQuestionSaysWhatIsBelow_data();
    void meterQuestionSaysWhatIsBelow();
    void saveRefusalFocusesField();
    void lineTextsFollowTheFieldRules_data();
    void lineTextsFollowTheFieldRules();
    void tickColumnWritesAtOnce();
    void sortedListTicksTheShownLine();
    void titleClickKeepsTheScroll();
    void fitsTheScreen();
    void selectAllAndTabReturn();
    void deleteAsks();
    void otherTabs();
    void noticeButton();
};

// Goes through the hook that other windows would call, not through the constructor, and checks
// that the room and tenant arrive in the window.
void TestChargeWindow::hookOpensTheWindow()
{
    ChargeFixture f;
    QVERIFY(f.env.ctx.hooks.chargeWindow);
    bool seen = false;
    // Must be set up before the hook is called: the hook returns only when its dialog has closed,
    // so the checks have to run while it is open.
    onModal([&](QDialog* d) {
        auto* w = qobject_cast<TFormfjsf*>(d);
        seen = w != nullptr;
        if (w) {
            QCOMPARE(w->windowTitle(), QString("出租收费管理"));
            QCOMPARE(w->findChild<QLineEdit*>("editfjbh")->text(), QString("A101"));
            QCOMPARE(w->findChild<QLineEdit*>("editfkiid")->text(), QString::number(f.tenantId));
            QCOMPARE(w->findChild<QLineEdit*>("Edit18")->text(), QString("东区"));
            w->findChild<QPushButton*>("spSkinButton2")->click();  // "返回"
        } else {
            // Some other dialog is closed too, so the test ends with seen still false instead of
            // waiting for input.
            d->reject();
        }
    });
    f.env.ctx.hooks.chargeWindow(f.env.ctx, nullptr, f.ho);
    QVERIFY(seen);
}

// Covers what the window shows before the user does anything, first for a room with lines and then
// for one without.
void TestChargeWindow::opening()
{
    ChargeFixture f;
    // The ticks are set before the window exists, as if left over from an earlier showing.
    const qint64 a = f.addLine("网络费", 50, {{"sfxz", 1}});
    const qint64 b = f.addLine("水费", 20.5, {{"sfxz", 1}});
    const qint64 paid = f.addLine("电费", 30, {{"sfxz", 1}, {"sfsf", "是"}});
    Window win(f);
    // Ticks of earlier showings are cleared in the table; paid lines keep theirs.
    QCOMPARE(win.sfxz(a), QString("0"));
    QCOMPARE(win.sfxz(b), QString("0"));
    QCOMPARE(win.sfxz(paid), QString("1"));
    // Two of the three lines, because the settled one is not listed.
    QCOMPARE(win.w.lineGrid()->rowCount(), 2);
    // The other tests click on column 1 to tick a line, so its place is pinned here.
    QCOMPARE(win.w.lineGrid()->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("选择"));
    // 50 + 20.5; the settled 30 is not part of it.
    QCOMPARE(win.w.totalText(), QString("70.5"));
    // Nothing has been chosen yet, but the first item is already filled in: 500 * 1 = 500.
    QCOMPARE(win.item()->currentText(), QString("押金"));
    QCOMPARE(win.e("Edit1")->text(), QString("500"));
    QCOMPARE(win.e("Edit2")->text(), QString("1"));
    QCOMPARE(win.e("Edit3")->text(), QString("500"));
    QVERIFY(win.plainShown());
    QVERIFY(!win.meterShown());
    QVERIFY(win.e("ets")->isHidden());
    // Year and month of the fixture's day, 2024-05-20, for both panels. The month is shown with
    // two digits.
    QCOMPARE(win.e("editnf")->text(), QString("2024"));
    QCOMPARE(win.e("edityf")->text(), QString("05"));
    QCOMPARE(win.e("editnf2")->text(), QString("2024"));
    QCOMPARE(win.e("edityf2")->text(), QString("05"));
    QCOMPARE(win.w.findChild<QGroupBox*>("spSkinGroupBox2")->title(), QString("收费明细表(双击可删除一条记录)"));

    // A room without lines shows "0"; delete, select all and settle do nothing.
    ChargeFixture empty;
    Window ew(empty);
    QCOMPARE(ew.w.totalText(), QString("0"));
    ew.w.deleteCurrentLine();
    ew.w.findChild<QCheckBox*>("cbxz")->setChecked(true);
    ew.w.settle();
    // None of the three steps may even ask a question or show a message when there is no line to
    // work on.
    QVERIFY(empty.env.prompter.log.isEmpty());
}

// On a full disk the opening cannot untick the room's lines: the window says
// so and never shows (an empty list and total would read as nothing owed),
// writes nothing, and an exec() of it still returns. With room again it
// opens as usual.
void TestChargeWindow::fullDiskKeepsTheWindowShut()
{
    ChargeFixture f;
    // The line has to be ticked, since clearing this tick is the write that the full disk will
    // refuse.
    const qint64 a = f.addLine("网络费", 50, {{"sfxz", 1}});
    // The same folder is used twice below: the error message must name it, and the filler file is
    // removed from it.
    const QString dat = QFileInfo(f.env.db.path()).absolutePath();
    const auto disk = databaseOnSmallDisk(f.env.db, "test-key");
    if (!disk)
        QSKIP("no tmpfs mount here");
    // Declared after the disk, so it runs before the disk goes away and the database is closed
    // while its files are still there.
    const auto closeFirst = qScopeGuard([&] { f.env.db.close(); });
    // Counts the times any charge window is shown, including the one the hook creates itself.
    // Looking at isVisible afterwards would miss a window that appeared and closed again. It
    // returns false so that the events still reach their targets.
    struct ShowCount : QObject {
        int shown = 0;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Show && qobject_cast<TFormfjsf*>(o))
                ++shown;
            return false;
        }
    } shows;
    qApp->installEventFilter(&shows);
    disk->fill("filler");
    {
        StderrCapture err;  // the failed statement, for the log
        QVERIFY(!f.env.ctx.hooks.chargeWindow(f.env.ctx, nullptr, f.ho));
        TFormfjsf w(f.env.ctx, f.ho);
        // No handler for a modal dialog is set up here, so exec() has to return by itself; if it
        // waited for the user, the test would hang.
        QCOMPARE(w.exec(), int(QDialog::Rejected));
        QVERIFY(!w.isVisible());
    }
    QCOMPARE(shows.shown, 0);
    // One error from the hook and one from the window built directly.
    QCOMPARE(f.env.prompter.log.size(), 2);
    for (const QString& said : std::as_const(f.env.prompter.log))
        QVERIFY2(said.startsWith(QString("error:“出租收费管理”没有打开：磁盘已满。请在数据文件夹“%1”").arg(dat))
                     && !said.contains("刚才的操作"),
                 qPrintable(said));
    // The tick is still there, so the failed opening changed nothing.
    QCOMPARE(f.str(QString("select sfxz from zf_fjsfmxlsb where iid=%1").arg(a)), QString("1"));

    // Frees the space again. The rest of the test makes sense only if the file is really gone.
    QVERIFY(QFile::remove(dat + "/filler"));
    f.env.prompter.clear();
    QString total;
    // The total is read inside the handler because the window no longer exists once the hook has
    // returned.
    onModal([&](QDialog* d) {
        total = static_cast<TFormfjsf*>(d)->totalText();
        d->findChild<QPushButton*>("spSkinButton2")->click();  // "返回"
    });
    QVERIFY(f.env.ctx.hooks.chargeWindow(f.env.ctx, nullptr, f.ho));
    // The counter runs through the whole test, so 1 means that the two failed openings added
    // nothing.
    QCOMPARE(shows.shown, 1);
    QCOMPARE(total, QString("50"));
    QCOMPARE(f.str(QString("select sfxz from zf_fjsfmxlsb where iid=%1").arg(a)), QString("0"));
    QVERIFY(f.env.prompter.log.isEmpty());
}

// The last two columns are for one and for three months: 2 * 50.5 = 101 and 303 by area, 8 * 1 = 8
// and 24 by price.
void TestChargeWindow::propertyFee_data()
{
    QTest::addColumn<QString>("strmj");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("amountFor3Months");
    QTest::newRow("by area") << "是"
                             << "2"
                             << "50.5"
                             << "101"
                             << "303";
    QTest::newRow("by price") << "否"
                              << "8"
                              << "1"
                              << "8"
                              << "24";
}

void TestChargeWindow::propertyFee()
{
    QFETCH(QString, strmj);
    QFETCH(QString, price);
    QFETCH(QString, quantity);
    QFETCH(QString, amount);
    QFETCH(QString, amountFor3Months);
    ChargeFixture f;
    // Set before the item is chosen, because choosing it fills in price and quantity by this
    // setting.
    f.env.settings->strmj = strmj;
    Window win(f);
    win.choose(words::kPropertyFee);
    QVERIFY(!win.e("ets")->isHidden());
    QCOMPARE(win.e("ets")->text(), QString("1"));
    QCOMPARE(win.e("Edit1")->text(), price);
    QCOMPARE(win.e("Edit2")->text(), quantity);
    QCOMPARE(win.e("Edit3")->text(), amount);
    // Changing the text is enough to recompute the amount; no button is involved.
    win.e("ets")->setText("3");
    QCOMPARE(win.e("Edit3")->text(), amountFor3Months);
    // Months that are not a number count as one.
    win.e("ets")->setText("x");
    // The field itself is corrected to 1, not just the calculation, so what is shown and what is
    // charged stay the same.
    QCOMPARE(win.e("ets")->text(), QString("1"));
    QCOMPARE(win.e("Edit3")->text(), amount);
    win.e("ets")->setText("3");
    win.w.saveLine();
    // Joining with || turns the stored number into text with a decimal, so 303 reads "303.0",
    // followed by the 3 months.
    QCOMPARE(f.str("select ssje||'/'||its from zf_fjsfmxlsb"), amountFor3Months + ".0/3");
    // After a save the amounts are emptied; item, months and year stay.
    QCOMPARE(win.e("Edit1")->text(), QString());
    QCOMPARE(win.e("Edit3")->text(), QString());
    QCOMPARE(win.e("ets")->text(), QString("3"));
    QCOMPARE(win.item()->currentText(), words::kPropertyFee);
    QCOMPARE(win.w.totalText(), amountFor3Months);
    QCOMPARE(win.w.lineGrid()->rowCount(), 1);
}

// Choosing another plain item must not refill or recompute anything the user has typed.
void TestChargeWindow::plainItemKeepsTypedValues()
{
    ChargeFixture f;
    Window win(f);
    win.e("Edit1")->setText("12");
    win.e("Edit2")->setText("3");
    QCOMPARE(win.e("Edit3")->text(), QString("36"));
    win.e("Edit3")->setText("35");  // typed over
    win.choose("网络费");
    QCOMPARE(win.e("Edit1")->text(), QString("12"));
    QCOMPARE(win.e("Edit2")->text(), QString("3"));
    // Still the 35 typed by hand. Recomputing on the change of item would have brought back 12 * 3
    // = 36.
    QCOMPARE(win.e("Edit3")->text(), QString("35"));
    QVERIFY(win.e("ets")->isHidden());
    // A half-typed number leaves the amount alone, without a message.
    win.e("Edit1")->setText("-");
    QCOMPARE(win.e("Edit3")->text(), QString("35"));
    QVERIFY(f.env.prompter.log.isEmpty());
    // A valid price computes the amount again, 12 * 3 = 36, and replaces the 35. Emptying the
    // quantity on the next line then leaves the 36 alone.
    win.e("Edit1")->setText("12");
    win.e("Edit2")->clear();
    win.e("editnf2")->clear();
    win.e("edityf2")->clear();
    win.w.saveLine();
    // The empty quantity is saved as 1 and the empty year and month as 0. The amount stays 36 and
    // is not worked out again from the new quantity.
    QCOMPARE(f.str("select sl||'/'||nf||'/'||yf||'/'||ssje from zf_fjsfmxlsb"), QString("1.0/0/0/36.0"));
    // The defaults used for the save are put back into the fields, so the user sees what was
    // stored.
    QCOMPARE(win.e("editnf2")->text(), QString("0"));
    QCOMPARE(win.e("edityf2")->text(), QString("0"));
}

void TestChargeWindow::meterLineEntry()
{
    ChargeFixture f;
    // Only water gets a paid history, so electricity has to fall back on the rent-out reading and
    // water must not.
    f.addPaid("水费", 2024, 0, 230, 3.2);
    Window win(f);
    win.choose("电费");
    QVERIFY(win.meterShown());
    QVERIFY(!win.plainShown());
    QCOMPARE(win.e("Edit4")->text(), QString("1000"));  // the reading at rent-out
    QCOMPARE(win.e("Edit7")->text(), QString());        // price kept (empty)
    win.e("Edit5")->setText("1120.5");
    // 1120.5 - 1000 = 120.5, and with the price entered next 120.5 * 0.8 = 96.4.
    QCOMPARE(win.e("Edit6")->text(), QString("120.5"));
    win.e("Edit7")->setText("0.8");
    QCOMPARE(win.e("Edit8")->text(), QString("96.4"));
    win.e("Edit10")->setText("M-5");
    win.w.saveLine();
    // A usage above zero is saved without any question.
    QVERIFY(f.env.prompter.log.isEmpty());
    QCOMPARE(f.str("select scdbsl||'/'||bcdbsl||'/'||sl||'/'||ssje||'/'||sgdh||'/'||sflx from zf_fjsfmxlsb"),
             QString("1000.0/1120.5/120.5/96.4/M-5/电费"));
    // Readings, usage, price and amount are emptied after a save, while the slip number in Edit10
    // stays for the next line.
    for (const char* n : {"Edit4", "Edit5", "Edit6", "Edit7", "Edit8"})
        QCOMPARE(win.e(n)->text(), QString());
    QCOMPARE(win.e("Edit10")->text(), QString("M-5"));

    // Water takes its previous reading and price from the paid history.
    win.choose("水费");
    QCOMPARE(win.e("Edit4")->text(), QString("230"));
    QCOMPARE(win.e("Edit7")->text(), QString("3.2"));
    // "上月度数" does the same look-up again, and wants a year and month.
    win.e("Edit4")->clear();
    win.e("edityf")->clear();
    win.w.lastReading();
    QCOMPARE(f.env.prompter.last(), QString("message:月份不能为空！"));
    // The refused look-up must not have filled in a reading.
    QCOMPARE(win.e("Edit4")->text(), QString());
    win.e("edityf")->setText("05");
    win.w.lastReading();
    QCOMPARE(win.e("Edit4")->text(), QString("230"));
}

void TestChargeWindow::meterItemNeedsAYear()
{
    ChargeFixture f;
    Window win(f);
    // Choosing a meter item looks up the previous reading by year, so the year has to be gone
    // before the choice.
    win.e("editnf")->clear();
    win.choose("电费");  // through the handler's guard, as a user would
    // The panel has changed already when the look-up fails, so the user can type the year there.
    QVERIFY(win.meterShown());
    QCOMPARE(f.env.prompter.log.size(), 1);
    // Logged as an error and not as a plain message, and the reading below stays empty.
    QVERIFY(f.env.prompter.log.first().startsWith("error:"));
    QCOMPARE(win.e("Edit4")->text(), QString());
}

// A meter that runs backwards is allowed after a question, while a negative reading is refused
// outright. The order of those two checks matters.
void TestChargeWindow::meterGoingBackwardsAsksFirst()
{
    ChargeFixture f;
    Window win(f);
    win.choose("电费");
    QCOMPARE(win.e("Edit4")->text(), QString("1000"));
    auto* save = win.w.findChild<QPushButton*>("spSkinButton13");
    const QString question = "ask:本次读数小于上次读数，用量为负数，确定要保存吗？";
    // Usage and amount are not typed; they follow from the reading and the price.
    auto type = [&](const QString& current) {
        win.e("Edit5")->setText(current);
        win.e("Edit7")->setText("0.8");
    };

    // No keeps what was typed and writes nothing.
    type("990");
    QCOMPARE(win.e("Edit6")->text(), QString("-10"));
    // Answers are used up by the questions in order, so each click that asks needs its own.
    f.env.prompter.answers = {false};
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(f.env.prompter.log, QStringList{question});
    QCOMPARE(f.env.count("zf_fjsfmxlsb"), 0);
    QCOMPARE(win.e("Edit5")->text(), QString("990"));

    // A negative reading is refused before anything is asked.
    f.env.prompter.log.clear();
    // -5 is also below 1000, so the question would apply as well. No answer is queued, and the log
    // must show the refusal alone.
    type("-5");
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(f.env.prompter.log, QStringList{"message:本月度数不能是负数！"});
    QCOMPARE(f.env.count("zf_fjsfmxlsb"), 0);

    // Yes saves the meter that went backwards.
    f.env.prompter.log.clear();
    type("990");
    f.env.prompter.answers = {true};
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(f.env.prompter.log, QStringList{question});
    // 990 - 1000 = -10, and -10 * 0.8 = -8. Both are stored with their sign.
    QCOMPARE(f.str("select scdbsl||'/'||bcdbsl||'/'||sl||'/'||ssje from zf_fjsfmxlsb"),
             QString("1000.0/990.0/-10.0/-8.0"));
}

// The question before a reading below the previous one or a usage below
// zero says which of the two it is; Yes saves the line as typed.
void TestChargeWindow::meterQuestionSaysWhatIsBelow_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("usage");  // "": as computed
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("saved");
    // Three wordings for two conditions, the reading below the previous one and the usage below
    // zero: both together or either one alone.
    const QString both = "本次读数小于上次读数，用量为负数，确定要保存吗？";
    const QString lower = "本次读数小于上次读数，确定要保存吗？";
    const QString negative = "用量为负数，确定要保存吗？";
    const auto row =
        [](const char* name, const char* current, const char* usage, const QString& question, const char* saved) {
        QTest::newRow(name) << QString(current) << QString(usage) << question << QString(saved);
    };
    // the previous reading is 1000
    row("forwards", "1010", "", "", "10");
    // The usage is computed as 990 - 1000 = -10, so both conditions hold.
    row("backwards", "990", "", both, "-10");
    // A replaced meter starts again near zero: 4 is below 1000, but the usage typed by hand is 25,
    // so only the reading is mentioned.
    row("new meter, usage typed", "4", "25", lower, "25");
    // The reading went forwards and would give 10. The typed -80 replaces that and is the only
    // thing to ask about.
    row("forwards, usage typed below zero", "1010", "-80", negative, "-80");
    // An equal reading does not count as lower, so only the usage is named.
    row("unchanged, usage typed below zero", "1000", "-1", negative, "-1");
}

void TestChargeWindow::meterQuestionSaysWhatIsBelow()
{
    QFETCH(QString, current);
    QFETCH(QString, usage);
    QFETCH(QString, question);
    ChargeFixture f;
    Window win(f);
    win.choose("电费");
    QCOMPARE(win.e("Edit4")->text(), QString("1000"));
    // Types key by key over the selected text, as a user would, so the old content is replaced and
    // not added to.
    const auto type = [&](const char* field, const QString& text) {
        QLineEdit* e = win.e(field);
        e->selectAll();
        QTest::keyClicks(e, text);
    };
    // The reading has to come before the usage, because each change of it computes the usage again
    // and would overwrite a typed one.
    type("Edit5", current);
    if (!usage.isEmpty())
        type("Edit6", usage);
    type("Edit7", "0.8");
    auto* save = win.w.findChild<QPushButton*>("spSkinButton13");
    // A case without a question expects an empty log after the save.
    const QStringList asked = question.isEmpty() ? QStringList() : QStringList{"ask:" + question};
    // Answers No first and checks that nothing was written. The same click is then repeated below
    // with Yes, which also shows that No left the typed values in place.
    if (!question.isEmpty()) {
        f.env.prompter.answers = {false};
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(f.env.prompter.log, asked);
        QCOMPARE(f.env.count("zf_fjsfmxlsb"), 0);
        f.env.prompter.log.clear();
        f.env.prompter.answers = {true};
    }
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(f.env.prompter.log, asked);
    // QTEST fetches the "saved" column by itself, which is why it has no QFETCH above.
    QTEST(f.env.scalar("select sl from zf_fjsfmxlsb"), "saved");
}

void TestChargeWindow::saveRefusalFocusesField()
{
    ChargeFixture f;
    Window win(f);
    // Without an active window hasFocus would be false for every field.
    QVERIFY(QTest::qWaitForWindowActive(&win.w));
    win.e("Edit1")->clear();
    // Puts the focus somewhere else first, so that finding it in Edit1 proves the refusal moved
    // it.
    win.e("Edit9")->setFocus();
    win.w.saveLine();
    QCOMPARE(f.env.prompter.log, QStringList{"message:单价不能为空！"});
    QVERIFY(win.e("Edit1")->hasFocus());
    QCOMPARE(f.env.count("zf_fjsfmxlsb"), 0);

    // A second pending deposit is refused.
    win.e("Edit1")->setText("500");
    win.w.saveLine();
    // The successful save emptied price and amount. Both are entered again so that the refusal
    // comes from the deposit rule and not from an empty field.
    win.e("Edit1")->setText("500");
    win.e("Edit3")->setText("500");
    win.w.saveLine();
    QCOMPARE(f.env.prompter.last(), QString("message:已经存在押金记录了，不能再保存！"));
    QCOMPARE(f.env.count("zf_fjsfmxlsb"), 1);
}

// The slip numbers and notes of both panels: refused with the field's name,
// focused, nothing written.
void TestChargeWindow::lineTextsFollowTheFieldRules_data()
{
    QTest::addColumn<bool>("meter");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("plain slip number, line break") << false << "Edit9" << "A\n1" << "手工单号不能含有换行或控制字符！";
    QTest::newRow("plain slip number, 1000") << false << "Edit9" << QString(1000, u'9') << "手工单号不能超过50个字符！";
    // The length is given because the text would otherwise end at the NUL and arrive as "a".
    QTest::newRow("plain note, NUL") << false << "Edit27" << QString::fromUtf16(u"a\u0000b", 3)
                                     << "备注不能含有换行或控制字符！";
    QTest::newRow("plain note, 1000") << false << "Edit27" << QString(1000, u'注') << "备注不能超过255个字符！";
    QTest::newRow("meter slip number, tab") << true << "Edit10" << "M\t5" << "手工单号不能含有换行或控制字符！";
    // U+2028 separates lines without being a control character, so a test for control characters
    // alone would let it through.
    QTest::newRow("meter note, line separator") << true << "Edit32" << QStringLiteral("抄\u2028表")
                                                << "备注不能含有换行或控制字符！";
}

void TestChargeWindow::lineTextsFollowTheFieldRules()
{
    QFETCH(bool, meter);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    ChargeFixture f;
    Window win(f);
    QVERIFY(QTest::qWaitForWindowActive(&win.w));
    // Fills in the rest of the panel correctly, so that the text under test is the only thing to
    // refuse. For the meter this is 1010 - 1000 = 10 at 0.8.
    if (meter) {
        win.choose("电费");
        win.e("Edit5")->setText("1010");
        win.e("Edit7")->setText("0.8");
    } else {
        win.choose("网络费");
        win.e("Edit1")->setText("12");
        win.e("Edit3")->setText("12");
    }
    win.e(field.toLatin1())->setText(typed);
    QTest::mouseClick(win.w.findChild<QPushButton*>("spSkinButton13"), Qt::LeftButton);
    // The whole log is compared, so a second message or a question would fail as well.
    QCOMPARE(f.env.prompter.log, QStringList{"message:" + message});
    QVERIFY(win.e(field.toLatin1())->hasFocus());
    QCOMPARE(f.env.count("zf_fjsfmxlsb"), 0);
}

void TestChargeWindow::tickColumnWritesAtOnce()
{
    ChargeFixture f;
    const qint64 a = f.addLine("网络费", 50);
    const qint64 b = f.addLine("水费", 20);
    Window win(f);
    DataGrid* g = win.w.lineGrid();
    // The cell rectangles used for the clicks need a window that is laid out and exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&win.w));
    const QRect cell = g->visualRect(g->model()->index(1, 1));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
    // Only the line under the mouse may change, so the first one is checked too.
    QCOMPARE(win.sfxz(a), QString("0"));
    QCOMPARE(win.sfxz(b), QString("1"));
    // The click also makes the row current, and the Space key below works on the current row.
    QCOMPARE(g->currentRow(), 1);
    // The list shows the new tick as well as the table; the two must not drift apart.
    QCOMPARE(g->model()->record(1).asString("sfxz"), QString("1"));
    // Space on the current row toggles it back.
    QTest::keyClick(g, Qt::Key_Space);
    QCOMPARE(win.sfxz(b), QString("0"));
    // A click elsewhere in the row does not tick.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(0, 7)).center());
    // Column 7 is an ordinary column, so clicking it may select the row but not tick it.
    QCOMPARE(win.sfxz(a), QString("0"));
    QVERIFY(f.env.prompter.log.isEmpty());
}

void TestChargeWindow::sortedListTicksTheShownLine()
{
    ChargeFixture f;
    // The larger amount is entered first, so sorting upwards by amount swaps the two rows.
    const qint64 big = f.addLine("网络费", 500);
    const qint64 small = f.addLine("水费", 20);
    Window win(f);
    DataGrid* g = win.w.lineGrid();
    QVERIFY(QTest::qWaitForWindowExposed(&win.w));
    QHeaderView* h = g->horizontalHeader();
    const int amount = 10;  // "金额"
    // Guards the fixed column number: if the columns move, the test stops here and does not sort
    // by the wrong one.
    QCOMPARE(g->model()->headerData(amount, Qt::Horizontal, Qt::DisplayRole).toString(), QString("金额"));
    // Clicks the middle of the title, away from the edges where a drag would change the column
    // width.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(amount) + h->sectionSize(amount) / 2, h->height() / 2));
    QCOMPARE(g->model()->record(0).asInt("iid"), small);
    // Row 0 now shows the line that was entered second. A tick written by the original position
    // would land on the other line.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(0, 1)).center());
    QCOMPARE(win.sfxz(small), QString("1"));
    QCOMPARE(win.sfxz(big), QString("0"));
    // The reload keeps the order and the row.
    QCOMPARE(g->model()->record(0).asInt("iid"), small);
    QCOMPARE(g->currentRow(), 0);
    QCOMPARE(g->model()->index(0, 1).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

// A title clicked far to the right sorts without scrolling the grid back to
// its first column; the current line is followed down to its new row.
void TestChargeWindow::titleClickKeepsTheScroll()
{
    ChargeFixture f;
    qint64 first = 0;
    for (int i = 0; i < 40; ++i) {
        // Slip numbers run against the order of entry: the first line gets S40 and the last S01.
        // The padding to two digits makes text order equal to number order.
        const qint64 iid = f.addLine("网络费", 100 + i, {{"sgdh", QString("S%1").arg(40 - i, 2, 10, QChar('0'))},
                                                         {"bzsm", "按合同第三条约定收取本月网络费及其他费用"}});
        if (i == 0)
            first = iid;
    }
    Window win(f);
    // Narrow enough that the columns do not fit, which the check on the scroll bar's maximum
    // confirms.
    win.w.resize(1010, 700);
    DataGrid* g = win.w.lineGrid();
    QVERIFY(QTest::qWaitForWindowExposed(&win.w));
    QCOMPARE(g->currentRecord().asInt("iid"), first);
    QScrollBar* across = g->horizontalScrollBar();
    QVERIFY(across->maximum() > 0);
    across->setValue(across->maximum());
    QHeaderView* h = g->horizontalHeader();
    int slip = -1;
    for (int c = 0; c < g->model()->columnCount(); ++c)
        if (g->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == "手工单号")
            slip = c;
    // The title must be in view after the scroll, or the click below would miss it.
    QVERIFY(h->sectionViewportPosition(slip) >= 0);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(slip) + h->sectionSize(slip) / 2, h->height() / 2));
    QCOMPARE(g->model()->record(0).asString("sgdh"), QString("S01"));
    QCOMPARE(across->value(), across->maximum());
    QVERIFY(h->sectionViewportPosition(slip) >= 0);
    QCOMPARE(g->currentRecord().asInt("iid"), first);
    // The line entered first holds S40, the highest slip number, so it is last of the 40 rows
    // after sorting.
    QCOMPARE(g->currentRow(), 39);
    // Following the line includes scrolling down to it, not just marking it as current.
    QVERIFY(g->viewport()->rect().contains(g->visualRect(g->model()->index(39, slip))));
    // A wheel notch moves the current line and keeps the columns in view too.
    const QPointF at(g->viewport()->width() / 2.0, g->viewport()->height() / 2.0);
    // An angle of 120 is one notch of a usual wheel, here turned up, so the current row goes from
    // 39 to 38.
    QWheelEvent up(at, g->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(g->viewport(), &up);
    QCOMPARE(g->currentRow(), 38);
    QCOMPARE(across->value(), across->maximum());
}

void TestChargeWindow::fitsTheScreen()
{
    ChargeFixture f;
    Window win(f);
    // Takes the larger of the fixed minimum and the one the layout asks for, in each direction, as
    // either can keep the window from shrinking.
    const QSize least = win.w.minimumSize().expandedTo(win.w.minimumSizeHint());
    QVERIFY2(least.width() <= 1000 && least.height() <= 700,
             qPrintable(QString("%1x%2").arg(least.width()).arg(least.height())));
    win.w.resize(1010, 700);
    QVERIFY(QTest::qWaitForWindowExposed(&win.w));
    // Every button of the line tab lies inside the window.
    for (const char* n : {"spSkinButton1", "spSkinButton3", "spSkinButton9", "spSkinButton10", "spSkinButton13"}) {
        auto* b = win.w.findChild<QPushButton*>(n);
        // The button's position is relative to its own parent, so it is converted to window
        // coordinates before the comparison.
        const QRect r(b->mapTo(&win.w, QPoint(0, 0)), b->size());
        QVERIFY2(win.w.rect().contains(r), n);
    }
}

void TestChargeWindow::selectAllAndTabReturn()
{
    ChargeFixture f;
    f.addLine("网络费", 50);
    f.addLine("水费", 20);
    f.addLine("电费", 20, {{"fjbh", "B202"}});
    Window win(f);
    auto* all = win.w.findChild<QCheckBox*>("cbxz");
    all->setChecked(true);
    // Two and not three, since the line of B202 is outside this window's room.
    QCOMPARE(f.env.count("zf_fjsfmxlsb", "sfxz=1"), 2);
    QCOMPARE(win.w.lineGrid()->model()->record(0).asString("sfxz"), QString("1"));
    all->setChecked(false);
    QCOMPARE(f.env.count("zf_fjsfmxlsb", "sfxz=1"), 0);
    // Ticks everything once more, so that coming back to the tab has something to clear.
    all->setChecked(true);
    // Coming back to the first tab clears the ticks and the box.
    auto* pages = win.w.findChild<QTabWidget*>("pg1");
    pages->setCurrentIndex(1);
    pages->setCurrentIndex(0);
    QVERIFY(!all->isChecked());
    QCOMPARE(f.env.count("zf_fjsfmxlsb", "sfxz=1"), 0);
}

void TestChargeWindow::deleteAsks()
{
    ChargeFixture f;
    f.addLine("网络费", 50);
    Window win(f);
    // Queued for the two calls below: No for the first and Yes for the second.
    f.env.prompter.answers = {false, true};
    win.w.deleteCurrentLine();
    QCOMPARE(f.env.prompter.log, QStringList{"ask:您确定要删除收费名称为：网络费记录吗？"});
    // The refusal must leave the line in the table.
    QCOMPARE(f.env.count("zf_fjsfmxlsb"), 1);
    win.w.deleteCurrentLine();
    QCOMPARE(f.env.count("zf_fjsfmxlsb"), 0);
    QCOMPARE(win.w.lineGrid()->rowCount(), 0);
    // The total is empty after the last line is deleted, while a room opened without lines shows
    // "0".
    QCOMPARE(win.w.totalText(), QString());
}

// The second tab lists pending meter lines of one kind at a time, and TabSheet5 shows the tenancy.
void TestChargeWindow::otherTabs()
{
    ChargeFixture f;
    f.addLine("电费", 80, {{"sflx", "电费"}, {"scdbsl", 1000.0}, {"bcdbsl", 1100.0}});
    f.addLine("水费", 30, {{"sflx", "水费"}, {"scsbsl", 200.0}, {"bcsbsl", 210.0}});
    f.addLine("电费", 90, {{"sflx", "电费"}, {"sfsf", "是"}});
    Window win(f);
    auto* pages = win.w.findChild<QTabWidget*>("pg1");
    pages->setCurrentIndex(1);
    DataGrid* m = win.w.meterGrid();
    // The water line and the settled electricity line are both left out.
    QCOMPARE(m->rowCount(), 1);
    QCOMPARE(m->model()->record(0).asString("bcdbsl"), QString("1100"));
    // The reading columns depend on the kind: power fields here, and the water fields after rb2 is
    // clicked.
    QCOMPARE(m->model()->fieldAt(8), QString("scdbsl"));
    win.w.findChild<QRadioButton*>("rb2")->click();
    QCOMPARE(m->rowCount(), 1);
    QCOMPARE(m->model()->record(0).asString("fymc"), QString("水费"));
    QCOMPARE(m->model()->fieldAt(9), QString("bcsbsl"));

    pages->setCurrentWidget(win.w.findChild<QWidget*>("TabSheet5"));
    // The fields on this page are named "t5_" plus the column name, so the helper needs only the
    // column.
    auto t5 = [&](const char* c) { return win.w.findChild<QLineEdit*>(QString("t5_") + c)->text(); };
    QCOMPARE(t5("fjbh"), QString("A101"));
    QCOMPARE(t5("fkxm"), QString("张三"));
    QCOMPARE(t5("ksrq"), QString("2024-05-01"));
    // The reading at rent-out, the same 1000 that a first electricity line starts from.
    QCOMPARE(t5("dbds"), QString("1000"));
    QCOMPARE(t5("zj"), QString("1200"));
    QVERIFY(win.w.findChild<QCheckBox*>("cb1")->isChecked());
}

void TestChargeWindow::noticeButton()
{
    ChargeFixture f;
    f.installTemplates();
    f.addLine("网络费", 50);
    Window win(f);
    win.w.findChild<QPushButton*>("spSkinButton10")->click();
    // Without a tick the button shows this message, and nothing is printed.
    QCOMPARE(f.env.prompter.log, QStringList{"message:请至少钩选一条记录！"});
    // The same button works once a line is ticked, so the tick is what made the difference.
    win.w.toggleTick(0);
    win.w.findChild<QPushButton*>("spSkinButton10")->click();
    // The environment's printer records the calls it gets, so the test can check for a preview of
    // the notice without printing.
    QCOMPARE(f.env.printer->calls, QStringList{"preview:交费通知单"});
    // A notice only informs the tenant: no row is written to zf_fjsfmxlsb2, and the line stays in
    // the pending list.
    QCOMPARE(f.env.count("zf_fjsfmxlsb2"), 0);
    QCOMPARE(win.w.lineGrid()->rowCount(), 1);
}

// Creates a full QApplication, which the widgets in these tests need.
QTEST_MAIN(TestChargeWindow)
#include "tst_chargewindow.moc"

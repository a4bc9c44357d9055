// The template designer driven offscreen: mouse moves and resizes, the
// property panel, the field list, page setup, preview, save and close.
#include "charging/ui/templatedesigner.h"
#include "charging/ui/templatedesigneritems.h"
#include "charging/tst_reportdata.h"
#include "common/ui/realservices.h"
#include "support/fakes.h"
#include "support/modal.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QInputMethodEvent>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace lk;
using namespace lk::test;

namespace {

// Gives the position of the first item with exactly this name, or -1. The tests subscript items
// with the result and hand it to the designer, so a name passed here has to exist in that band of
// the shipped template, and the designer has to keep the file's item order.
int indexOf(const ReportTemplate& t, ReportBandType band, const QString& name)
{
    const auto& items = t.band(band).items;
    for (int i = 0; i < items.size(); ++i)
        if (items[i].name == name)
            return i;
    return -1;
}

struct Fixture {
    QTemporaryDir dir;
    FakePrompter prompter;
    std::unique_ptr<PdfPrintService> printer;
    AppContext ctx;
    QString path;
    ReportTemplate original;

    Fixture()
    {
        printer = std::make_unique<PdfPrintService>(dir.filePath("prints"));
        ctx.prompter = &prompter;
        ctx.printer = printer.get();
        // QFile::copy does not create folders, so the target folder has to exist before the copy.
        QDir().mkpath(dir.filePath("report"));
        path = dir.filePath("report/sdg.rmf");
        QFile::copy(shippedTemplate(kReceiptTemplateFile), path);
        // QFile::copy carries the source's permissions over. Without this, a read-only source tree
        // would give a read-only template and the save tests would fail.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        // Loaded from the copy before any designer touches it; this is the baseline for "nothing
        // else changed" and "file untouched" checks.
        original = ReportTemplate::load(path);
    }
};

// Mouse drag on the canvas from one scene point to another (millimetres).
void drag(QGraphicsView* view, const QPointF& fromMm, const QPointF& toMm)
{
    // A graphics view receives mouse input on its viewport, and mapFromScene returns viewport
    // coordinates, so both must refer to the same widget.
    QWidget* vp = view->viewport();
    // Both ends are mapped before the press and rounded to whole pixels. The start has to be
    // scrolled into view beforehand, or the press misses the item.
    const QPoint from = view->mapFromScene(fromMm);
    const QPoint to = view->mapFromScene(toMm);
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, from);
    const QPoint mid = (from + to) / 2;
    for (const QPoint& p : {mid, to}) {
        // A move has no button that caused it, hence NoButton; the held left button goes in the
        // next argument and marks the move as part of a drag. sendEvent delivers at once, so both
        // moves are handled before the release.
        QMouseEvent move(QEvent::MouseMove, p, vp->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
    }
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, to);
}

}  // namespace

// Qt Test runs each private slot as a separate test. Every one builds its own Fixture, so they
// share no state and can run alone or in another order.
class TestReportDesigner : public QObject {
    Q_OBJECT
private slots:
    void openAndSaveKeepsLayout();
    void dragMovesItem();
    void handleResizesItem();
    void panelChangesOnlyWhatIsEdited();
    void fieldListAddsFieldsAndDeleteRemoves();
    void bandsAndPageSetup();
    void previewGoesThroughPrintService();
    void missingFileStartsEmptyInvalidFileRefused();
    void closeAsksToSave();
    void escapeNeverLosesEdits();
    void cancelReturnsToTheWork();
};

// Load, save and load again must give an equal template, so a property lost in reading or writing
// shows up here even though nothing was edited.
void TestReportDesigner::openAndSaveKeepsLayout()
{
    Fixture f;
    TemplateDesigner d(f.ctx, f.path, {});
    QVERIFY(d.loadError().isEmpty());
    QVERIFY(!d.isModified());
    QCOMPARE(d.currentTemplate(), f.original);
    // Saving has to succeed on an unmodified template too; the empty prompt log below shows that
    // it does so silently.
    QVERIFY(d.save());
    QCOMPARE(ReportTemplate::load(f.path), f.original);
    QVERIFY(f.prompter.log.isEmpty());
}

void TestReportDesigner::dragMovesItem()
{
    Fixture f;
    TemplateDesigner d(f.ctx, f.path, {});
    d.show();
    // The canvas needs its real size on screen before scene points can be turned into pixels for
    // the mouse.
    QVERIFY(QTest::qWaitForWindowExposed(&d));

    const int idx = indexOf(f.original, ReportBandType::Header, "title");
    auto* title = d.elementAt(ReportBandType::Header, idx);
    QVERIFY(title);
    const ReportItem before = f.original.band(ReportBandType::Header).items[idx];
    d.canvas()->ensureVisible(title);
    // The middle of the item is grabbed to stay clear of the resize handle, which would change the
    // size instead of the position.
    const QPointF grab = title->mapToScene(QPointF(before.width / 2, before.height / 2));
    drag(d.canvas(), grab, grab + QPointF(10, 4));
    QVERIFY(d.isModified());
    QVERIFY(d.windowTitle().endsWith("*"));

    QTest::mouseClick(child<QPushButton>(&d, "btnSave"), Qt::LeftButton);
    QVERIFY(!d.isModified());
    // The whole template is compared with only x and y changed, so a drag that disturbs another
    // item or property fails as well.
    ReportTemplate expected = f.original;
    expected.band(ReportBandType::Header).items[idx].x = before.x + 10;
    expected.band(ReportBandType::Header).items[idx].y = before.y + 4;
    QCOMPARE(ReportTemplate::load(f.path), expected);

    // An item is never dragged out past the band's left edge.
    drag(d.canvas(), grab + QPointF(10, 4), grab + QPointF(-200, 4));
    // The title's middle is now at grab + (10, 4), so the second drag starts there and pulls 210
    // mm to the left. Unclamped, x would be before.x + 10 - 210, well below zero; it has to stop
    // at exactly 0.
    QCOMPARE(d.currentTemplate().band(ReportBandType::Header).items[idx].x, 0.0);
}

void TestReportDesigner::handleResizesItem()
{
    Fixture f;
    TemplateDesigner d(f.ctx, f.path, {});
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    const int idx = indexOf(f.original, ReportBandType::Footer, "remark");
    d.selectItem(ReportBandType::Footer, idx);
    auto* e = d.elementAt(ReportBandType::Footer, idx);
    d.canvas()->ensureVisible(e);
    // handlePos() is in the item's own coordinates, while drag() expects scene millimetres.
    const QPointF corner = e->mapToScene(e->handlePos());
    drag(d.canvas(), corner, corner + QPointF(-20, 3));

    const ReportItem before = f.original.band(ReportBandType::Footer).items[idx];
    const ReportItem after = d.currentTemplate().band(ReportBandType::Footer).items[idx];
    QCOMPARE(after.width, before.width - 20);
    QCOMPARE(after.height, before.height + 3);
    // The top left corner has to stay put. Had the drag been taken as a move, x and y would have
    // shifted by (-20, 3) and the size would have stayed.
    QCOMPARE(QPointF(after.x, after.y), QPointF(before.x, before.y));
}

void TestReportDesigner::panelChangesOnlyWhatIsEdited()
{
    Fixture f;
    TemplateDesigner d(f.ctx, f.path, {});
    d.show();
    const int idx = indexOf(f.original, ReportBandType::Detail, "line_meter_e");
    d.selectItem(ReportBandType::Detail, idx);
    QCOMPARE(child<QLineEdit>(&d, "propText")->text(), "[tb_mxb.scdbsl]-[tb_mxb.Bcdbsl]");

    // The item sits at x 43.2: a two-decimal spin box shows it exactly, but
    // the font size (8.5) and everything else must come through untouched.
    child<QCheckBox>(&d, "propBold")->setChecked(true);
    auto* text = child<QLineEdit>(&d, "propText");
    text->setFocus();
    text->selectAll();
    QInputMethodEvent typed;  // how typed Chinese arrives
    // QTest::keyClicks passes characters through Latin-1 and cannot type 电, so the text arrives as
    // an input method commit. It replaces the old content because everything was selected first.
    typed.setCommitString("电:[tb_mxb.Bcdbsl]");
    QApplication::sendEvent(text, &typed);
    child<QDoubleSpinBox>(&d, "propY")->setValue(0.5);

    ReportItem expected = f.original.band(ReportBandType::Detail).items[idx];
    expected.font.bold = true;
    expected.text = "电:[tb_mxb.Bcdbsl]";
    expected.y = 0.5;
    // Comparing the whole item, not just the three edited properties, catches a panel that writes
    // its other, possibly rounded, values back.
    QCOMPARE(d.currentTemplate().band(ReportBandType::Detail).items[idx], expected);
    QVERIFY(d.isModified());

    // Choosing a field turns a text into that field.
    auto* field = child<QComboBox>(&d, "propField");
    field->setCurrentIndex(field->findData("tb_mxb.sl"));
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the test emits it itself.
    emit field->activated(field->currentIndex());
    const ReportItem asField = d.currentTemplate().band(ReportBandType::Detail).items[idx];
    QCOMPARE(asField.field, "tb_mxb.sl");
    // An item shows either its text or a field: choosing the field clears the text and locks the
    // text box.
    QVERIFY(asField.text.isEmpty());
    QVERIFY(!text->isEnabled());
}

void TestReportDesigner::fieldListAddsFieldsAndDeleteRemoves()
{
    Fixture f;
    TemplateDesigner d(f.ctx, f.path, {});
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    auto* tree = child<QTreeWidget>(&d, "fieldList");
    // The recursive flag is needed to reach entries nested below the top level. Exactly one hit
    // also rules out a field listed twice.
    const auto hits = tree->findItems("tb_mxb.sl", Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(hits.size(), 1);
    // visualItemRect is relative to the viewport, so the item is scrolled into view before its
    // position is taken.
    tree->scrollToItem(hits[0]);
    const QPoint at = tree->visualItemRect(hits[0]).center();
    // An item view accepts a double click only on the entry it last saw pressed, so a single click
    // has to come first.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);

    // A line field goes to the detail band, a header field to the header.
    const int detailCount = f.original.band(ReportBandType::Detail).items.size();
    ReportTemplate t = d.currentTemplate();
    QCOMPARE(t.band(ReportBandType::Detail).items.size(), detailCount + 1);
    QCOMPARE(t.band(ReportBandType::Detail).items.last().field, "tb_mxb.sl");
    // With the selection cleared, the band has to follow from the field's table: tb_khb goes to
    // the header.
    d.clearSelection();
    d.addField("tb_khb.gsdz");
    QCOMPARE(d.currentTemplate().band(ReportBandType::Header).items.last().field, "tb_khb.gsdz");

    // Text, line and frame go to the band of the selection.
    d.selectBand(ReportBandType::Footer);
    QTest::mouseClick(child<QPushButton>(&d, "btnAddFrame"), Qt::LeftButton);
    QCOMPARE(d.currentTemplate().band(ReportBandType::Footer).items.last().type, ReportItemType::Frame);
    QTest::mouseClick(child<QPushButton>(&d, "btnAddLine"), Qt::LeftButton);
    QCOMPARE(d.currentTemplate().band(ReportBandType::Footer).items.last().type, ReportItemType::Line);
    QTest::mouseClick(child<QPushButton>(&d, "btnAddText"), Qt::LeftButton);
    QCOMPARE(d.currentTemplate().band(ReportBandType::Footer).items.last().text, "文本");

    // Delete on the canvas removes the selection.
    const int footerCount = d.currentTemplate().band(ReportBandType::Footer).items.size();
    d.canvas()->setFocus();
    QTest::keyClick(d.canvas(), Qt::Key_Delete);
    // Three items were just added to this band, yet the count drops by one, so only a single item
    // was selected.
    QCOMPARE(d.currentTemplate().band(ReportBandType::Footer).items.size(), footerCount - 1);

    QVERIFY(d.save());
    QCOMPARE(ReportTemplate::load(f.path), d.currentTemplate());
}

void TestReportDesigner::bandsAndPageSetup()
{
    Fixture f;
    TemplateDesigner d(f.ctx, f.path, {});
    d.show();
    d.selectBand(ReportBandType::Detail);
    // The property panel edits whatever is selected, so the band has to be selected before its
    // boxes are set.
    child<QDoubleSpinBox>(&d, "propBandHeight")->setValue(8);
    child<QSpinBox>(&d, "propFillRows")->setValue(5);
    d.selectBand(ReportBandType::Footer);
    child<QCheckBox>(&d, "propAtBottom")->setChecked(true);

    ReportPageSetup page;
    page.paper = "A4";
    page.orientation = QPageLayout::Portrait;
    page.margins = QMarginsF(15, 12, 15, 12);
    d.setPageSetup(page);

    QVERIFY(d.save());
    const ReportTemplate saved = ReportTemplate::load(f.path);
    QCOMPARE(saved.band(ReportBandType::Detail).height, 8.0);
    QCOMPARE(saved.band(ReportBandType::Detail).fillRows, 5);
    QVERIFY(saved.band(ReportBandType::Footer).atPageBottom);
    // Width and height follow from paper and orientation: A4 portrait is 210 x 297 mm, and
    // landscape would swap them.
    QCOMPARE(saved.page.pageWidth(), 210.0);
    QCOMPARE(saved.page.pageHeight(), 297.0);
    QCOMPARE(saved.page.margins, QMarginsF(15, 12, 15, 12));
    QCOMPARE(saved, d.currentTemplate());

    // The page setup dialog hands back what it shows.
    ReportPageSetupDialog dlg(saved.page);
    // The dialog is never shown; its widgets have to be filled by the constructor for pageSetup()
    // to read the same values back.
    QCOMPARE(dlg.pageSetup().pageWidth(), 210.0);
    QCOMPARE(dlg.pageSetup().margins, saved.page.margins);
}

void TestReportDesigner::previewGoesThroughPrintService()
{
    Fixture f;
    TemplateDesigner d(f.ctx, f.path, receiptData(7));
    QTest::mouseClick(child<QPushButton>(&d, "btnPreview"), Qt::LeftButton);
    QCOMPARE(f.printer->calls, QStringList{"preview:预览 - sdg.rmf"});
    const QString text = pdfText(f.printer->files.last());
    QVERIFY(text.contains("A101"));
    QVERIFY(text.contains("7") && text.contains("40.00"));
    // One form feed per page, and one page per key.
    QCOMPARE(text.count('\f'), 2);

    // Nothing printed yet: one empty page shows the layout.
    TemplateDesigner empty(f.ctx, f.path, {});
    empty.preview();
    // Both designers share the fixture's printer, so the count goes from 1 to 2.
    QCOMPARE(f.printer->calls.size(), 2);

    // A layout that cannot be printed is refused before the preview.
    d.selectBand(ReportBandType::Detail);
    child<QDoubleSpinBox>(&d, "propBandHeight")->setValue(120);
    d.preview();
    // Still 2: the refusal has to come before the print service is called.
    QCOMPARE(f.printer->calls.size(), 2);
    QVERIFY(f.prompter.last().startsWith("error:报表模板格式错误"));
    // save() refuses the same layout, and the file keeps its earlier content instead of being
    // overwritten with one that cannot be printed.
    QVERIFY(!d.save());
    QCOMPARE(ReportTemplate::load(f.path), f.original);
}

void TestReportDesigner::missingFileStartsEmptyInvalidFileRefused()
{
    Fixture f;
    const QString fresh = f.dir.filePath("report/sdgtz.rmf");
    {
        TemplateDesigner d(f.ctx, fresh, {});
        QVERIFY(d.loadError().isEmpty());
        // A new template needs a detail band with some height, or there would be no room for the
        // first field.
        QVERIFY(d.currentTemplate().band(ReportBandType::Detail).height > 0);
        d.addField("tb_mxb.Fymc");
        QVERIFY(d.save());
        QCOMPARE(ReportTemplate::load(fresh).band(ReportBandType::Detail).items.size(), 1);
    }

    QFile bad(f.path);
    QVERIFY(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The space after \x01 matters: a hex escape takes in every hex digit that follows it.
    const QByteArray junk("RMF\x01 not ours");
    bad.write(junk);
    bad.close();
    // For a readable template this call would open the designer and wait for the user; here it has
    // to report the error and return.
    TemplateDesigner::edit(f.ctx, nullptr, f.path, {});  // returns at once: refused
    QCOMPARE(f.prompter.log.size(), 1);
    QVERIFY(f.prompter.last().startsWith("error:报表模板格式错误"));
    QFile again(f.path);
    QVERIFY(again.open(QIODevice::ReadOnly));
    // The unreadable file must be left byte for byte as it was, not replaced by an empty template.
    QCOMPARE(again.readAll(), junk);
}

void TestReportDesigner::closeAsksToSave()
{
    Fixture f;
    {
        TemplateDesigner d(f.ctx, f.path, {});
        d.show();
        d.addText();
        // The queued answer "no" closes the designer and drops the added text, so the file still
        // equals the original for the next block.
        f.prompter.answers = {false};
        QTest::mouseClick(child<QPushButton>(&d, "btnClose"), Qt::LeftButton);
        QVERIFY(!d.isVisible());
        QCOMPARE(f.prompter.log, QStringList{"askSave:报表模板已修改，是否保存？"});
        QCOMPARE(ReportTemplate::load(f.path), f.original);
    }
    {
        TemplateDesigner d(f.ctx, f.path, {});
        d.show();
        d.addText();
        f.prompter.answers = {true};
        // reject() is called directly here and has to ask just as the close button does.
        d.reject();
        QVERIFY(!d.isVisible());
        QCOMPARE(ReportTemplate::load(f.path), d.currentTemplate());
    }
    {
        // Saving fails (the folder is a file): the error shows and the
        // designer stays open with the changes.
        QFile blocker(f.dir.filePath("blocked"));
        // A plain file named "blocked" means nothing can be created below that path. Unlike
        // removed write permission, this also stops a privileged user.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        TemplateDesigner d(f.ctx, f.dir.filePath("blocked/sdg.rmf"), {});
        d.show();
        d.addText();
        // Drops the questions logged by the blocks above, so that entry 0 is the new question and
        // entry 1 the save error.
        f.prompter.clear();
        f.prompter.answers = {true};
        d.reject();
        QVERIFY(d.isVisible());
        QVERIFY(d.isModified());
        QCOMPARE(f.prompter.log.size(), 2);
        QVERIFY(f.prompter.log[1].startsWith("error:无法保存报表模板"));
        // Answering "no" is the way out when saving keeps failing.
        f.prompter.answers = {false};
        d.reject();
        QVERIFY(!d.isVisible());
    }
}

// Escape is how clerks leave a dialog: it asks like "关闭", also about a
// value still being typed in the property panel.
void TestReportDesigner::escapeNeverLosesEdits()
{
    Fixture f;
    const int idx = indexOf(f.original, ReportBandType::Footer, "remark");
    {
        TemplateDesigner d(f.ctx, f.path, {});
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QTest::keyClick(d.canvas(), Qt::Key_Escape);
        QVERIFY(!d.isVisible());  // nothing changed: nothing to ask
        QVERIFY(f.prompter.log.isEmpty());
    }
    {
        TemplateDesigner d(f.ctx, f.path, {});
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        d.selectItem(ReportBandType::Footer, idx);
        auto* x = child<QDoubleSpinBox>(&d, "propX");
        x->setFocus();
        x->selectAll();
        // No Enter and no change of focus follows, so 55 is still being typed when Escape arrives.
        QTest::keyClicks(x, "55");
        f.prompter.answers = {true};
        // Sent to the spin box, where a user's key press would go, so it tests that Escape reaches
        // the designer from inside the panel.
        QTest::keyClick(x, Qt::Key_Escape);
        QCOMPARE(f.prompter.log, QStringList{"askSave:报表模板已修改，是否保存？"});
        QVERIFY(!d.isVisible());
        QCOMPARE(ReportTemplate::load(f.path).band(ReportBandType::Footer).items[idx].x, 55.0);
    }
    {
        // Escape after a drag on the canvas, answered "no": the file stays.
        const ReportTemplate saved = ReportTemplate::load(f.path);
        TemplateDesigner d(f.ctx, f.path, {});
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        d.selectItem(ReportBandType::Footer, idx);
        d.canvas()->setFocus();
        // The change is made with the arrow key, which moves the selected item, so no mouse is
        // involved.
        QTest::keyClick(d.canvas(), Qt::Key_Right);
        f.prompter.clear();
        f.prompter.answers = {false};
        QTest::keyClick(d.canvas(), Qt::Key_Escape);
        QCOMPARE(f.prompter.log, QStringList{"askSave:报表模板已修改，是否保存？"});
        QVERIFY(!d.isVisible());
        QCOMPARE(ReportTemplate::load(f.path), saved);
    }
}

// The question on leaving offers 保存, 不保存 and 取消; 取消 and Escape on the
// question go back to the designer with the work kept.
void TestReportDesigner::cancelReturnsToTheWork()
{
    Fixture f;
    MessageBoxPrompter real;
    // The real message box is used so that its title, buttons and Escape handling are tested,
    // which a fake prompter would skip.
    f.ctx.prompter = &real;
    TemplateDesigner d(f.ctx, f.path, {});
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.addText();
    const ReportTemplate edited = d.currentTemplate();

    // Escape on the designer, then Escape on its question.
    QStringList buttons;
    QString title;
    // Has to be set up before the key press: the question is modal, so keyClick does not return
    // until this handler has closed the box. Capturing locals by reference works because it runs
    // during that call.
    onModal([&](QDialog* box) {
        title = box->windowTitle();
        for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
            buttons << b->text();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QTest::keyClick(d.canvas(), Qt::Key_Escape);
    QCOMPARE(title, QStringLiteral("询问"));
    // Button order differs between platforms, so the texts are sorted before they are compared.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"不保存", "保存", "取消"}));
    QVERIFY(d.isVisible());
    QVERIFY(d.isModified());
    // The edit has to survive in the designer while the file still holds the original.
    QCOMPARE(d.currentTemplate(), edited);
    QCOMPARE(ReportTemplate::load(f.path), f.original);

    // "关闭", then "取消" on the question: still there.
    f.ctx.prompter = &f.prompter;
    // Cancel does not fit the yes/no answers used elsewhere, so this three-way queue is filled
    // instead.
    f.prompter.saveAnswers = {Prompter::SaveAnswer::Cancel};
    QTest::mouseClick(child<QPushButton>(&d, "btnClose"), Qt::LeftButton);
    QCOMPARE(f.prompter.log, QStringList{"askSave:报表模板已修改，是否保存？"});
    QVERIFY(d.isVisible());
    QCOMPARE(d.currentTemplate(), edited);

    // Escape again, "保存" on the question: the work is written and the designer closes.
    f.ctx.prompter = &real;
    // The button is found by its text, so this depends on the wording checked above.
    onModal([](QDialog* box) {
        for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
            if (b->text() == QStringLiteral("保存"))
                QTest::mouseClick(b, Qt::LeftButton);
    });
    QTest::keyClick(d.canvas(), Qt::Key_Escape);
    QVERIFY(!d.isVisible());
    QCOMPARE(ReportTemplate::load(f.path), edited);
}

// QTEST_MAIN supplies the application object and runs the slots. The moc include below is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestReportDesigner)
#include "tst_reportdesigner.moc"

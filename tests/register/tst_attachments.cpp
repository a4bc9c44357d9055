/*
 * Checks that files stored as rows of dd_ckwjb come back unchanged when they are extracted, saved,
 * opened or deleted, and that the names written to disk stay inside the target folder. Each test
 * builds its own Fixture, whose contract and room are the ones the window files new rows under.
 * Window tests replace runChooser with a lambda that fills in the chooser, queue dialog results
 * and answers in the fakes, and then click buttons by object name. The order matters: what a click
 * consumes has to be queued before it. Tests of odd stored names plant their rows through stored()
 * instead.
 */
#include "base/paths.h"
#include "common/ui/gridview.h"
#include "register/attachments.h"
#include "register/ui/tformhtfjgl.h"
#include "support/fakes.h"
#include "support/modal.h"
#include <QDir>
#include "db/query.h"
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace lk;
using lk::test::child;

namespace {

// Holds NUL, CR, LF and the bytes above 0x7F, so a text-mode write, a cut at the first NUL or a
// character set conversion anywhere on the way shows up as a difference.
QByteArray allBytes()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}

// The QFile closes as it leaves scope, so the bytes are on disk before the caller uses the path.
// Returning the path lets the call stand inside a declaration.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// A file that can't be opened yields a marker instead of an empty array, so a comparison tells a
// missing file from an empty one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct Fixture {
    test::TestEnv env;
    Fixture()
    {
        env.db.currentContractNo = "HT24050100100001";
        env.db.currentRoomNo = "101";
        env.db.currentRoomName = QStringLiteral("一号房");
    }
    // Files the row under the current contract, so a window opened on the same Fixture lists it.
    // The returned iid is what the extract functions take, and it also appears in some of the
    // expected file names.
    qint64 stored(const QString& wjmc, const QString& kzm, const QByteArray& bytes = "x")
    {
        const qint64 iid = test::insertRow(
            env.db, "dd_ckwjb",
            {{"htbhz", env.db.currentContractNo}, {"wjmc", wjmc}, {"kzm", kzm}, {"wj", bytes}, {"fjbh", "101"}});
        // The names as an older version may have stored them, past the
        // query layer's cleaning.
        auto literal = [](QString s) { return "'" + s.replace("'", "''") + "'"; };
        // The two-string arg() fills %1 and %2 in one pass, so a "%2" inside wjmc isn't taken for
        // the second slot; iid then goes into %3.
        env.db.execRaw(QString("update dd_ckwjb set wjmc = %1, kzm = %2 where iid = %3")
                           .arg(literal(wjmc), literal(kzm))
                           .arg(iid));
        return iid;
    }
};

}  // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for its
// namesake, which then runs once per row.
class TstAttachments : public QObject {
    Q_OBJECT

private slots:
    void roundTripOfEveryByteValue()
    {
        Fixture f;
        const QString src = writeFile(f.env.path("合同 扫描.pdf"), allBytes());
        QCOMPARE(attachments::proposedName(src), QString("合同 扫描"));
        QCOMPARE(attachments::extensionOf(src), QString(".pdf"));
        const qint64 iid = attachments::add(f.env.db, {"HT1", "101", "R", "合同 扫描", "说明", src},
                                            attachments::readSource(src), f.env.clock.day);
        const QString out = attachments::extractTo(f.env.db, iid, programPath("filepath"));
        QCOMPARE(out, programPath("filepath/合同 扫描.pdf"));
        QCOMPARE(readFile(out), allBytes());
        // Group and others get nothing (0x0077: their read, write and run bits).
        QCOMPARE(int(QFile::permissions(out) & 0x0077), 0);
        // The chosen name "copy" has no extension, so the stored ".pdf" is appended. The file is
        // therefore not at the path passed in, and a caller has to go on with the returned one.
        // The comparison with the extension ignores case, as "b.PDF" below shows.
        const QString saved = attachments::saveAs(f.env.db, iid, f.env.path("copy"));
        QCOMPARE(saved, f.env.path("copy.pdf"));
        QCOMPARE(readFile(saved), allBytes());
        // A chosen name that already ends with the extension gets no second one.
        QCOMPARE(attachments::saveAs(f.env.db, iid, f.env.path("b.PDF")), f.env.path("b.PDF"));
    }

    void storedNamesStayInsideTheFolder_data()
    {
        QTest::addColumn<QString>("wjmc");
        QTest::addColumn<QString>("kzm");
        // The expected file name. A %1 in it stands for the attachment's iid, which is known only
        // after the row has been inserted.
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "合同"
                               << ".pdf"
                               << "合同.pdf";
        QTest::newRow("parent folders") << "../../evil"
                                        << ".sh"
                                        << "evil.sh";
        QTest::newRow("absolute") << "/etc/passwd"
                                  << ""
                                  << "passwd";
        // Backslashes count as folder separators here too, though on Unix they are ordinary
        // characters in a file name.
        QTest::newRow("backslashes") << "..\\..\\win"
                                     << ".ini"
                                     << "win.ini";
        // Nothing usable is left of "..", so the name falls back to 附件 and the iid: 附件1.txt for
        // iid 1.
        QTest::newRow("only dots") << ".."
                                   << ".txt"
                                   << "附件%1.txt";
        // The extension has to be cleaned before it is joined to the name: taking the last path
        // part of the joined text would give "x.sh" and lose the "a".
        QTest::newRow("extension with a folder") << "a"
                                                 << "/../../x.sh"
                                                 << "ax.sh";
        QTest::newRow("blanks") << "  b  "
                                << " .doc "
                                << "b.doc";
        QTest::newRow("line break") << "合\n同"
                                    << ".pdf"
                                    << "合同.pdf";
        // Names too long for the file system are shortened and marked with
        // the attachment's number (here 1), the extension kept.
        QTest::newRow("300 Chinese characters") << QString(300, QChar(u'合')) << ".pdf"
                                                << QString(64, QChar(u'合')) + "~%1.pdf";
        // 193 letters + 2 for "~1" + 5 for ".docx" make 200 bytes, the limit. The 300 合 above take
        // 3 bytes each in UTF-8: 64 of them give 192 + 2 + 4 = 198, and a 65th would make 201.
        QTest::newRow("300 letters") << QString(300, QLatin1Char('a')) << ".docx"
                                     << QString(193, QLatin1Char('a')) + "~%1.docx";
        // Each emoji is 4 bytes in UTF-8 and two QChars. 48 of them give 192 + 2 + 4 = 198 bytes;
        // a 49th would make 202, and the cut may not split a surrogate pair to fill the gap.
        QTest::newRow("never half a character") << QStringLiteral("😀").repeated(150) << ".jpg"
                                                << QStringLiteral("😀").repeated(48) + "~%1.jpg";
        // A name that fits exactly is left whole.
        QTest::newRow("200 bytes exactly")
            << QString(196, QLatin1Char('a')) << ".pdf" << QString(196, QLatin1Char('a')) + ".pdf";
        // 1 + 65 * 3 + 4 = 200 bytes, so there is no cut and no "~" mark.
        QTest::newRow("200 bytes of Chinese exactly") << "a" + QString(65, QChar(u'合')) << ".pdf"
                                                      << "a" + QString(65, QChar(u'合')) + ".pdf";
        // The extension has its own limit of 40 characters with the dot, so it can't use up the
        // room for the name. Cutting it adds no mark to the name.
        QTest::newRow("300 character extension") << "a" << "." + QString(299, QLatin1Char('x'))
                                                 << "a." + QString(39, QLatin1Char('x'));
    }
    void storedNamesStayInsideTheFolder()
    {
        QFETCH(QString, wjmc);
        QFETCH(QString, kzm);
        QFETCH(QString, written);
        Fixture f;
        const qint64 iid = f.stored(wjmc, kzm, "content");
        const QString folder = programPath("filepath");
        const QString out = attachments::extractTo(f.env.db, iid, folder);
        // Comparing the whole path is what shows that the file landed directly in the folder. Rows
        // without a %1 pass through arg() with their text unchanged.
        QCOMPARE(out, folder + "/" + written.arg(iid));
        QCOMPARE(readFile(out), QByteArray("content"));
    }

    // Two long names that begin alike extract to two files, each its own
    // content; bidi marks never reach a file name.
    void longAndBidiNamesExtractApart()
    {
        Fixture f;
        const QString folder = programPath("filepath");
        const QString common(70, QChar(u'合'));  // 210 bytes alike
        // Each name is 71 characters, 213 bytes, and is cut to the first 64, which are the same in
        // both. What keeps the files apart is the "~" and iid at the end.
        const qint64 a = f.stored(common + "甲", ".pdf", "first");
        const qint64 b = f.stored(common + "乙", ".pdf", "second");
        const QString outA = attachments::extractTo(f.env.db, a, folder);
        const QString outB = attachments::extractTo(f.env.db, b, folder);
        QVERIFY(outA != outB);
        QCOMPARE(readFile(outA), QByteArray("first"));
        QCOMPARE(readFile(outB), QByteArray("second"));
        for (const QString& out : {outA, outB})
            QVERIFY2(QFileInfo(out).fileName().toUtf8().size() <= 200, qPrintable(out));
        // Opened again, an attachment replaces its own copy.
        QCOMPARE(attachments::extractTo(f.env.db, a, folder), outA);
        // Three extractions have run by now; two files mean the repeated one wrote over its own
        // copy.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);

        // "合同\u202Efdp.exe" would show as "合同exe.pdf".
        const qint64 c = f.stored(QStringLiteral("合同\u202Efdp\u200F\u2066\u061C"), QStringLiteral(".\u202Bexe"), "x");
        // Four direction marks go from the name and one from the extension, so the name reads in
        // its true order and ends visibly in .exe.
        QCOMPARE(attachments::extractTo(f.env.db, c, folder), folder + QStringLiteral("/合同fdp.exe"));
    }

    void windowAddsOpensDownloadsDeletes()
    {
        Fixture f;
        const QString src = writeFile(f.env.path("lease.pdf"), allBytes());
        f.stored("other contract", ".txt");
        // There is no where clause because this is still the only row. It has to run before the
        // window adds its own, or that one would change contract too.
        Query(f.env.db, "update dd_ckwjb set htbhz='HT-OTHER'").exec();
        // A stored path pointing at a file of its own: deleting the row must not touch it.
        const QString outside = writeFile(f.env.path("keep.txt"), "keep");

        TFormhtfjgl w(f.env.ctx, nullptr);
        QCOMPARE(w.grid()->rowCount(), 0);
        // Stands in for running the chooser modally. The path must be queued before BitBtn1 is
        // clicked, as that button asks for the file; the name "lease" then comes from the path,
        // not from typing.
        w.runChooser = [&](TFormxzddwj& c) {
            f.env.files.results.push_back(src);
            QTest::mouseClick(child<QPushButton>(&c, "BitBtn1"), Qt::LeftButton);
            c.descriptionBox()->setPlainText(QString(300, QChar(0x5408)));
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton10"), Qt::LeftButton);
        QCOMPARE(f.env.files.captions.last(), QString("请选择需要需要上传的文件"));
        QCOMPARE(w.grid()->rowCount(), 1);
        // One concatenated text checks the columns together; in SQL a null in any of them would
        // make the whole result null. czy is the empty part between two bars, and 250 is what
        // remains of the 300 characters typed.
        QCOMPARE(f.env.scalar(
                     "select htbhz||'|'||wjmc||'|'||kzm||'|'||fjbh||'|'||fjmc||'|'||drq||'|'||czy||'|'||length(bzsm)"
                     " from dd_ckwjb where htbhz='HT24050100100001'"),
                 QString("HT24050100100001|lease|.pdf|101|一号房|2024-05-01||250"));
        QCOMPARE(f.env.scalar("select wjpath from dd_ckwjb where htbhz='HT24050100100001'"),
                 programFolder() + "/path/HT24050100100001/lease.pdf");

        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton7"), Qt::LeftButton);
        QCOMPARE(f.env.desktop.opened, QStringList({programPath("filepath/lease.pdf")}));
        QCOMPARE(readFile(programPath("filepath/lease.pdf")), allBytes());

        f.env.files.results.push_back(f.env.path("down"));
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton12"), Qt::LeftButton);
        QCOMPARE(readFile(f.env.path("down.pdf")), allBytes());
        QCOMPARE(f.env.desktop.opened.last(), f.env.dir.path());
        // Cancelling the save dialog writes nothing.
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton12"), Qt::LeftButton);
        // No result is queued for this click, so the fake dialog counts as cancelled. The two
        // entries are the extracted file and the download folder from before.
        QCOMPARE(f.env.desktop.opened.size(), 2);

        Query(f.env.db, "update dd_ckwjb set wjpath=:p").bind("p", outside, fieldtext::Stored::Exact).exec();
        // Answers are used up in order: the first click is declined and the row stays, the second
        // is confirmed and removes it.
        f.env.prompter.answers = {false, true};
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton11"), Qt::LeftButton);
        QCOMPARE(w.grid()->rowCount(), 1);
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton11"), Qt::LeftButton);
        QCOMPARE(f.env.prompter.last(), QString("ask:您确定要删除你选择的这条记录吗？"));
        QCOMPARE(w.grid()->rowCount(), 0);
        QCOMPARE(readFile(outside), QByteArray("keep"));
        QCOMPARE(f.env.count("dd_ckwjb"), 1);  // the other contract's row stays
    }

    // The chooser takes a name the list and the file system can hold; the
    // description keeps its lines.
    void chooserNameAndDescription()
    {
        Fixture f;
        const QString src = writeFile(f.env.path("lease.pdf"), "x");
        TFormhtfjgl w(f.env.ctx, nullptr);
        w.runChooser = [&](TFormxzddwj& c) {
            f.env.files.results.push_back(src);
            QTest::mouseClick(child<QPushButton>(&c, "BitBtn1"), Qt::LeftButton);
            c.descriptionBox()->setPlainText(QStringLiteral("第一行\n第二行\t末"));
            c.nameField()->setText(QString(101, QChar(u'合')));
            QTest::mouseClick(child<QPushButton>(&c, "BitBtn2"), Qt::LeftButton);
            // The lambda returns int, so QVERIFY, which leaves with a plain return, can't be used
            // here. Rejecting instead stores no row, and the check on the database then fails.
            if (f.env.prompter.last() != QStringLiteral("message:文件名不能超过100个字符！")
                || c.result() == QDialog::Accepted)
                return int(QDialog::Rejected);
            // 100 of these are 300 bytes, more than a file name may take on disk. The list's limit
            // counts characters, and shortening is left to extraction.
            c.nameField()->setText(QString(100, QChar(u'合')));
            QTest::mouseClick(child<QPushButton>(&c, "BitBtn2"), Qt::LeftButton);
            return c.result();
        };
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton10"), Qt::LeftButton);
        QCOMPARE(f.env.scalar("select length(wjmc) || '|' || bzsm from dd_ckwjb"),
                 QStringLiteral("100|第一行\n第二行 末"));

        // Past the chooser's button the window still refuses it.
        w.runChooser = [&](TFormxzddwj& c) {
            // Returning Accepted without clicking BitBtn2 skips the chooser's own check, so the
            // refusal has to come from the window.
            f.env.files.results.push_back(src);
            QTest::mouseClick(child<QPushButton>(&c, "BitBtn1"), Qt::LeftButton);
            c.nameField()->setText("a\tb");
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton10"), Qt::LeftButton);
        QCOMPARE(f.env.prompter.last(), QStringLiteral("message:文件名不能含有换行或控制字符！"));
        QCOMPARE(f.env.count("dd_ckwjb"), 1);
    }

    // 文件说明 holds 250 characters, each counted once also outside the basic
    // plane (two UTF-16 units): 250 of them are kept whole, a longer text
    // is cut after the 250th, never inside one.
    void descriptionsCountCharacters()
    {
        Fixture f;
        const QString src = writeFile(f.env.path("lease.pdf"), "x");
        const QString wide = QStringLiteral("𠀀");  // U+20000
        TFormhtfjgl w(f.env.ctx, nullptr);
        // 250 characters are 500 QChars here, so a limit counted in UTF-16 units would keep just
        // 125. Both lengths must end as the same 250.
        for (const int typed : {250, 251}) {
            w.runChooser = [&](TFormxzddwj& c) {
                f.env.files.results.push_back(src);
                QTest::mouseClick(child<QPushButton>(&c, "BitBtn1"), Qt::LeftButton);
                c.descriptionBox()->setPlainText(wide.repeated(typed));
                return int(QDialog::Accepted);
            };
            QTest::mouseClick(child<QPushButton>(&w, "spSkinButton10"), Qt::LeftButton);
            QCOMPARE(f.env.scalar("select bzsm from dd_ckwjb order by iid desc limit 1"), wide.repeated(250));
        }
        // Calls add() directly to show that the cut is made there as well, whatever the window
        // does.
        const qint64 iid = attachments::add(f.env.db, {"HT1", "101", "R", "a", wide.repeated(300), src}, "x",
                                            f.env.clock.day);
        QCOMPARE(f.env.scalar(QString("select length(bzsm) from dd_ckwjb where iid = %1").arg(iid)), QString("250"));
    }

    void chooserRefusalsAndCancel()
    {
        Fixture f;
        TFormhtfjgl w(f.env.ctx, nullptr);
        w.runChooser = [](TFormxzddwj&) { return int(QDialog::Rejected); };
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton10"), Qt::LeftButton);
        QVERIFY(f.env.prompter.log.isEmpty());
        w.runChooser = [](TFormxzddwj&) { return int(QDialog::Accepted); };
        QTest::mouseClick(child<QPushButton>(&w, "spSkinButton10"), Qt::LeftButton);
        QCOMPARE(f.env.prompter.last(), QString("message:请选择文件"));
        QCOMPARE(f.env.count("dd_ckwjb"), 0);
    }

    void aRoomWithoutContractGetsNone()
    {
        Fixture f;
        // A single blank counts as no contract number, the same as an empty one would.
        f.env.db.currentContractNo = " ";
        QVERIFY(f.env.ctx.hooks.attachments);
        f.env.ctx.hooks.attachments(f.env.ctx, nullptr);
        QCOMPARE(f.env.prompter.last(), QString("message:此房间没有合同编号，不能进行合同管理！"));
    }

    void hookOpensTheWindowModally()
    {
        Fixture f;
        f.stored("a", ".txt");
        // Stays at -1 if the handler doesn't run or leaves early at a failed check, so the
        // comparison at the end fails then too.
        int rows = -1;
        // Has to be set up before the hook is called, because the hook doesn't return until the
        // window is closed by the click on spSkinButton1.
        test::onModal([&](QDialog* d) {
            auto* w = qobject_cast<TFormhtfjgl*>(d);
            QVERIFY(w);
            QCOMPARE(w->windowTitle(), QString("合同管理"));
            rows = w->grid()->rowCount();
            QTest::mouseClick(child<QPushButton>(d, "spSkinButton1"), Qt::LeftButton);
        });
        f.env.ctx.hooks.attachments(f.env.ctx, nullptr);
        QCOMPARE(rows, 1);
    }
};

QTEST_MAIN(TstAttachments)
#include "tst_attachments.moc"

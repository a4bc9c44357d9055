/*
 * Covers the tenant register: storing and searching tenants, the list window with its edit, delete
 * and export buttons, and filling the entry dialog from an identity card. Tests put rows in
 * through addTenant or plain SQL, drive the windows by their buttons and read the database again,
 * so that the stored row is checked as well as the widgets. Prompts, beeps, file choice and date
 * come from the fakes in TestEnv, while ScriptedReader plays the card hardware and logs the calls
 * it gets. The reader's raw record is parsed in a test of its own, on bytes laid out by hand.
 */
#include "common/ui/gridview.h"
#include "platform/idcardreader.h"
#include "support/modal.h"
#include "register/ui/tenantdialogs.h"
#include "register/tenants.h"
#include "register/ui/tformfkcx.h"
#include "support/fakes.h"
#include "base/words.h"
#include "base/errors.h"
#include "db/query.h"
#include "db/resultrows.h"
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace lk;
using namespace lk::tenants;

namespace {

// A new tenant is stored as not moved in, so any other flag is written by a direct update after
// the insert. The returned id lets a test address the row later.
qint64 addTenant(test::TestEnv& env, const QString& name, const QString& mobile, const QString& phone,
                 const QString& movedIn = words::kNo)
{
    TenantInput in;
    in.fkxm = name;
    in.sjhm = mobile;
    in.dhhm = phone;
    const qint64 iid = insertTenant(env.db, in, env.clock.today(), QString());
    if (movedIn != words::kNo)
        Query(env.db, "update zf_fkxxb set sfrz = :s where iid = :i").bind("s", movedIn).bindInt("i", iid).exec();
    return iid;
}

// The rows are built to overlap: two names share the prefix 张, two mobiles share 138, and just one
// tenant has moved in. A search that drops a condition therefore returns a row too many.
void addSearchFixture(test::TestEnv& env)
{
    addTenant(env, QStringLiteral("张三"), "13800001111", "0755-1", words::kYes);
    addTenant(env, QStringLiteral("张三丰"), "13900003333", "");
    addTenant(env, QStringLiteral("李四"), "13800002222", "12345");
    // A row filled elsewhere with none of the three searched columns.
    Query(env.db, "insert into zf_fkxxb (fkxm, sjhm, dhhm, sfrz) values (null, null, null, '否')").exec();
}

// Keeps the order of the result, so comparisons check sorting too. A null result gives an empty
// list.
QStringList names(const std::shared_ptr<const ResultSet>& rs)
{
    QStringList out;
    for (int i = 0; rs && i < rs->size(); ++i)
        out << Record(rs, i).asString("fkxm");
    return out;
}

// A reader that fails where the test says, or reads the given card.
class ScriptedReader : public IdCardReader {
public:
    // By default the port opens but no card is read, since card starts empty; a test fills in what
    // it needs.
    bool available = true, portOpens = true;
    std::optional<IdCardFields> card;
    // Call names in order, so that a test can check the port is closed as well as opened.
    QStringList calls;
    bool isAvailable() const override { return available; }
    void preparePhoto() override { calls << "photo"; }
    bool openPort(int port) override
    {
        calls << QString("open:%1").arg(port);
        return portOpens;
    }
    std::optional<IdCardFields> readCard(int) override
    {
        calls << "read";
        return card;
    }
    void closePort(int) override { calls << "close"; }
    QString folder;
    QString photoFolder() const override { return folder; }
};

}  // namespace

using lk::test::child;

class TstTenants : public QObject {
    Q_OBJECT

private slots:
    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("movedIn");
        QTest::addColumn<QStringList>("expected");
        const QString z3 = QStringLiteral("张三"), z3f = QStringLiteral("张三丰"), l4 = QStringLiteral("李四");
        // The fixture's fourth row is left out even with no text: its three columns are null, and
        // in SQL a null matches no LIKE pattern, not even one that accepts any string.
        QTest::newRow("empty text: every tenant with a name, mobile or phone") << ""
                                                                               << "" << QStringList{z3, z3f, l4};
        QTest::newRow("name prefix") << QStringLiteral("张") << "" << QStringList{z3, z3f};
        // 三 occurs in two names but begins none, so nothing is found.
        QTest::newRow("no middle of a name") << QStringLiteral("三") << "" << QStringList{};
        QTest::newRow("mobile prefix") << "138"
                                       << "" << QStringList{z3, l4};
        QTest::newRow("phone prefix") << "12345"
                                      << "" << QStringList{l4};
        QTest::newRow("moved in") << "" << words::kYes << QStringList{z3};
        QTest::newRow("not moved in") << "" << words::kNo << QStringList{z3f, l4};
        // 张三 and 李四 both have a 138 mobile, but only 李四 is not moved in. If the flag were tied to
        // just one of the alternatives joined by OR, 张三 would slip in through another column.
        QTest::newRow("the flag holds for every column") << "138" << words::kNo << QStringList{l4};
        QTest::newRow("name and flag") << QStringLiteral("张") << words::kYes << QStringList{z3};
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QString, movedIn);
        QFETCH(QStringList, expected);
        test::TestEnv env;
        addSearchFixture(env);
        Query q(env.db);
        buildSearchQuery(q, text, movedIn);
        q.open();
        QCOMPARE(names(q.result()), expected);
    }

    void initialsAreStoredAndSearched()
    {
        test::TestEnv env;
        const qint64 a = addTenant(env, QStringLiteral("张三"), "", "");
        addTenant(env, QStringLiteral("张三丰"), "", "");
        addTenant(env, QStringLiteral("李四"), "", "");
        // A tenant without a name must be accepted and get empty initials.
        const qint64 empty = addTenant(env, QString(), "", "");
        QCOMPARE(env.scalar(QString("select pyzjh from zf_fkxxb where iid = %1").arg(a)), QString("zs"));
        QCOMPARE(env.scalar(QString("select pyzjh from zf_fkxxb where iid = %1").arg(empty)), QString());

        Query q(env.db);
        // The picker takes initials or the name itself. "zs" is a prefix match, so it finds 张三丰 as
        // well as 张三, and the same Query can be rebuilt for the next search.
        buildPickerSearch(q, "zs");
        q.open();
        QCOMPARE(names(q.result()), (QStringList{QStringLiteral("张三"), QStringLiteral("张三丰")}));
        buildPickerSearch(q, QStringLiteral("李"));
        q.open();
        QCOMPARE(names(q.result()), QStringList{QStringLiteral("李四")});

        // Renaming recomputes the initials.
        TenantInput in;
        in.fkxm = QStringLiteral("王五");
        in.sfrz = words::kYes;
        updateTenant(env.db, a, in);
        QCOMPARE(env.scalar(QString("select pyzjh from zf_fkxxb where iid = %1").arg(a)), QString("ww"));
        QCOMPARE(env.scalar(QString("select sfrz from zf_fkxxb where iid = %1").arg(a)), words::kYes);
    }

    // Saves twice from one dialog, first an untouched form and then a filled one, and checks both
    // rows. The clock is set before the dialog is built, because the registration date comes from
    // it.
    void newTenantRow()
    {
        test::TestEnv env;
        env.clock.day = QDate(2024, 7, 8);
        TFormfkxx dlg(env.ctx, nullptr);
        dlg.show();
        // An empty form is saved as it is.
        child<QPushButton>(&dlg, "spSkinButton1")->click();
        dlg.fields()->Edit1->setText(QStringLiteral("赵六"));
        // The nation box takes free text, so a value outside its list must be stored as typed.
        dlg.fields()->ComboBox1->setEditText(QStringLiteral("自定民族"));
        dlg.fields()->Edit5->setText("13700000000");
        child<QPushButton>(&dlg, "spSkinButton1")->click();
        QVERIFY(dlg.isVisible());  // stays open for the next tenant
        // The form is emptied after a save, or the next tenant would inherit the last one's data.
        QCOMPARE(dlg.fields()->Edit1->text(), QString());
        QCOMPARE(dlg.fields()->ComboBox1->currentText(), QString());
        QVERIFY(env.prompter.log.isEmpty());

        Query q(env.db, "select * from zf_fkxxb order by iid");
        q.open();
        QCOMPARE(q.recordCount(), 2);
        QCOMPARE(q.asString("fkxm"), QString());
        // A null QString and an empty one compare equal, so the comparison above would pass for a
        // null column. Only isNull() shows that an empty string was stored; picpath is checked the
        // same way below.
        QVERIFY(!q.isNull("fkxm"));
        QCOMPARE(q.asString("pyzjh"), QString());
        q.next();
        QCOMPARE(q.asString("fkxm"), QStringLiteral("赵六"));
        QCOMPARE(q.asString("mz"), QStringLiteral("自定民族"));
        QCOMPARE(q.asString("pyzjh"), QString("zl"));
        QCOMPARE(q.asString("sfrz"), words::kNo);
        QCOMPARE(q.asString("djrq"), QString("2024-07-08"));
        QCOMPARE(q.asString("picpath"), QString());
        QVERIFY(!q.isNull("picpath"));
    }

    // The moved-in flag has two legal values. The dialog enforces this with a box that cannot be
    // typed into, and updateTenant enforces it again for other callers.
    void movedInIsAChoice()
    {
        test::TestEnv env;
        const qint64 iid = addTenant(env, QStringLiteral("张三"), "1", "2", words::kYes);
        Query q(env.db, "select * from zf_fkxxb");
        q.open();
        Tformxgfk dlg(env.ctx, nullptr, q.current());
        QVERIFY(!dlg.movedIn()->isEditable());
        QCOMPARE(dlg.movedIn()->count(), 2);
        QCOMPARE(dlg.movedIn()->itemText(0), words::kYes);
        QCOMPARE(dlg.movedIn()->itemText(1), words::kNo);
        QCOMPARE(dlg.movedIn()->currentText(), words::kYes);
        dlg.movedIn()->setCurrentText(words::kNo);
        dlg.fields()->Edit1->setText(QStringLiteral("李四"));
        // save() is called directly, so the dialog need not be shown or run modally.
        dlg.save();
        QCOMPARE(env.scalar("select sfrz from zf_fkxxb"), words::kNo);
        QCOMPARE(env.scalar("select pyzjh from zf_fkxxb"), QString("ls"));

        TenantInput bad;
        bad.sfrz = QStringLiteral("也许");
        // A refused update must leave the row alone, which is why the flag is read once more after
        // the exception.
        QVERIFY_THROWS_EXCEPTION(AppError, updateTenant(env.db, iid, bad));
        QCOMPARE(env.scalar("select sfrz from zf_fkxxb"), words::kNo);
    }

    void deleteFromList()
    {
        test::TestEnv env;
        addTenant(env, QStringLiteral("张三"), "1", "", words::kYes);
        addTenant(env, QStringLiteral("李四"), "2", "");
        TFormfkcx w(env.ctx, nullptr);
        w.show();
        QCOMPARE(w.countText(), QString("2"));
        auto* del = child<QPushButton>(&w, "spSkinButton3");

        w.grid()->setCurrentRow(0);
        // A moved-in tenant is refused before any question is asked, so the log holds the message
        // alone.
        del->click();
        QCOMPARE(env.prompter.log, QStringList{QStringLiteral("message:此用户为入住状态不能删除！")});
        QCOMPARE(env.count("zf_fkxxb"), 2);

        env.prompter.clear();
        w.grid()->setCurrentRow(1);
        // The scripted answer is no, so the question appears and the row stays; the same click
        // with yes removes it.
        env.prompter.answers = {false};
        del->click();
        QCOMPARE(env.prompter.log, QStringList{QStringLiteral("ask:您确定要删除用户姓名为：李四记录吗？")});
        QCOMPARE(env.count("zf_fkxxb"), 2);
        env.prompter.answers = {true};
        del->click();
        QCOMPARE(env.count("zf_fkxxb"), 1);
        // The count text has to follow the deletion without a manual refresh.
        QCOMPARE(w.countText(), QString("1"));

        // A flag set back to "否" elsewhere makes the tenant deletable even
        // while the list still shows it as moved in.
        Query(env.db, "update zf_fkxxb set sfrz = '否'").exec();
        w.grid()->setCurrentRow(0);
        env.prompter.clear();
        // The row shown still says moved in, so this deletion works only if the flag is read from
        // the database at the time of the click.
        del->click();
        QCOMPARE(env.count("zf_fkxxb"), 0);
    }

    void listSearchAndEdit()
    {
        test::TestEnv env;
        addSearchFixture(env);
        TFormfkcx w(env.ctx, nullptr);
        w.show();
        // The opening list holds all four rows, including the one with null columns that a search
        // leaves out.
        QCOMPARE(w.countText(), QString("4"));
        child<QLineEdit>(&w, "Edit1")->setText(QStringLiteral("张"));
        child<QComboBox>(&w, "ComboBox1")->setCurrentText(words::kNo);
        child<QPushButton>(&w, "spSkinButton6")->click();
        QCOMPARE(names(w.grid()->result()), QStringList{QStringLiteral("张三丰")});
        QCOMPARE(w.countText(), QString("1"));  // the count is of the rows shown

        child<QLineEdit>(&w, "Edit1")->setText(QStringLiteral("没有"));
        child<QPushButton>(&w, "spSkinButton6")->click();
        QCOMPARE(env.prompter.log, QStringList{QStringLiteral("message:没有您需要查询的数据！")});

        child<QLineEdit>(&w, "Edit1")->setText(QStringLiteral("李"));
        child<QComboBox>(&w, "ComboBox1")->setCurrentIndex(0);
        child<QPushButton>(&w, "spSkinButton6")->click();
        // The handler is registered before the click that opens the dialog, since that click
        // blocks until the dialog is closed.
        test::onModal([&](QDialog* d) {
            auto* dlg = qobject_cast<Tformxgfk*>(d);
            QVERIFY(dlg);
            QCOMPARE(dlg->fields()->Edit5->text(), QString("13800002222"));
            dlg->fields()->Edit5->setText("13811112222");
            child<QPushButton>(dlg, "spSkinButton1")->click();
        });
        child<QPushButton>(&w, "spSkinButton2")->click();
        // The list is read again after the edit: the new number shows, and the search for 李 still
        // applies.
        QCOMPARE(w.grid()->currentRecord().asString("sjhm"), QString("13811112222"));
        QCOMPARE(names(w.grid()->result()), QStringList{QStringLiteral("李四")});  // still the search

        // After a new tenant the whole register is listed again.
        test::onModal([&](QDialog* d) {
            auto* dlg = qobject_cast<TFormfkxx*>(d);
            QVERIFY(dlg);
            dlg->fields()->Edit1->setText(QStringLiteral("钱七"));
            child<QPushButton>(dlg, "spSkinButton1")->click();
            // Saving leaves this dialog open for another tenant, so a second button has to close
            // it; otherwise the click on the list's button would not return.
            child<QPushButton>(dlg, "spSkinButton4")->click();
        });
        child<QPushButton>(&w, "spSkinButton1")->click();
        // Four fixture rows and the new one. Under the old search for 李 the new tenant would be
        // hidden.
        QCOMPARE(w.grid()->rowCount(), 5);
        QCOMPARE(w.countText(), QString("5"));

        const QString file = env.path("tenants.xlsx");
        // Supplies the path the fake file dialog returns, so the export runs without a real
        // dialog.
        env.files.results.push_back(file);
        child<QPushButton>(&w, "spSkinButton5")->click();
        QVERIFY(QFile::exists(file));
    }

    void pictureFromPicpath()
    {
        test::TestEnv env;
        const QString file = env.path("face.png");
        QImage img(20, 30, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(file));
        addTenant(env, QStringLiteral("甲"), "1", "");
        addTenant(env, QStringLiteral("乙"), "2", "");
        Query(env.db, "update zf_fkxxb set picpath = :p where fkxm = '甲'").bind("p", file, fieldtext::Stored::Exact).exec();
        Query(env.db, "update zf_fkxxb set picpath = :p where fkxm = '乙'").bind("p", env.path("gone.png"), fieldtext::Stored::Exact).exec();
        TFormfkcx w(env.ctx, nullptr);
        w.show();
        w.grid()->setCurrentRow(0);
        QVERIFY(!w.picture()->pixmap().isNull());
        // Moving from a row with a picture to one whose file is missing must clear the picture, or
        // the first tenant's face would stay beside the second. The missing file is passed over
        // without a message.
        w.grid()->setCurrentRow(1);
        QVERIFY(w.picture()->pixmap().isNull());
        QVERIFY(env.prompter.log.isEmpty());
    }

    void cardButtonWithoutReader()
    {
        test::TestEnv env;
        TFormfkxx dlg(env.ctx, nullptr);  // ctx.idCard is not set: no reader
        dlg.show();
        dlg.fields()->Edit1->setText(QStringLiteral("手填"));
        auto* read = child<QPushButton>(&dlg, "spSkinButton2");
        QCOMPARE(read->text(), QStringLiteral("读卡"));
        env.prompter.answers = {false};
        read->click();
        QCOMPARE(env.prompter.log, QStringList{QStringLiteral("ask:请您确定已把二代身份证放在阅读机上")});
        env.prompter.clear();
        // This time the question is accepted, and the missing reader is reported only then. The
        // name typed by hand has to survive.
        read->click();
        QCOMPARE(env.prompter.log, (QStringList{QStringLiteral("ask:请您确定已把二代身份证放在阅读机上"),
                                                QStringLiteral("message:请您确认是否接好二代证阅读器!")}));
        QCOMPARE(dlg.fields()->Edit1->text(), QStringLiteral("手填"));

        NoIdCardReader none;
        env.ctx.idCard = &none;
        env.prompter.clear();
        read->click();
        // A reader object without hardware must end in the same message as no reader at all.
        QCOMPARE(env.prompter.texts().last(), QStringLiteral("请您确认是否接好二代证阅读器!"));
        QCOMPARE(env.beeper.beeps, 0);
    }

    void cardReading_data()
    {
        QTest::addColumn<bool>("portOpens");
        QTest::addColumn<bool>("cardRead");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("calls");
        const QString last = QStringLiteral("请您确认是否接好二代证阅读器!");
        // A card is present in this row, yet "read" is missing from the calls: once the port
        // fails, reading is not tried. The port is closed on each path, and a failure shows its
        // own message followed by the general one.
        QTest::newRow("port fails") << false << true << QStringList{QStringLiteral("打开端口失败"), last}
                                    << QStringList{"open:1001", "close"};
        QTest::newRow("card not read") << true << false << QStringList{QStringLiteral("读取身份证信息错误"), last}
                                       << QStringList{"open:1001", "read", "close"};
        QTest::newRow("card read") << true << true << QStringList{} << QStringList{"open:1001", "read", "close"};
    }
    void cardReading()
    {
        QFETCH(bool, portOpens);
        QFETCH(bool, cardRead);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, calls);
        test::TestEnv env;
        ScriptedReader reader;
        reader.portOpens = portOpens;
        const QString photo = env.path("card.png");
        QImage img(10, 10, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QVERIFY(img.save(photo));
        if (cardRead)
            reader.card = IdCardFields{QStringLiteral("证上名"),   QStringLiteral("女"), QStringLiteral("汉"),
                                       QStringLiteral("某地某街"), "110101199001011234", photo};
        reader.folder = env.dir.path();
        env.ctx.idCard = &reader;
        TFormfkxx dlg(env.ctx, nullptr);
        dlg.show();
        // Building and showing the dialog prepares the photo. The log is then cleared, so the
        // later comparison covers the button's calls alone.
        QCOMPARE(reader.calls, QStringList{"photo"});
        reader.calls.clear();
        dlg.fields()->Edit1->setText(QStringLiteral("手填"));
        dlg.fields()->Edit4->setText("0755-8");
        child<QPushButton>(&dlg, "spSkinButton2")->click();
        QStringList shown = env.prompter.texts();
        shown.removeFirst();  // the question
        QCOMPARE(shown, messages);
        QCOMPARE(reader.calls, calls);
        // One beep marks a successful read; a failure stays silent.
        QCOMPARE(env.beeper.beeps, messages.isEmpty() ? 1 : 0);
        const TenantFields* f = dlg.fields();
        // The phone number is not on the card, so the typed one stays whether or not the read
        // succeeds.
        QCOMPARE(f->Edit4->text(), QString("0755-8"));
        if (!messages.isEmpty()) {
            QCOMPARE(f->Edit1->text(), QStringLiteral("手填"));
            // After a failure there is nothing more to check than that the typed name was kept.
            return;
        }
        QCOMPARE(f->Edit1->text(), QStringLiteral("证上名"));
        QCOMPARE(f->ComboBox3->currentText(), QStringLiteral("女"));
        QCOMPARE(f->ComboBox1->currentText(), QStringLiteral("汉"));
        QCOMPARE(f->Edit3->text(), QStringLiteral("某地某街"));
        QCOMPARE(f->ComboBox2->currentText(), QStringLiteral("身份证"));
        QCOMPARE(f->Edit2->text(), QString("110101199001011234"));
        // The photo file is deleted once it is shown, so the path must not reach the database
        // either: the saved picpath is empty.
        QVERIFY(!QFile::exists(photo));  // shown, not kept
        child<QPushButton>(&dlg, "spSkinButton1")->click();
        QCOMPARE(env.scalar("select picpath from zf_fkxxb"), QString());
    }

    void cardRecordLayout()
    {
        QByteArray rec(kIdCardRecordSize, '\0');
        // Replaces as many bytes as it writes, so the record keeps its size and the later offsets
        // do not shift.
        auto put = [&](int offset, const QByteArray& bytes) { rec.replace(offset, bytes.size(), bytes); };
        // Four bytes of GBK and two blanks. The parser has to decode the text and drop the blanks,
        // leaving two characters.
        put(0, QByteArray("\xd5\xc5\xc8\xfd  ", 6));  // 张三 in GBK, trailing blanks
        put(32, QByteArray("\xc5\xae"));              // 女
        put(38, QByteArray("\xba\xba"));              // 汉
        // A leading blank and a trailing line end: the address is trimmed at both ends.
        put(76, QByteArray(" addr\r\n"));
        put(148, QByteArray("11010119900101123X"));
        put(292, QByteArray("/tmp/zp.bmp"));
        const IdCardFields f = parseIdCardRecord(rec);
        QCOMPARE(f.name, QStringLiteral("张三"));
        QCOMPARE(f.sex, QStringLiteral("女"));
        QCOMPARE(f.nation, QStringLiteral("汉"));
        QCOMPARE(f.address, QString("addr"));
        QCOMPARE(f.idNumber, QString("11010119900101123X"));
        QCOMPARE(f.photoPath, QString("/tmp/zp.bmp"));
        // Ten bytes are fewer than a full record, so the result has an empty name instead of a
        // partly read one.
        QCOMPARE(parseIdCardRecord(QByteArray(10, 'x')).name, QString());
    }
};

QTEST_MAIN(TstTenants)
#include "tst_tenants.moc"

// Identity card reading: the record layout, the call sequence on a simulated
// device, and the photo shown and then removed.
#include "platform/idcarddevice.h"
#include "register/ui/tenantdialogs.h"
#include "support/fakes.h"
#include "support/modal.h"
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace lk;
using lk::test::child;

namespace {

QByteArray pngBytes()
{
    QImage img(8, 10, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return b;
}

// The values are positional, so they must follow the member order of Card.
SimulatedIdCardDevice::Card card()
{
    return {QStringLiteral("欧阳娜娜"),
            QStringLiteral("女"),
            QStringLiteral("汉"),
            "19900101",
            QStringLiteral("北京市东城区某街道1号"),
            "11010119900101123X",
            pngBytes()};
}

}  // namespace

class TstIdCard : public QObject {
    Q_OBJECT

private slots:
    void recordFields_data()
    {
        QTest::addColumn<QByteArray>("bytes");  // written at offset 0 of the name field
        QTest::addColumn<QString>("name");
        QTest::newRow("GBK") << QByteArray("\xd5\xc5\xc8\xfd") << QStringLiteral("张三");
        QTest::newRow("blanks and controls") << QByteArray(" \t\xd5\xc5\xc8\xfd \r\n") << QStringLiteral("张三");
        // The explicit length 5 keeps the NUL and the two bytes behind it; built from the literal
        // alone the array would end after two bytes, and the row would not show that reading stops
        // at the NUL.
        QTest::newRow("stops at NUL") << QByteArray("\xd5\xc5\0\xc8\xfd", 5) << QStringLiteral("张");
        // Lead byte 0x81 lies outside GB2312, so a decoder for that smaller set would fail here.
        QTest::newRow("GBK extension") << QByteArray("\x81\x40") << QStringLiteral("丂");
        QTest::newRow("bad byte left out") << QByteArray("\xd5\xc5\xff") << QStringLiteral("张");
        // The value takes bytes 0 to 31 and the next field starts at 32, so the width alone must
        // end the name; reading on would add the sex to it.
        QTest::newRow("full width, no NUL") << QByteArray(32, 'A') << QString(32, 'A');
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void recordFields()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        // Bytes not set below stay NUL. Both replacements swap equal lengths, so the record keeps
        // its size and later offsets do not shift.
        QByteArray rec(kIdCardRecordSize, '\0');
        rec.replace(0, bytes.size(), bytes);
        rec.replace(32, 2, "\xc4\xd0");  // 男: the next field starts right after
        QCOMPARE(parseIdCardRecord(rec).name, name);
        QCOMPARE(parseIdCardRecord(rec).sex, QStringLiteral("男"));
    }

    void recordRoundTrip()
    {
        const SimulatedIdCardDevice::Card c = card();
        const QByteArray rec = SimulatedIdCardDevice::makeRecord(c, "/p/zp.bmp");
        QCOMPARE(rec.size(), kIdCardRecordSize);
        const IdCardFields f = parseIdCardRecord(rec);
        QCOMPARE(f.name, c.name);
        QCOMPARE(f.sex, c.sex);
        QCOMPARE(f.nation, c.nation);
        QCOMPARE(f.address, c.address);
        QCOMPARE(f.idNumber, c.idNumber);
        QCOMPARE(f.photoPath, QString("/p/zp.bmp"));
        // Cut at 200 bytes the record ends before the photo path is complete, and the parser must
        // give an empty path.
        QCOMPARE(parseIdCardRecord(rec.left(200)).photoPath, QString());  // short record
    }

    // "读卡" in the new-tenant dialog drives the device in the library's order;
    // the photo is shown and then removed from the reader's folder.
    void readingThroughDialog()
    {
        test::TestEnv env;
        SimulatedIdCardDevice device(env.path("idphoto"));
        device.card = card();
        DeviceIdCardReader reader(&device);
        // The reader goes into the context before the dialog is built, because the three photo
        // settings are already expected once it is shown. Device and reader are declared first and
        // so outlive the dialog.
        env.ctx.idCard = &reader;
        TFormfkxx dlg(env.ctx, nullptr);
        dlg.show();
        QCOMPARE(device.calls, (QStringList{"Syn_SetPhotoPath(1)", "Syn_SetPhotoType(1)", "Syn_SetPhotoName(1)"}));
        device.calls.clear();
        dlg.fields()->Edit4->setText("0755-1");
        env.prompter.answers = {true};
        child<QPushButton>(&dlg, "spSkinButton2")->click();
        QCOMPARE(device.calls,
                 (QStringList{"Syn_OpenPort(1001)", "Syn_SetSexType(1)", "Syn_SetNationType(1)", "Syn_SetBornType(2)",
                              "Syn_SetUserLifeBType(3)", "Syn_SetUserLifeEType(4,1)", "Syn_SetMaxRFByte(1001,80,0)",
                              "Syn_StartFindIDCard(1001,0)", "Syn_SelectIDCard(1001,0)", "Syn_ReadMsg(1001,0)",
                              "Syn_ClosePort(1001)"}));
        QCOMPARE(dlg.fields()->Edit1->text(), QStringLiteral("欧阳娜娜"));
        QCOMPARE(dlg.fields()->Edit2->text(), QString("11010119900101123X"));
        QCOMPARE(dlg.fields()->Edit3->text(), QStringLiteral("北京市东城区某街道1号"));
        QCOMPARE(dlg.fields()->ComboBox2->currentText(), QStringLiteral("身份证"));
        QCOMPARE(dlg.fields()->Edit4->text(), QString("0755-1"));
        QCOMPARE(env.beeper.beeps, 1);
        QVERIFY(!QFile::exists(env.path("idphoto/zp.bmp")));  // shown, then removed
        bool shown = false;
        // The photo's label is not addressed by name: one label with a pixmap is enough, and it
        // still holds the picture although the file is gone.
        for (QLabel* l : dlg.findChildren<QLabel*>())
            shown = shown || !l->pixmap().isNull();
        QVERIFY(shown);

        // No card on the reader, and a reader that is not connected.
        device.card.reset();
        device.calls.clear();
        env.prompter.clear();
        child<QPushButton>(&dlg, "spSkinButton2")->click();
        // mid(1) drops the first prompt text, so the comparison covers only the error and the hint
        // after it.
        QCOMPARE(env.prompter.texts().mid(1), (QStringList{"读取身份证信息错误", "请您确认是否接好二代证阅读器!"}));
        // A failed reading must still release the port.
        QCOMPARE(device.calls.last(), QString("Syn_ClosePort(1001)"));
        device.connected = false;
        env.prompter.clear();
        child<QPushButton>(&dlg, "spSkinButton2")->click();
        QCOMPARE(env.prompter.texts().mid(1), (QStringList{"打开端口失败", "请您确认是否接好二代证阅读器!"}));
    }

    // A record naming a file outside the reader's own folder, or a link, never
    // makes the dialog delete it.
    void photoOutsideFolderIsKept()
    {
        test::TestEnv env;
        QDir().mkpath(env.path("idphoto"));
        const QString outside = env.path("precious.png");
        QFile f(outside);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pngBytes());
        f.close();
        QVERIFY(QFile::link(outside, env.path("idphoto/link.png")));

        // Only the read is replaced: it reports the ordinary card, but with whatever path the test
        // put into named.
        struct LyingDevice : SimulatedIdCardDevice {
            using SimulatedIdCardDevice::SimulatedIdCardDevice;
            QString named;
            int Syn_ReadMsg(int, int, char* record) override
            {
                // Here card is the inherited member, not the helper function above; it is
                // dereferenced, so it must be set before the button is pressed.
                const QByteArray r = makeRecord(*card, named);
                memcpy(record, r.constData(), size_t(kIdCardRecordSize));
                return 0;
            }
        } device(env.path("idphoto"));
        device.card = card();
        DeviceIdCardReader reader(&device);
        env.ctx.idCard = &reader;
        TFormfkxx dlg(env.ctx, nullptr);
        dlg.show();
        // The second path begins with the reader's folder but climbs out of it, and the third lies
        // inside it but points outside, so comparing path prefixes would not be enough.
        for (const QString& named : {outside, env.path("idphoto/../precious.png"), env.path("idphoto/link.png")}) {
            device.named = named;
            env.prompter.answers = {true};
            child<QPushButton>(&dlg, "spSkinButton2")->click();
            QVERIFY(QFile::exists(outside));
            // exists() follows links, so the link itself has to be checked with isSymLink.
            QVERIFY(QFileInfo(env.path("idphoto/link.png")).isSymLink());
        }
    }
};

QTEST_MAIN(TstIdCard)
#include "tst_idcard.moc"

/*
 * Checks text messaging in layers: numbers and texts encoded into SMS-SUBMIT PDUs without a
 * device, then SerialSmsModem talking to a pseudo-terminal that plays the modem, then
 * BackgroundSmsModem waiting for answers while the windows stay alive. The line tests mostly
 * connect through connectTo, script the modem's answers, send, and compare the recorded commands,
 * PDUs and raw bytes. PDUs of long texts are read back by decode, which shares no code with the
 * encoder. A send needs a connection first, and the records are cleared after connecting so that a
 * test sees only its own traffic.
 */
#include "platform/serialsmsmodem.h"
#include "platform/smsmodem.h"
#include "platform/smspdu.h"
#include "support/fakesmsmodem.h"
#include "support/ptymodem.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <mutex>

using lk::SerialSmsModem;
using lk::test::PtyModem;
namespace sms = lk::sms;

namespace {

// The fields of one SMS-SUBMIT as the test reads them back.
struct Decoded {
    // The numeric fields start at -1, a value no octet can have, so a field that was not read
    // cannot pass for a real one.
    int firstOctet = -1;
    int udl = -1;
    QByteArray udh;  // empty without a header
    QString text;
    // Octets after the service centre part, which is the number AT+CMGS announces.
    int tpduLength = -1;
};

// Walks the octets with a running index, so the order of the steps is the order of the fields. It
// expects a complete PDU with two-octet characters and does no bounds checks of its own.
Decoded decode(const QString& hex)
{
    const QByteArray b = QByteArray::fromHex(hex.toLatin1());
    Decoded d;
    // The first octet gives the length of the service centre part, and neither it nor that part
    // counts. A PDU of 20 octets starting with 00 gives 20 - 1 - 0 = 19.
    d.tpduLength = int(b.size()) - 1 - quint8(b.at(0));
    int i = 1 + quint8(b.at(0));
    d.firstOctet = quint8(b.at(i++));
    ++i;  // message reference
    const int digits = quint8(b.at(i++));
    // Digits are packed two to an octet and an odd count is rounded up: 13 digits take 7 octets,
    // so with the type octet the index moves by 8.
    i += 1 + (digits + 1) / 2;  // type of address, semi-octets
    i += 3;                     // PID, DCS, validity
    d.udl = quint8(b.at(i++));
    QByteArray ud = b.mid(i);
    // Bit 0x40 of the first octet says that the user data begins with a header: it is set in 0x51
    // and clear in 0x11.
    if (d.firstOctet & 0x40) {
        // The header's length octet does not count itself, hence the 1 + udhl: a value of 5 means
        // six octets to take off before the text.
        const int udhl = quint8(ud.at(0));
        d.udh = ud.left(1 + udhl);
        ud = ud.mid(1 + udhl);
    }
    // Each character is two octets, high one first, so 4F 60 becomes U+4F60. The quint8 casts keep
    // octets from 0x80 up from being sign-extended, and a leftover odd octet is ignored.
    for (int k = 0; k + 1 < ud.size(); k += 2)
        d.text.append(QChar(char16_t(quint8(ud.at(k)) << 8 | quint8(ud.at(k + 1)))));
    return d;
}

// The CMGS lengths the modem was given, in order.
QList<int> cmgsLengths(const QStringList& commands)
{
    QList<int> out;
    // The prefix is 8 characters long, so "AT+CMGS=19" yields 19.
    for (const QString& c : commands)
        if (c.startsWith(QLatin1String("AT+CMGS=")))
            out.append(c.mid(8).toInt());
    return out;
}

// Short limits let the tests with a silent modem finish quickly. The elapsed-time checks of 2000
// and 3000 ms below rely on them, so raising a value here may mean raising those too.
SerialSmsModem::Timeouts fastTimeouts()
{
    SerialSmsModem::Timeouts t;
    t.commandMs = 500;
    t.promptMs = 300;
    t.submitMs = 300;
    t.drainMs = 30;
    return t;
}

// A modem that answers each call only when the test lets it.
class GatedModem : public lk::SmsModem {
public:
    // Blocks the calling thread until the test answers, then reports success without touching the
    // name. It must not be called directly from the thread that is to call answerOne, or neither
    // would go on.
    int Sms_Connection(int, int, QString*) override
    {
        gate();
        return 1;
    }
    int Sms_Send(const QString&, const QString&) override
    {
        gate();
        return 1;
    }
    // Grants one more call. Grants add up, so one given before the call arrives is not lost.
    void answerOne()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_allowed;
        m_changed.notify_all();
    }
    // Counts the calls that reached the modem, answered or not. It is atomic because the test
    // reads it without taking the mutex.
    std::atomic<int> asked{0};

private:
    // Each call takes a number and waits until more calls than that are allowed: the first gets 0
    // and passes once m_allowed is 1, the second gets 1 and needs 2. Calls are therefore released
    // in the order they came, and the predicate covers both early grants and spurious wake-ups.
    void gate()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const int mine = asked++;
        m_changed.wait(lock, [&] { return mine < m_allowed; });
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Guarded by m_mutex and only ever raised, since the numbers handed out in gate are running
    // totals too.
    int m_allowed = 0;
};

// A main window as the program's: closing it ends the program.
class MainWindow : public QWidget {
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        ++closes;
        e->accept();
        QCoreApplication::quit();
    }
};

}  // namespace

// Each slot is a test of its own, and one ending in _data supplies the rows for the slot of the
// same name. The class has no data members, so nothing carries over from one test to the next.
class TestSmsModem : public QObject {
    Q_OBJECT

private slots:
    void singlePduBytes_data();
    void singlePduBytes();
    void numberValidation_data();
    void numberValidation();
    void longTextSplitsIntoParts_data();
    void longTextSplitsIntoParts();
    void partsNeverCutASurrogatePair();
    void tooLongTextIsRefused();
    void portMapping();

    void constructorOpensNothing();
    void connectHandshakeAndChipName();
    void connectFailures();
    void sendAccepted();
    void sendLongTextAsConcatenatedParts();
    void failedSendReturnsZeroAndNextSendWorks_data();
    void failedSendReturnsZeroAndNextSendWorks();
    void invalidNumbersWriteNothing();
    void lostPortFailsWithoutHanging();

    void fakeModemScripts();
    void backgroundConnection();
    void waitTakesNoInputAndHonoursTheCloseBox();

private:
    // Starts a pty modem and connects a SerialSmsModem to it.
    bool connectTo(PtyModem& pty, SerialSmsModem& modem, QString* chip = nullptr);
};

// The expected hex is spelled out field by field instead of being computed, so the encoder is
// compared with fixed octets. The length column leaves out the leading 00: the first row has 20
// octets and expects 19.
void TestSmsModem::singlePduBytes_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("tpduLength");

    // SMSC "00" | first octet 11 (SUBMIT, relative VP) | MR 00 | DA: digit count,
    // type, swapped semi-octets with F filler | PID 00 | DCS 08 | VP AA | UDL | UD
    QTest::newRow("international, Chinese") << "+8613800138000" << QStringLiteral("你好")
                                            << QString("00"
                                                       "11"
                                                       "00"
                                                       "0D"
                                                       "91"
                                                       "683108108300F0"
                                                       "00"
                                                       "08"
                                                       "AA"
                                                       "04"
                                                       "4F60"
                                                       "597D")
                                            << 19;
    // Without a plus the type octet is 81 instead of 91. Eleven digits need six octets, the last
    // padded with F, which gives 4 + 6 + 4 + 4 = 18.
    QTest::newRow("national, ASCII") << "13800138000"
                                     << "Hi"
                                     << QString("00"
                                                "11"
                                                "00"
                                                "0B"
                                                "81"
                                                "3108108300F0"
                                                "00"
                                                "08"
                                                "AA"
                                                "04"
                                                "0048"
                                                "0069")
                                     << 18;
    // Twelve digits fill six octets exactly. An empty text still gives one PDU, with data length
    // 00 and nothing after it.
    QTest::newRow("even digit count, no filler, empty text") << "+861380013800"
                                                             << ""
                                                             << QString("00"
                                                                        "11"
                                                                        "00"
                                                                        "0C"
                                                                        "91"
                                                                        "683108108300"
                                                                        "00"
                                                                        "08"
                                                                        "AA"
                                                                        "00")
                                                             << 14;
    // The blanks around the number are dropped before the digits are counted, so the count is 05
    // and not 07.
    QTest::newRow("short code with blanks around") << " 10086 "
                                                   << "A1"
                                                   << QString("00"
                                                              "11"
                                                              "00"
                                                              "05"
                                                              "81"
                                                              "0180F6"
                                                              "00"
                                                              "08"
                                                              "AA"
                                                              "04"
                                                              "0041"
                                                              "0031")
                                                   << 15;
    // The carriage return goes out as the hex digits 000D, so it cannot end a command on the line.
    // Ten characters make 20 octets, which is 14 in hex, and 11 + 20 = 31 in all.
    QTest::newRow("typed AT command is only data") << "10086"
                                                   << "AT+CMGD=1\r"
                                                   << QString("00"
                                                              "11"
                                                              "00"
                                                              "05"
                                                              "81"
                                                              "0180F6"
                                                              "00"
                                                              "08"
                                                              "AA"
                                                              "14"
                                                              "0041"
                                                              "0054"
                                                              "002B"
                                                              "0043"
                                                              "004D"
                                                              "0047"
                                                              "0044"
                                                              "003D"
                                                              "0031"
                                                              "000D")
                                                   << 31;
    // Half of a surrogate pair (a broken paste) goes as U+FFFD; a whole pair stays.
    const QString high = QString(QChar(0xD83D)), low = QString(QChar(0xDE00));
    // These are 11 octets; the length octet and four octets of text bring them to 16, or 15
    // without the leading 00, as in the rows below.
    const QString head = "00110005810180F60008AA";  // up to the data length
    QTest::newRow("lone high surrogate at the end") << "10086" << "A" + high << head + "04" + "0041FFFD" << 15;
    QTest::newRow("lone low surrogate at the start") << "10086" << low + "B" << head + "04" + "FFFD0042" << 15;
    // Both halves are present, but in this order neither belongs to the other, so each is replaced
    // on its own.
    QTest::newRow("pair in the wrong order") << "10086" << low + high << head + "04" + "FFFDFFFD" << 15;
    // The letter after the lone half must survive: only the half itself is replaced.
    QTest::newRow("high surrogate before a letter") << "10086" << high + "C" << head + "04" + "FFFD0043" << 15;
    QTest::newRow("whole pair") << "10086" << high + low << head + "04" + "D83DDE00" << 15;
}

void TestSmsModem::singlePduBytes()
{
    QFETCH(QString, number);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(int, tpduLength);

    // The reference 0x42 must not show up anywhere: a single PDU has no header to carry it, and
    // the expected message reference octet is 00.
    const QList<sms::SubmitPdu> pdus = sms::encodeSubmitPdus(number, text, 0x42);
    QCOMPARE(pdus.size(), 1);
    QCOMPARE(pdus[0].hex, expected);
    QCOMPARE(pdus[0].tpduLength, tpduLength);
}

// A valid number has 3 to 20 ASCII digits after an optional leading plus. The rows sit on both
// sides of each limit: 2 and 3 digits, 20 and 21.
void TestSmsModem::numberValidation_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("valid");
    QTest::newRow("mobile") << "13800138000" << true;
    QTest::newRow("international") << "+8613800138000" << true;
    QTest::newRow("three digits") << "110" << true;
    QTest::newRow("twenty digits") << "12345678901234567890" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank") << "   " << false;
    QTest::newRow("plus only") << "+" << false;
    QTest::newRow("two digits") << "12" << false;
    QTest::newRow("21 digits") << "123456789012345678901" << false;
    QTest::newRow("letter") << "1380013800a" << false;
    QTest::newRow("command injection") << "13800;AT+CMGD" << false;
    QTest::newRow("carriage return") << "13800138000\rAT" << false;
    // Only blanks at the ends are forgiven, as the " 10086 " row above shows; one between digits
    // makes the number invalid.
    QTest::newRow("inner blank") << "138 0013 8000" << false;
    QTest::newRow("double plus") << "++8613800138000" << false;
    QTest::newRow("plus inside") << "86+13800138000" << false;
    QTest::newRow("dash") << "+86-13800138000" << false;
    // Qt's QChar::isDigit accepts these characters as digits, so the check has to compare with
    // ASCII 0 to 9.
    QTest::newRow("full-width digits") << QStringLiteral("１３８００１３８０００") << false;
}

void TestSmsModem::numberValidation()
{
    QFETCH(QString, number);
    QFETCH(bool, valid);
    QCOMPARE(sms::isValidNumber(number), valid);
    // The encoder must refuse exactly the numbers the validator refuses, and it does so with an
    // empty list.
    QCOMPARE(sms::encodeSubmitPdus(number, "x").isEmpty(), !valid);
}

// A single message holds 140 octets, or 70 characters of two octets. In a split message the
// six-octet header leaves 134 octets, or 67 characters, so 71 characters become 67 + 4.
void TestSmsModem::longTextSplitsIntoParts_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<int>>("partSizes");
    QTest::newRow("70 fits one") << 70 << QList<int>{70};
    QTest::newRow("71 needs two") << 71 << QList<int>{67, 4};
    QTest::newRow("134 is two full") << 134 << QList<int>{67, 67};
    QTest::newRow("135 needs three") << 135 << QList<int>{67, 67, 1};
    // Nine full parts hold 603 characters, which leaves 9 for the tenth.
    QTest::newRow("600 plus signature") << 612 << QList<int>{67, 67, 67, 67, 67, 67, 67, 67, 67, 9};
}

void TestSmsModem::longTextSplitsIntoParts()
{
    QFETCH(int, length);
    QFETCH(QList<int>, partSizes);

    QString text;
    // As no character repeats, parts that are swapped, doubled or cut short show up when the
    // joined text is compared.
    for (int i = 0; i < length; ++i)
        text.append(QChar(char16_t(0x4E00 + i)));  // distinct CJK characters
    const quint8 ref = 0xA5;
    const QList<sms::SubmitPdu> pdus = sms::encodeSubmitPdus("+8613800138000", text, ref);
    // This has to hold before the loop, which indexes partSizes by the part number.
    QCOMPARE(pdus.size(), partSizes.size());

    QString joined;
    for (int p = 0; p < pdus.size(); ++p) {
        const Decoded d = decode(pdus[p].hex);
        QCOMPARE(d.tpduLength, pdus[p].tpduLength);
        QCOMPARE(d.text.size(), partSizes[p]);
        if (pdus.size() == 1) {
            QCOMPARE(d.firstOctet, 0x11);
            QVERIFY(d.udh.isEmpty());
            QCOMPARE(d.udl, 2 * partSizes[p]);
        } else {
            QCOMPARE(d.firstOctet, 0x51);  // header indicator set
            // The length is given because the middle octet is NUL and would otherwise end the
            // array after one octet.
            const QByteArray udh{"\x05\x00\x03", 3};
            // The header ends with the reference, the number of parts and the position counted
            // from 1. The first of three parts reads 05 00 03 A5 03 01.
            QCOMPARE(d.udh, udh + char(ref) + char(pdus.size()) + char(p + 1));
            // The data length includes the header: a full part gives 6 + 2 * 67 = 140, exactly the
            // limit checked below.
            QCOMPARE(d.udl, 6 + 2 * partSizes[p]);
        }
        QVERIFY(d.udl <= 140);
        joined += d.text;
    }
    QCOMPARE(joined, text);
}

void TestSmsModem::partsNeverCutASurrogatePair()
{
    // An emoji straddles the 67th/68th code units.
    const QString text = QString(66, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F600")
                         + QString(10, QLatin1Char('b'));
    const QList<QString> parts = sms::splitText(text);
    QCOMPARE(parts.size(), 2);
    // The first part stops at 66 characters, one short of the limit, so that the emoji moves whole
    // into the second part with the ten letters.
    QCOMPARE(parts[0], QString(66, QLatin1Char('a')));
    QCOMPARE(parts[0] + parts[1], text);
}

void TestSmsModem::tooLongTextIsRefused()
{
    // The number of parts has to fit into one header octet, so 255 parts of 67 characters, 17085
    // in all, are the most. One character more gives an empty list and not a shortened message.
    QCOMPARE(sms::encodeSubmitPdus("10086", QString(67 * 255, QLatin1Char('x'))).size(), 255);
    QVERIFY(sms::encodeSubmitPdus("10086", QString(67 * 255 + 1, QLatin1Char('x'))).isEmpty());
}

void TestSmsModem::portMapping()
{
    // Port 0 has a device of its own; from 1 on the serial devices count from zero, so port 4 is
    // ttyS3. A negative port gives an empty path.
    QCOMPARE(sms::defaultPortDevice(0), QString("/dev/ircomm0"));
    QCOMPARE(sms::defaultPortDevice(1), QString("/dev/ttyS0"));
    QCOMPARE(sms::defaultPortDevice(4), QString("/dev/ttyS3"));
    QVERIFY(sms::defaultPortDevice(-1).isEmpty());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The mapper is made before the file exists and still has to find the entries written below,
    // so it must read the file when asked and not when created.
    const auto mapper = sms::portMapperForFolder(dir.path());
    QCOMPARE(mapper(2), QString("/dev/ttyS1"));  // no file yet

    QFile conf(dir.filePath("smsports.conf"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // Besides two good entries, one with blanks around it, the file has a comment, an empty line,
    // a line without an equals sign, a key that is no number and an entry without a device. None
    // of these may spoil the good ones.
    conf.write("# USB modem\n 1 = /dev/ttyUSB0 \n\nbad line\nx=/dev/null\n3=\n0=/dev/rfcomm0\n");
    // Closing flushes the text to disk; without it the mapper could still see an empty file.
    conf.close();
    QCOMPARE(mapper(1), QString("/dev/ttyUSB0"));
    QCOMPARE(mapper(0), QString("/dev/rfcomm0"));
    QCOMPARE(mapper(3), QString("/dev/ttyS2"));  // empty entry falls back
    QCOMPARE(mapper(2), QString("/dev/ttyS1"));
}

// Starts the pty first, because its device path is what the modem's mapper hands out. In the tests
// the PtyModem is declared before the modem whose mapper refers to it, so it is destroyed after
// it.
bool TestSmsModem::connectTo(PtyModem& pty, SerialSmsModem& modem, QString* chip)
{
    if (!pty.start()) {
        qWarning("%s", qPrintable(pty.errorString()));
        return false;
    }
    modem.setTimeouts(fastTimeouts());
    QString name;
    const bool ok = modem.Sms_Connection(1, 115200, chip ? chip : &name) != 0;
    // Drops the handshake, so that later checks of commands and raw bytes see only what the test
    // itself sends.
    pty.clearRecords();
    return ok;
}

void TestSmsModem::constructorOpensNothing()
{
    int mapped = 0;
    // The mapper counts how often it is asked. Neither construction nor a send without a
    // connection may look up a device, let alone open it.
    SerialSmsModem modem([&mapped](int) {
        ++mapped;
        return QString("/dev/null");
    });
    QCOMPARE(mapped, 0);
    QVERIFY(!modem.isOpen());
    QCOMPARE(modem.Sms_Send("13800138000", "x"), 0);
    QCOMPARE(mapped, 0);
}

void TestSmsModem::connectHandshakeAndChipName()
{
    PtyModem pty;
    QVERIFY2(pty.start(), qPrintable(pty.errorString()));
    pty.setChipName("SIEMENS MC39i");
    int askedPort = -1;
    SerialSmsModem modem([&](int port) {
        askedPort = port;
        return pty.devicePath();
    });
    modem.setTimeouts(fastTimeouts());

    QString chip = "unchanged";
    QVERIFY(modem.Sms_Connection(2, 115200, &chip) != 0);
    QCOMPARE(askedPort, 2);
    QCOMPARE(chip, QString("SIEMENS MC39i"));
    // The handshake has a fixed order: see that the modem answers, turn its echo off, choose PDU
    // mode, then ask for the model, whose reply becomes the chip name.
    QCOMPARE(pty.commands(), (QStringList{"AT", "ATE0", "AT+CMGF=0", "AT+CGMM"}));
    QVERIFY(!pty.echoOn());
    QVERIFY(modem.isOpen());

    // Connecting again (the parameters window's test) reopens cleanly.
    pty.clearRecords();
    // A null name pointer is allowed, and the full handshake runs again even though the port is
    // already open.
    QVERIFY(modem.Sms_Connection(2, 9600, nullptr) != 0);
    QCOMPARE(pty.commands(), (QStringList{"AT", "ATE0", "AT+CMGF=0", "AT+CGMM"}));
}

void TestSmsModem::connectFailures()
{
    {  // no such device / no device for the port
        // Port 1 maps to a path that does not exist and other ports to an empty one, so the two
        // calls below take both ways of failing. In either case the name must be left as it was.
        SerialSmsModem modem([](int port) { return port == 1 ? QString("/nonexistent/ttyX") : QString(); });
        QString chip = "unchanged";
        QCOMPARE(modem.Sms_Connection(1, 115200, &chip), 0);
        QCOMPARE(modem.Sms_Connection(-1, 115200, &chip), 0);
        QCOMPARE(chip, QString("unchanged"));
        QVERIFY(!modem.isOpen());
    }
    {  // a port with nothing answering
        PtyModem pty;
        QVERIFY2(pty.start(), qPrintable(pty.errorString()));
        pty.setSilent(true);
        SerialSmsModem modem([&](int) { return pty.devicePath(); });
        modem.setTimeouts(fastTimeouts());
        QString chip = "unchanged";
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(modem.Sms_Connection(1, 115200, &chip), 0);
        // The limit shows that silence ends in a timeout; it leaves ample room above the 500 ms
        // allowed for a command.
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(chip, QString("unchanged"));
        QVERIFY(!modem.isOpen());

        // Not connected: a send writes nothing.
        pty.clearRecords();
        QCOMPARE(modem.Sms_Send("13800138000", "x"), 0);
        // Gives bytes written by mistake time to reach the pty; checking at once could miss them.
        QTest::qWait(50);
        QVERIFY(pty.received().isEmpty());
    }
}

void TestSmsModem::sendAccepted()
{
    PtyModem pty;
    SerialSmsModem modem([&](int) { return pty.devicePath(); });
    QVERIFY(connectTo(pty, modem));

    QCOMPARE(modem.Sms_Send("+8613800138000", QStringLiteral("你好")), 1);
    // The announced length is 19 although the PDU line holds 20 octets, because the leading
    // service centre octet is not counted.
    QCOMPARE(pty.commands(), QStringList{"AT+CMGS=19"});
    QCOMPARE(pty.pdus(), QStringList{"0011000D91683108108300F00008AA044F60597D"});
    // Nothing but the command and the hex PDU went over the line.
    QCOMPARE(pty.received(), QByteArray("AT+CMGS=19\r0011000D91683108108300F00008AA044F60597D\x1A"));
}

void TestSmsModem::sendLongTextAsConcatenatedParts()
{
    PtyModem pty;
    SerialSmsModem modem([&](int) { return pty.devicePath(); });
    QVERIFY(connectTo(pty, modem));

    const QString text = QString(100, QChar(0x623F));  // 房 × 100
    // 100 characters split into 67 + 33, so the two sends produce four PDUs: 0 and 1 for the first
    // message, 2 and 3 for the second.
    QCOMPARE(modem.Sms_Send("13800138000", text), 1);
    QCOMPARE(modem.Sms_Send("13800138000", text), 1);

    const QStringList pdus = pty.pdus();
    QCOMPARE(pdus.size(), 4);
    const QList<int> lengths = cmgsLengths(pty.commands());
    QCOMPARE(lengths.size(), 4);
    QString first;
    for (int i = 0; i < 4; ++i) {
        const Decoded d = decode(pdus[i]);
        // Each part is announced with its own length; the shorter second part must not reuse that
        // of the first.
        QCOMPARE(d.tpduLength, lengths[i]);
        QCOMPARE(d.udh.size(), 6);
        QCOMPARE(int(quint8(d.udh[4])), 2);          // parts
        QCOMPARE(int(quint8(d.udh[5])), i % 2 + 1);  // sequence
        if (i < 2)
            first += d.text;
    }
    QCOMPARE(first, text);
    const Decoded a = decode(pdus[0]), b = decode(pdus[1]), c = decode(pdus[2]);
    QCOMPARE(a.udh[3], b.udh[3]);   // one reference per message
    QVERIFY(a.udh[3] != c.udh[3]);  // a new one for the next message
}

void TestSmsModem::failedSendReturnsZeroAndNextSendWorks_data()
{
    // A row lists the modem's reactions to successive AT+CMGS commands. Once the list is used up
    // the modem has to accept again, since the test follows with a send that succeeds.
    QTest::addColumn<QList<PtyModem::Cmgs>>("script");
    using C = PtyModem::Cmgs;
    QTest::newRow("ERROR instead of prompt") << QList<C>{C::ErrorAtCommand};
    QTest::newRow("no prompt") << QList<C>{C::SilentAtCommand};
    // The modem sits at the prompt: without an abort the next command would
    // become message text.
    QTest::newRow("prompt lost") << QList<C>{C::PromptLost};
    QTest::newRow("+CMS ERROR after PDU") << QList<C>{C::ErrorAfterPdu};
    QTest::newRow("no answer after PDU") << QList<C>{C::SilentAfterPdu};
    // One refused part fails the whole message, even though the part before it was accepted.
    QTest::newRow("second part refused") << QList<C>{C::Accept, C::ErrorAfterPdu};
}

void TestSmsModem::failedSendReturnsZeroAndNextSendWorks()
{
    QFETCH(QList<PtyModem::Cmgs>, script);
    PtyModem pty;
    SerialSmsModem modem([&](int) { return pty.devicePath(); });
    QVERIFY(connectTo(pty, modem));

    pty.setCmgsScript(script);
    // A script of two steps needs a message of two parts: 80 characters split into 67 + 13. The
    // other rows use a text that fits one PDU.
    const QString text = script.size() > 1 ? QString(80, QChar(0x79DF)) : QStringLiteral("租金到期");
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(modem.Sms_Send("13800138000", text), 0);
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    // A refused or unanswered message is no reason to drop the connection, and the next send goes
    // out without connecting again.
    QVERIFY(modem.isOpen());

    pty.clearRecords();
    QCOMPARE(modem.Sms_Send("13900139000", QStringLiteral("你好")), 1);
    // Exactly one command and one PDU with the new text show that nothing of the failed message
    // was left on the line. Eleven digits and two characters give the length 18.
    QCOMPARE(pty.commands(), QStringList{"AT+CMGS=18"});
    QCOMPARE(pty.pdus().size(), 1);
    QCOMPARE(decode(pty.pdus()[0]).text, QStringLiteral("你好"));
}

void TestSmsModem::invalidNumbersWriteNothing()
{
    PtyModem pty;
    SerialSmsModem modem([&](int) { return pty.devicePath(); });
    QVERIFY(connectTo(pty, modem));

    // Two of these numbers carry command text, one with line ends that would complete a command if
    // the number were written out as typed.
    for (const QString& bad : {QString("1380013800a"), QString(), QString("13800;AT+CMGD"),
                               QString("13800138000\r\nAT+CMGD=1,4\r"), QString("+")})
        QCOMPARE(modem.Sms_Send(bad, "x"), 0);
    // A good send afterwards: the line carries its bytes and nothing before them.
    QCOMPARE(modem.Sms_Send("13800138000", "x"), 1);
    QVERIFY(pty.received().startsWith("AT+CMGS="));
    QCOMPARE(cmgsLengths(pty.commands()).size(), 1);
    QCOMPARE(pty.commands().size(), 1);
    QVERIFY(!pty.received().contains("CMGD"));
}

void TestSmsModem::lostPortFailsWithoutHanging()
{
    PtyModem pty;
    SerialSmsModem modem([&](int) { return pty.devicePath(); });
    QVERIFY(connectTo(pty, modem));

    pty.hangUp();
    QElapsedTimer timer;
    timer.start();
    // The first send meets the broken line and the second the state it leaves behind. Both must
    // return 0, and the limit below covers the two together.
    QCOMPARE(modem.Sms_Send("13800138000", "x"), 0);
    QCOMPARE(modem.Sms_Send("13800138000", "x"), 0);
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));

    // A new connection (another modem) works again.
    PtyModem other;
    SerialSmsModem modem2([&](int) { return other.devicePath(); });
    QVERIFY(connectTo(other, modem2));
    QCOMPARE(modem2.Sms_Send("13800138000", "x"), 1);
}

void TestSmsModem::fakeModemScripts()
{
    lk::test::FakeSmsModem fake;
    QString chip;
    QCOMPARE(fake.Sms_Connection(3, 115200, &chip), 1);
    QCOMPARE(chip, QString("FAKE-GSM"));
    QCOMPARE(fake.connections.size(), 1);
    QCOMPARE(fake.connections[0].port, 3);

    // A result set for a number goes before the script and uses up none of it. So 138 takes the 0,
    // 139 its own 0, 137 the 2, and 136 finds the script empty and gets 1.
    fake.resultForNumber.insert("139", 0);
    fake.scriptedSendResults = {0, 2};
    QCOMPARE(fake.Sms_Send("138", "a"), 0);
    QCOMPARE(fake.Sms_Send("139", "b"), 0);  // per number, script untouched
    QCOMPARE(fake.Sms_Send("137", "c"), 2);
    QCOMPARE(fake.Sms_Send("136", "d"), 1);  // default
    // Failed sends are recorded as well, in the order of the calls.
    QCOMPARE(fake.sent.size(), 4);
    QCOMPARE(fake.sent[1].mobile, QString("139"));
    QCOMPARE(fake.sent[1].text, QString("b"));

    fake.connectResult = 0;
    chip = "kept";
    QCOMPARE(fake.Sms_Connection(1, 9600, &chip), 0);
    QCOMPARE(chip, QString("kept"));
}

// connectInBackground returns before the modem is asked; its answer comes
// through the event loop to a context that still exists, never to one that
// is gone. The calls that wait are served after it, in order.
void TestSmsModem::backgroundConnection()
{
    PtyModem pty;
    QVERIFY2(pty.start(), qPrintable(pty.errorString()));
    pty.setChipName("LK-M35");
    auto serial = std::make_unique<SerialSmsModem>([&](int) { return pty.devicePath(); });
    // The timeouts have to be set now, because the next line gives the modem away to the wrapper.
    serial->setTimeouts(fastTimeouts());
    lk::BackgroundSmsModem modem(std::move(serial));

    QList<int> answers;
    QString chip;
    auto context = std::make_unique<QObject>();
    modem.connectInBackground(1, 115200, context.get(), [&](int result, const QString& name) {
        answers << result;
        chip = name;
    });
    // No events have been processed since the call, so the answer cannot have been delivered yet;
    // QTRY_COMPARE then runs the loop until it is.
    QVERIFY(answers.isEmpty());
    QTRY_COMPARE(answers, QList<int>{1});
    QCOMPARE(chip, QString("LK-M35"));
    QCOMPARE(modem.Sms_Send("13800138000", QStringLiteral("你好")), 1);

    // Silent now: the answer (none) goes nowhere once its context is gone.
    pty.setSilent(true);
    modem.connectInBackground(1, 115200, context.get(), [&](int result, const QString&) { answers << result; });
    // The context goes before the silent modem has run into its timeout, so the callback no longer
    // has anyone to be called for.
    context.reset();
    QCOMPARE(modem.Sms_Send("13800138000", "x"), 0);  // waits behind the connection
    // Delivers whatever may still be queued; a late answer would add a second entry to the list.
    QCoreApplication::processEvents();
    QCOMPARE(answers, QList<int>{1});
    QString untouched = "kept";
    QCOMPARE(modem.Sms_Connection(1, 115200, &untouched), 0);
    QCOMPARE(untouched, QString("kept"));
}

// While a call waits for the modem the windows keep painting but take no
// click, key or shortcut: what they would start must wait for no answer. The
// close box pressed meanwhile is honoured once the answer has come; the
// program then ends, and what its operation goes on to send is not sent.
void TestSmsModem::waitTakesNoInputAndHonoursTheCloseBox()
{
    auto owned = std::make_unique<GatedModem>();
    // Ownership moves to the wrapper in the next line; this reference stays usable as long as the
    // wrapper keeps the modem.
    GatedModem& gated = *owned;
    lk::BackgroundSmsModem modem(std::move(owned));
    MainWindow w;
    auto* edit = new QLineEdit(&w);
    auto* button = new QPushButton(QStringLiteral("确定"), &w);
    auto* layout = new QVBoxLayout(&w);
    layout->addWidget(edit);
    layout->addWidget(button);
    auto* help = new QAction(&w);
    help->setShortcut(Qt::Key_F1);
    w.addAction(help);
    int clicks = 0, helps = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    QObject::connect(help, &QAction::triggered, [&] { ++helps; });
    w.show();
    // The window has to be shown, active and focused first. Otherwise clicks and keys could go
    // astray for that reason, and the checks would pass without showing that the wait blocks them.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QApplication::setActiveWindow(&w);
    edit->setFocus();

    // Runs in the wait's loop: the clerk's input, then the modem's answer.
    int closesBeforeTheAnswer = -1;
    const auto whileWaiting = [&](bool pressCloseBox) {
        // The timer fires only when an event loop runs, which is the one inside the waiting call
        // made next. pressCloseBox is captured by value because the parameter is gone by then.
        QTimer::singleShot(0, [&, pressCloseBox] {
            QTest::mouseClick(button, Qt::LeftButton);
            QTest::keyClicks(edit, "abc");
            QTest::keyClick(&w, Qt::Key_F1);
            if (pressCloseBox)
                w.windowHandle()->close();  // as the window system delivers the close box
            closesBeforeTheAnswer = w.closes;
            // The answer is given after all the input, so every click and key falls into the wait.
            // The count of closes is taken just before it, to show that the close box was held
            // back.
            gated.answerOne();
            if (pressCloseBox)
                gated.answerOne();  // for a send after the close, which must not ask
        });
    };

    whileWaiting(false);
    QCOMPARE(modem.Sms_Connection(1, 115200, nullptr), 1);
    QCOMPARE(closesBeforeTheAnswer, 0);
    QCOMPARE(clicks, 0);
    QCOMPARE(edit->text(), QString());
    QCOMPARE(helps, 0);
    // Once it has answered, the window takes input again.
    QTest::mouseClick(button, Qt::LeftButton);
    // The same click and shortcut now work, which proves that the zeros above came from the wait
    // and not from a faulty set-up.
    QTest::keyClick(&w, Qt::Key_F1);
    QCOMPARE(clicks, 1);
    QCOMPARE(helps, 1);

    int sent = -1, sentAfter = -1;
    // The sends start from inside exec, so that the quit in closeEvent has a running loop to end.
    QTimer::singleShot(0, [&] {
        // The input must be queued before the send, since the send does not return until it has
        // been answered.
        whileWaiting(true);
        sent = modem.Sms_Send("13800138000", "x");
        sentAfter = modem.Sms_Send("13800138000", "y");
    });
    QTimer::singleShot(20000, &QCoreApplication::quit);  // a close box lost leaves the program open
    QCoreApplication::exec();
    QCOMPARE(closesBeforeTheAnswer, 0);
    QCOMPARE(w.closes, 1);
    QVERIFY(!w.isVisible());
    QCOMPARE(sent, 1);  // the answer that came is told
    QCOMPARE(sentAfter, 0);
    // One connection and the first send make two; the second send returned 0 without reaching the
    // modem.
    QCOMPARE(gated.asked.load(), 2);
    QCOMPARE(clicks, 1);
}

// The test needs widgets, and with them included this macro creates a QApplication. The moc output
// is included below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestSmsModem)
#include "tst_smsmodem.moc"

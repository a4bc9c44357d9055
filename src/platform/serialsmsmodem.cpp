/*
 * Brings a modem on a serial port to a known state and hands it the PDUs of a text one after
 * another. Sms_Connection must succeed before Sms_Send can do anything. Each request is written by
 * writeAll, then waitFinal or waitPrompt takes lines out of rx_, which readMore fills from the
 * port. A silent or refusing modem leaves the port open during a send, while a serious port error
 * closes it, so the helpers consult isOpen() to tell the two apart.
 */
#include "platform/serialsmsmodem.h"

#include "platform/smspdu.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSerialPort>

namespace lk {

namespace sms {

QString defaultPortDevice(int port)
{
    if (port < 0)
        return {};
    if (port == 0)
        return QStringLiteral("/dev/ircomm0");
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
}

// The first line with this port number and a device wins; one with an empty device is passed over.
// For port 2, "2 = /dev/ttyUSB0" splits at the first '=', and both halves are trimmed.
QString portDeviceFromConfig(const QString& confText, int port)
{
    const QStringList lines = confText.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        bool ok = false;
        const int n = line.left(eq).trimmed().toInt(&ok);
        if (!ok || n != port)
            continue;
        const QString device = line.mid(eq + 1).trimmed();
        if (!device.isEmpty())
            return device;
    }
    return {};
}

PortMapper portMapperForFolder(const QString& programFolder)
{
    return [programFolder](int port) {
        QFile conf(QDir(programFolder).filePath(QStringLiteral("smsports.conf")));
        // A conf file that is missing, unreadable or silent about the port falls through to the
        // default device.
        if (conf.open(QIODevice::ReadOnly | QIODevice::Text)) {
            const QString device = portDeviceFromConfig(QString::fromUtf8(conf.readAll()), port);
            if (!device.isEmpty())
                return device;
        }
        return defaultPortDevice(port);
    };
}

}  // namespace sms

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr char kEsc = 0x1B;

bool isErrorLine(const QByteArray& line)
{
    // Prefixes are compared because a code follows them, as in "+CMS ERROR: 500".
    return line == "ERROR" || line.startsWith("+CMS ERROR") || line.startsWith("+CME ERROR");
}

// The model name out of the AT+CGMM answer; unsolicited lines are skipped and
// only printable ASCII is kept, since the name ends up on the status bar.
QString chipNameFrom(const QStringList& lines)
{
    QStringList parts;
    for (QString line : lines) {
        // Tested before the '+' rule below, which would otherwise drop the answer itself: "+CGMM:
        // M1" gives "M1".
        if (line.startsWith(QLatin1String("+CGMM:")))
            line = line.mid(6);
        else if (line.startsWith(QLatin1Char('+')) || line == QLatin1String("RING")
                 || line.startsWith(QLatin1String("AT"), Qt::CaseInsensitive))
            continue;
        line = line.trimmed();
        if (!line.isEmpty())
            parts.append(line);
    }
    QString name;
    for (QChar c : parts.join(QLatin1Char(' ')))
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            name.append(c);
    return name.left(64).trimmed();
}

}  // namespace

SerialSmsModem::SerialSmsModem(const QString& programFolder) : SerialSmsModem(sms::portMapperForFolder(programFolder))
{}

// The random start makes it unlikely that the first split text after a restart carries the same
// reference as a recent one, whose parts a phone could mix with it.
SerialSmsModem::SerialSmsModem(sms::PortMapper mapper)
    : mapper_(std::move(mapper)), nextReference_(quint8(QRandomGenerator::global()->bounded(256)))
{}

SerialSmsModem::~SerialSmsModem()
{
    close();
}

bool SerialSmsModem::isOpen() const
{
    return port_ && port_->isOpen();
}

// Emptying rx_ keeps bytes of one session from being read as answers in the next. port_ is null
// afterwards, so code that may have come through here must check isOpen() before using it.
void SerialSmsModem::close()
{
    if (port_) {
        if (port_->isOpen())
            port_->close();
        port_.reset();
    }
    rx_.clear();
}

int SerialSmsModem::Sms_Connection(int port, int baud, QString* chipName)
{
    close();
    const QString device = mapper_ ? mapper_(port) : QString();
    if (device.isEmpty() || baud <= 0)
        return 0;

    // Created here and not in the constructor, so that the QSerialPort belongs to the thread that
    // makes the calls; BackgroundSmsModem runs them on its own.
    port_ = std::make_unique<QSerialPort>();
    port_->setPortName(device);
    port_->setBaudRate(baud);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!port_->open(QIODevice::ReadWrite)) {
        close();
        return 0;
    }
    // portFailed() judges by the stored error, which stays until cleared; a leftover one could
    // close a working port at the first time-out.
    port_->clearError();

    // A session left at the "> " prompt would swallow our commands as PDU text.
    abortPending();

    // Only silence earns a second AT; an error answer ends the attempt at once.
    Final f = Final::TimedOut;
    for (int attempt = 0; attempt < 2 && f == Final::TimedOut; ++attempt)
        f = command("AT", timeouts_.commandMs);
    // ATE0 turns the echo off, and AT+CMGF=0 selects PDU mode, in which AT+CMGS takes a length and
    // hex digits.
    if (f == Final::Ok)
        f = command("ATE0", timeouts_.commandMs);
    if (f == Final::Ok)
        f = command("AT+CMGF=0", timeouts_.commandMs);
    if (f != Final::Ok) {
        close();
        return 0;
    }

    // The model name is only shown; a modem that will not tell it still sends.
    QStringList lines;
    QString chip;
    if (command("AT+CGMM", timeouts_.commandMs, &lines) == Final::Ok)
        chip = chipNameFrom(lines);
    // An error or time-out above leaves chip empty and still counts as connected; a port lost
    // meanwhile does not.
    if (!isOpen())
        return 0;
    if (chipName)
        *chipName = chip;
    return 1;
}

// Parts go out in order and the first failure stops the rest. Parts already accepted are not
// recalled, so 0 does not mean that nothing was sent.
int SerialSmsModem::Sms_Send(const QString& mobile, const QString& text)
{
    if (!isOpen() || !sms::isValidNumber(mobile))
        return 0;
    const QList<sms::SubmitPdu> pdus = sms::encodeSubmitPdus(mobile, text, nextReference_);
    if (pdus.isEmpty())
        return 0;
    // Advanced before sending, so a retry of a failed split text gets a new reference; the quint8
    // wraps from 255 to 0.
    if (pdus.size() > 1)
        ++nextReference_;
    for (const sms::SubmitPdu& pdu : pdus) {
        if (!sendPart(pdu.hex, pdu.tpduLength)) {
            abortPending();
            return 0;
        }
    }
    return 1;
}

bool SerialSmsModem::sendPart(const QString& hex, int tpduLength)
{
    discardInput();
    // In PDU mode the length counts TPDU octets without the service centre address, so it cannot
    // be taken from the hex string's size.
    if (!writeAll("AT+CMGS=" + QByteArray::number(tpduLength) + '\r'))
        return false;
    if (waitPrompt(QDeadlineTimer(timeouts_.promptMs)) != Final::Ok)
        return false;
    // Ctrl-Z ends the PDU and submits it; until then the modem takes whatever arrives as message
    // text.
    if (!writeAll(hex.toLatin1() + kCtrlZ))
        return false;
    QStringList lines;
    if (waitFinal(QDeadlineTimer(timeouts_.submitMs), &lines, {}) != Final::Ok)
        return false;
    // A bare OK may be a stale answer; only +CMGS proves the message went out.
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("+CMGS:")))
            return true;
    return false;
}

// Leaves the modem at its command line after a failure: ESC cancels a pending
// "> " prompt, then whatever late answers arrive are thrown away.
void SerialSmsModem::abortPending()
{
    if (!isOpen())
        return;
    if (writeAll(QByteArray(1, kEsc)))
        drainUntilQuiet();
    rx_.clear();
}

// Sorts a failed wait: the listed errors close the port, others such as a plain time-out leave it
// open for another try. After true, port_ must not be touched.
bool SerialSmsModem::portFailed()
{
    if (!port_ || !port_->isOpen())
        return true;
    switch (port_->error()) {
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
    case QSerialPort::OpenError:
    case QSerialPort::NotOpenError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
        close();
        return true;
    default:
        return false;
    }
}

bool SerialSmsModem::writeAll(const QByteArray& data)
{
    if (!isOpen())
        return false;
    if (port_->write(data) != data.size()) {
        portFailed();
        return false;
    }
    // write() only queues the bytes. One deadline covers all the waits below, so a slow port
    // cannot stretch them beyond commandMs in total.
    const QDeadlineTimer deadline(timeouts_.commandMs);
    while (port_->bytesToWrite() > 0) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return false;
        if (!port_->waitForBytesWritten(int(left)) && portFailed())
            return false;
    }
    return true;
}

// False means either time-out or lost port; callers tell them apart with isOpen().
bool SerialSmsModem::readMore(const QDeadlineTimer& deadline)
{
    if (!isOpen())
        return false;
    if (port_->bytesAvailable() > 0) {
        rx_ += port_->readAll();
        return true;
    }
    const qint64 left = deadline.remainingTime();
    if (left <= 0)
        return false;
    if (port_->waitForReadyRead(int(left))) {
        rx_ += port_->readAll();
        return true;
    }
    portFailed();
    return false;
}

// Hands out complete lines only and leaves an unfinished tail in rx_ for the next read. From
// "\r\nOK\r\n+C" it takes "OK"; the next call strips the "\n", returns false and keeps "+C".
bool SerialSmsModem::takeLine(QByteArray* line)
{
    for (;;) {
        qsizetype start = 0;
        while (start < rx_.size() && (rx_.at(start) == '\r' || rx_.at(start) == '\n'))
            ++start;
        rx_.remove(0, start);
        qsizetype end = 0;
        while (end < rx_.size() && rx_.at(end) != '\r' && rx_.at(end) != '\n')
            ++end;
        if (end == rx_.size())
            return false;
        *line = rx_.left(end).trimmed();
        rx_.remove(0, end + 1);
        if (!line->isEmpty())
            return true;
    }
}

// Called before each request, so that a late answer already received is not taken for the new
// one's.
void SerialSmsModem::discardInput()
{
    rx_.clear();
    if (!isOpen())
        return;
    port_->readAll();
    port_->clear(QSerialPort::Input);
}

void SerialSmsModem::drainUntilQuiet()
{
    // Capped, so a modem that chatters without end cannot hold us here.
    const QDeadlineTimer cap(qMax(1, timeouts_.drainMs) * 10);
    // Quiet means one whole drainMs without a byte; at 150 ms the cap ends the loop after about
    // 1500 ms.
    while (isOpen() && !cap.hasExpired()) {
        port_->readAll();
        if (!port_->waitForReadyRead(qMax(1, timeouts_.drainMs))) {
            portFailed();
            break;
        }
    }
    if (isOpen())
        port_->readAll();
    rx_.clear();
}

SerialSmsModem::Final SerialSmsModem::command(const QByteArray& cmd, int timeoutMs, QStringList* lines)
{
    discardInput();
    // A write that fails with the port still open counts as a time-out, so the first AT is tried
    // again.
    if (!writeAll(cmd + '\r'))
        return isOpen() ? Final::TimedOut : Final::PortLost;
    return waitFinal(QDeadlineTimer(timeoutMs), lines, cmd);
}

// Lines already in rx_ are examined before the deadline, so an answer that arrived in time is not
// lost. Lines that are neither echo nor final result, unsolicited ones included, go to the caller.
SerialSmsModem::Final SerialSmsModem::waitFinal(const QDeadlineTimer& deadline, QStringList* lines,
                                                const QByteArray& echo)
{
    for (;;) {
        QByteArray line;
        while (takeLine(&line)) {
            if (!echo.isEmpty() && line == echo)
                continue;
            if (line == "OK")
                return Final::Ok;
            if (isErrorLine(line))
                return Final::Error;
            if (lines)
                lines->append(QString::fromLatin1(line));
        }
        if (deadline.hasExpired())
            return Final::TimedOut;
        // A failed read with the port still open goes round again, and the deadline check ends the
        // loop.
        if (!readMore(deadline) && !isOpen())
            return Final::PortLost;
    }
}

SerialSmsModem::Final SerialSmsModem::waitPrompt(const QDeadlineTimer& deadline)
{
    for (;;) {
        QByteArray line;
        while (takeLine(&line)) {
            if (line.startsWith('>')) {
                rx_.clear();
                return Final::Ok;
            }
            if (isErrorLine(line))
                return Final::Error;
        }
        // The prompt is "> " with no line end after it.
        if (rx_.trimmed().startsWith('>')) {
            // takeLine never returns a prompt without a line end, so it is found in the tail;
            // clearing it keeps the '>' out of the next answer.
            rx_.clear();
            return Final::Ok;
        }
        if (deadline.hasExpired())
            return Final::TimedOut;
        if (!readMore(deadline) && !isOpen())
            return Final::PortLost;
    }
}

// Ownership passes down the chain, and no port is opened until the first Sms_Connection.
std::unique_ptr<SmsModem> programSmsModem(const QString& programFolder)
{
    return std::make_unique<BackgroundSmsModem>(std::make_unique<SerialSmsModem>(programFolder));
}

}  // namespace lk

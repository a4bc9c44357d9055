#pragma once
// The real SMS modem: a GSM modem on a serial port, driven with AT commands
// in PDU mode. Every wait is bounded, so a dead or silent modem costs at most
// the time-outs below and never hangs the caller; the program runs it on a
// thread of its own (programSmsModem), where those waits stop no window.
#include "platform/smsmodem.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QStringList>
#include <functional>
#include <memory>

class QSerialPort;

namespace lk {

namespace sms {
// Maps the numbered port setting to a serial device.
using PortMapper = std::function<QString(int port)>;

// 0 is the infrared port "/dev/ircomm0"; n is the n-th serial port "/dev/ttyS{n-1}".
// Empty for a negative port.
QString defaultPortDevice(int port);

// The device for port in the text of a smsports.conf file ("1=/dev/ttyUSB0"
// lines; blank lines and lines starting with '#' ignored). Empty when the
// text does not name that port.
QString portDeviceFromConfig(const QString& confText, int port);

// smsports.conf in programFolder when it names the port, else the default.
// The file is read at each connection, not when the mapper is made.
PortMapper portMapperForFolder(const QString& programFolder);
}  // namespace sms

class SerialSmsModem : public SmsModem {
public:
    struct Timeouts {
        int commandMs = 2000;  // a plain AT command's final result
        int promptMs = 5000;   // the "> " prompt after AT+CMGS
        int submitMs = 30000;  // +CMGS/OK after the PDU went out
        int drainMs = 150;     // quiet time when flushing stale input
    };

    // Nothing is opened here; Sms_Connection opens the port.
    explicit SerialSmsModem(const QString& programFolder);
    explicit SerialSmsModem(sms::PortMapper mapper);
    ~SerialSmsModem() override;

    SerialSmsModem(const SerialSmsModem&) = delete;
    SerialSmsModem& operator=(const SerialSmsModem&) = delete;

    int Sms_Connection(int port, int baud, QString* chipName) override;
    int Sms_Send(const QString& mobile, const QString& text) override;

    void setTimeouts(const Timeouts& t) { timeouts_ = t; }
    bool isOpen() const;
    // Closes the port; Sms_Send fails until the next Sms_Connection.
    void close();

private:
    enum class Final { Ok, Error, TimedOut, PortLost };

    bool writeAll(const QByteArray& data);
    bool readMore(const QDeadlineTimer& deadline);
    bool takeLine(QByteArray* line);
    void discardInput();
    void drainUntilQuiet();
    Final command(const QByteArray& cmd, int timeoutMs, QStringList* lines = nullptr);
    Final waitFinal(const QDeadlineTimer& deadline, QStringList* lines, const QByteArray& echo);
    Final waitPrompt(const QDeadlineTimer& deadline);
    bool sendPart(const QString& hex, int tpduLength);
    void abortPending();
    bool portFailed();

    sms::PortMapper mapper_;
    std::unique_ptr<QSerialPort> port_;
    QByteArray rx_;
    Timeouts timeouts_;
    quint8 nextReference_ = 0;
};

// The program's modem: the serial modem of the folder's ports (see
// sms::portMapperForFolder), its exchange on a thread of its own.
std::unique_ptr<SmsModem> programSmsModem(const QString& programFolder);

}  // namespace lk

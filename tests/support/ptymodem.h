#pragma once
// A GSM modem on a pseudo-terminal for tests of the serial SMS layer: the code
// under test opens devicePath() like any serial port; a thread on the master
// side answers AT commands and records everything it receives.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <thread>

namespace lk::test {

class PtyModem {
public:
    // How the modem answers one AT+CMGS.
    enum class Cmgs {
        Accept,           // "> ", then +CMGS: <mr> and OK after the PDU
        ErrorAtCommand,   // ERROR instead of the prompt
        SilentAtCommand,  // no prompt, no answer
        PromptLost,       // waits for a PDU but the "> " never reaches the line
        ErrorAfterPdu,    // prompt, then +CMS ERROR after the PDU
        SilentAfterPdu,   // prompt, then no answer after the PDU
    };

    PtyModem();
    ~PtyModem();
    PtyModem(const PtyModem&) = delete;
    PtyModem& operator=(const PtyModem&) = delete;

    // Makes the pty and starts answering; false (with errorString()) when the
    // system has no pseudo-terminals to give.
    bool start();
    QString devicePath() const { return devicePath_; }
    QString errorString() const { return error_; }

    // Answer to AT+CGMM; default "LK-M35".
    void setChipName(const QByteArray& name);
    // Answer nothing at all (a dead modem on a live port).
    void setSilent(bool silent);
    // One entry per coming AT+CMGS; when used up, the default applies.
    void setCmgsScript(const QList<Cmgs>& script);
    void setDefaultCmgs(Cmgs mode);
    // Closes both sides of the pty, as when the modem is pulled out.
    void hangUp();
    // Writes `text` to the line now, as a late answer of a silent modem.
    void answer(const QByteArray& text);

    QByteArray received() const;   // every byte, in order
    QStringList commands() const;  // command lines, without the CR
    QStringList pdus() const;      // hex text sent after a prompt and ended by Ctrl-Z
    int escapes() const;           // ESC bytes received
    bool echoOn() const;
    void clearRecords();

private:
    void run();
    void feed(char c);
    void handleCommand(const QByteArray& line);
    void handlePdu();
    void reply(const QByteArray& text);
    void stopThread();

    int master_ = -1;
    int slave_ = -1;
    QString devicePath_;
    QString error_;
    std::thread thread_;
    std::atomic<bool> stop_{false};

    mutable std::mutex mutex_;
    // Guarded by mutex_:
    QByteArray chipName_ = "LK-M35";
    bool silent_ = false;
    bool echo_ = true;
    QList<Cmgs> script_;
    Cmgs defaultCmgs_ = Cmgs::Accept;
    QByteArray received_;
    QStringList commands_;
    QStringList pdus_;
    int escapes_ = 0;
    // Parser state, used by the thread only:
    QByteArray line_;
    bool inPrompt_ = false;
    Cmgs pending_ = Cmgs::Accept;
    int messageRef_ = 0;
};

}  // namespace lk::test

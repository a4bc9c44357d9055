#pragma once
// The SMS modem as the windows see it: open once, then send messages one by one.
#include <QString>
#include <functional>
#include <memory>

class QObject;

namespace lk {

class SmsModem {
public:
    virtual ~SmsModem();
    // Opens the modem on the numbered port. Non-zero when it is ready; then
    // *chipName (when given) receives the modem's model name.
    virtual int Sms_Connection(int port, int baud, QString* chipName) = 0;
    // Sends one message to one number over the open connection.
    // 1 means sent; any other value means not sent.
    virtual int Sms_Send(const QString& mobile, const QString& text) = 0;

    // Sms_Connection's result and the chip name.
    using ConnectDone = std::function<void(int result, const QString& chipName)>;
    // Sms_Connection without waiting for it where the modem can: `done` runs
    // later in the thread of `context`, unless the context is gone by then.
    // This one connects at once and calls `done` before it returns.
    virtual void connectInBackground(int port, int baud, QObject* context, ConnectDone done);
};

// Runs another modem's exchange on a thread of its own, so that a missing or
// silent modem spends its time-outs there and not on the windows' thread.
// Sms_Connection and Sms_Send wait for their answer with the busy cursor
// while paints and timers go on; keys, clicks, shortcuts and drops meanwhile
// go nowhere, and a window's close box pressed meanwhile closes it once the
// answer has come. When that ends the program, later calls send nothing and
// return 0. connectInBackground does not wait at all.
class BackgroundSmsModem : public SmsModem {
public:
    explicit BackgroundSmsModem(std::unique_ptr<SmsModem> modem);
    ~BackgroundSmsModem() override;  // waits for an exchange under way

    BackgroundSmsModem(const BackgroundSmsModem&) = delete;
    BackgroundSmsModem& operator=(const BackgroundSmsModem&) = delete;

    int Sms_Connection(int port, int baud, QString* chipName) override;
    int Sms_Send(const QString& mobile, const QString& text) override;
    void connectInBackground(int port, int baud, QObject* context, ConnectDone done) override;

private:
    class Worker;
    int wait(std::function<int(SmsModem&)> job);
    std::unique_ptr<Worker> m_worker;
    bool m_stopped = false;
};

}  // namespace lk

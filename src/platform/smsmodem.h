#pragma once
// The SMS modem as the windows see it: open once, then send messages one by one.
#include <QString>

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
};

}  // namespace lk

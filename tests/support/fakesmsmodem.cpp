/*
 * Fakes an SMS modem that logs each call and answers from results set by the test.
 */
#include "support/fakesmsmodem.h"

namespace lk::test {

int FakeSmsModem::Sms_Connection(int port, int baud, QString* chip)
{
    connections.append({port, baud});
    if (connectResult != 0 && chip)
        *chip = chipName;
    return connectResult;
}

int FakeSmsModem::Sms_Send(const QString& mobile, const QString& text)
{
    sent.append({mobile, text});
    // A listed number returns here and uses up no scripted result.
    if (auto it = resultForNumber.constFind(mobile); it != resultForNumber.constEnd())
        return it.value();
    if (!scriptedSendResults.isEmpty())
        return scriptedSendResults.takeFirst();
    return defaultSendResult;
}

}  // namespace lk::test

#pragma once
// SMS modem double for window tests: records what would have been sent and
// answers with scripted results.
#include "platform/smsmodem.h"

#include <QHash>
#include <QList>
#include <QString>

namespace lk::test {

class FakeSmsModem : public lk::SmsModem {
public:
    struct Connection {
        int port = 0;
        int baud = 0;
    };
    struct Message {
        QString mobile;
        QString text;
    };

    // Sms_Connection's answer.
    int connectResult = 1;
    QString chipName = QStringLiteral("FAKE-GSM");

    // Sms_Send answers: a number listed in resultForNumber always gets its
    // result; otherwise the next scripted result is used, then defaultSendResult.
    QHash<QString, int> resultForNumber;
    QList<int> scriptedSendResults;
    int defaultSendResult = 1;

    // Every call, in order (failed sends included).
    QList<Connection> connections;
    QList<Message> sent;

    int Sms_Connection(int port, int baud, QString* chip) override;
    int Sms_Send(const QString& mobile, const QString& text) override;
};

}  // namespace lk::test

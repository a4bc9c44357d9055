#pragma once
// Who is logged in, the program's flags and the values one window hands to
// the next. Opening, closing or swapping the database file leaves it as it
// is: the connection never changes it.
#include <QString>
#include <memory>

namespace lk {

struct ResultSet;

// The data module's shared run-time state: the logged-in operator, the
// flags and the hand-over values one window leaves for another. Tdbhouse
// carries it, so windows reach it as db.currentOperatorCode and so on.
struct SessionState {
    QString currentOperatorCode = QStringLiteral("admin");
    QString currentOperatorId = QStringLiteral("001");
    bool loginOk = false;
    QString selectedUserCode;
    bool smsReady = false;
    bool roomPickConfirmed = false;
    bool tenantPickConfirmed = false;
    bool rentOutSaved = false;
    int selectedCellIndex = 0;
    int boardScrollX = 1;
    int boardScrollY = 1;
    QString currentContractNo, currentRoomNo, currentRoomName;
    QString selectedDebtNo;
    // Hand-over rows of the due-alarm commands, shown by the due-alarm list.
    std::shared_ptr<const ResultSet> qyj2, qydq;
};

}  // namespace lk

#pragma once
// "单个发短信" and "批量发短信" of the list windows: the grid's rows handed to
// the SMS dialog, with the window's progress line and failure list.
#include "base/services.h"
#include "db/resultrows.h"
#include <functional>

class QLabel;
class QWidget;

namespace lk {

class DataGrid;

using RecipientOf = std::function<SmsRecipient(const Record& row)>;

// The current row; nothing without one.
void smsCurrentRow(AppContext& ctx, QWidget* parent, DataGrid* grid, const RecipientOf& recipientOf,
                   SmsFailurePanel* failures);
// Every row, counting in `progress`; the first row becomes current after a send.
void smsAllRows(AppContext& ctx, QWidget* parent, DataGrid* grid, const RecipientOf& recipientOf,
                const QString& progressWord, QLabel* progress, SmsFailurePanel* failures);

}  // namespace lk

#pragma once
// Small widget helpers shared by the finance windows.
#include <QString>

class QLabel;
class QRadioButton;
class QStatusBar;
class QWidget;

namespace lk {

struct AppContext;
class DataGrid;
class DateField;

namespace fin {

// Enter (not typed) in `from` moves the focus to `to`; an open combo list
// keeps Enter as its choice.
void enterMovesTo(QWidget* from, QWidget* to);

QRadioButton* radio(QWidget* parent, const char* objectName, const QString& caption, bool checked = false);
// A date field whose ">>>" shows while the field has the focus.
DateField* dateField(AppContext& ctx, QWidget* parent, const char* editName, const char* buttonName);
DataGrid* grid(QWidget* parent, const char* objectName);

// A status bar "label | value" as the list windows show their totals.
struct TotalBar {
    QStatusBar* bar = nullptr;
    QLabel* label = nullptr;
    QLabel* value = nullptr;
};
TotalBar totalBar(QWidget* parent, const char* objectName, const QString& label);

}  // namespace fin
}  // namespace lk

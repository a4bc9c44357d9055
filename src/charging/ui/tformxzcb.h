#pragma once
// The meter reading dialog: one water or electricity reading of one room for
// one fee month, kept as a pending charge line.
#include "charging/meters.h"
#include "db/resultrows.h"
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace lk {

struct AppContext;

class TFormxzcb : public QDialog {
    Q_OBJECT
public:
    TFormxzcb(AppContext& ctx, QWidget* parent);

    void reset();                       // empties the fields; year and month of today
    void fillFrom(const Record& line);  // "修改抄表": a listed line
    bool save();                        // "保存"; true when written
    void searchRoom();                  // ">>>"
    void fetchPrevious(bool asked);     // item change, or "上次抄表读数" (asked)

    charging::MeterInput input() const;

signals:
    void readingSaved();

private:
    void recompute();
    QWidget* widgetOf(charging::MeterField f) const;

    AppContext& m_ctx;
    QComboBox* m_area;
    QLineEdit* m_room;
    QPushButton* m_roomSearch;
    QLineEdit* m_roomName;
    QComboBox* m_item;
    QLineEdit* m_building;
    QLineEdit* m_unit;
    QLineEdit* m_note;
    QLineEdit* m_year;
    QLineEdit* m_month;
    QLineEdit* m_slipNo;
    QLineEdit* m_previous;
    QLineEdit* m_current;
    QLineEdit* m_usage;
    QLineEdit* m_price;
    QLineEdit* m_amount;
    QLineEdit* m_tenantId;
    bool m_filling = false;
};

}  // namespace lk

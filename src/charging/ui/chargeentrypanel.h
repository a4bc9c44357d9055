#pragma once
// The charge window's entry panel: the item, then either the plain panel
// (manual number, price, quantity, the property fee's months, amount, fee
// year and month, note) or the meter panel (fee year and month, readings,
// usage, price, amount, note), with live amounts, "保存>>" and "返回".
#include "charging/chargelines.h"
#include "common/hooks.h"
#include <QGroupBox>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lk {

struct AppContext;

class ChargeEntryPanel : public QGroupBox {
    Q_OBJECT
public:
    ChargeEntryPanel(AppContext& ctx, const ChargeHandover& handover, QWidget* parent = nullptr);

    // The items and the defaults of an opening window: the deposit with its
    // price, the current fee year and month.
    void reset();
    void itemChanged();
    void lastReading();  // "上月度数"
    // "保存>>": true when a line was saved (lineSaved() is emitted).
    bool saveLine();

    void showRefusal(const charging::Refusal& r);

signals:
    void lineSaved();
    void backRequested();

private:
    void build();
    void wire();
    void applyPreviousReading();
    charging::LineInput input() const;
    QWidget* widgetFor(charging::ChargeField field) const;
    void recalcPlain();
    void recalcUsage();
    void recalcMeterAmount();

    AppContext& m_ctx;
    ChargeHandover m_ho;
    bool m_recalcBusy = false;

    QComboBox* m_item = nullptr;  // ComboBox1
    // plain panel
    QWidget* m_plain = nullptr;       // pqt
    QLineEdit* m_manualNo = nullptr;  // Edit9
    QLineEdit* m_price = nullptr;     // Edit1
    QLineEdit* m_quantity = nullptr;  // Edit2
    QLabel* m_monthsLabel = nullptr;  // lts
    QLineEdit* m_months = nullptr;    // ets
    QLineEdit* m_amount = nullptr;    // Edit3
    QLineEdit* m_feeYear = nullptr;   // editnf2
    QLineEdit* m_feeMonth = nullptr;  // edityf2
    QLineEdit* m_note = nullptr;      // Edit27
    // meter panel
    QWidget* m_meter = nullptr;              // psdf
    QLineEdit* m_meterYear = nullptr;        // editnf
    QLineEdit* m_meterMonth = nullptr;       // edityf
    QPushButton* m_lastReading = nullptr;    // spSkinButton6
    QLineEdit* m_meterManualNo = nullptr;    // Edit10
    QLineEdit* m_previousReading = nullptr;  // Edit4
    QLineEdit* m_currentReading = nullptr;   // Edit5
    QLineEdit* m_meterUsage = nullptr;       // Edit6
    QLineEdit* m_meterPrice = nullptr;       // Edit7
    QLineEdit* m_meterAmount = nullptr;      // Edit8
    QLineEdit* m_meterNote = nullptr;        // Edit32

    QPushButton* m_save = nullptr;  // spSkinButton13
    QPushButton* m_back = nullptr;  // spSkinButton2
};

}  // namespace lk

#pragma once
#include "base/services.h"
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;

namespace lk {

class DataGrid;

// "其它参数设置": lookup lists, charging switches, SMS settings and the rent
// reminder lead days.
class TFormqtcs : public QWidget {
    Q_OBJECT
public:
    TFormqtcs(AppContext& ctx, QWidget* parent);

    void addLookup();      // "保存" of the lookup list
    void deleteLookup();   // "删除"
    void saveSwitches();   // "保存" of the two switches
    void savePort();       // "保存" of the port
    void saveSignature();  // "保存" of the signature
    void testSend();       // "测试发送"
    void saveLeadDays();   // "保存" of the lead days

private:
    void reloadLookups(bool toLast);
    AppContext& m_ctx;
    QComboBox* m_kind;
    QLineEdit* m_value;
    DataGrid* m_grid;
    QCheckBox* m_feeByArea;
    QCheckBox* m_printReadings;
    QCheckBox* m_smsOn;
    QLineEdit* m_port;
    QLineEdit* m_signature;
    QLineEdit* m_baud;
    QLineEdit* m_mobile;
    QLineEdit* m_leadDays;
    QProgressBar* m_progress;
};

}  // namespace lk

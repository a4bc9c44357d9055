#pragma once
// Print-table rows as the charge window hands them over: one tb_khb row per
// page key (inserted in text order of the key) and one tb_mxb row per line,
// six lines to a key.
#include "charging/report/reportengine.h"
#include <QDateTime>
#include <QDir>
#include <QStringList>
#include <algorithm>

namespace lk::test {

inline QString pageKey(int lineNumber)
{
    const int k = (lineNumber + 5) / 6;
    return QStringLiteral("%1_%1").arg(k);
}

inline QVariantMap receiptHeader(const QString& key)
{
    return {
        {"fjbh", "A101"},
        {"fjmc", "阳光公寓一单元"},
        {"fkxm", "张三"},
        {"lxdh", "13800138000"},
        {"ysje", "100"},
        {"zkje", "5"},
        {"ssje", "95"},
        {"sgdh", ""},
        {"gsdz", "东湖路8号"},
        {"czy", "admin"},
        {"zdlsh", "SF24050100100001"},
        {"dysj", QDateTime(QDate(2024, 5, 1), QTime(0, 0))},
        {"jedx", "玖拾伍元整"},
        {"bz1", "0571-88886666"},
        {"bz2", "谢谢惠顾"},
        {"bz3", ""},
        {"bz4", ""},
        {"bz5", ""},
        {"gsmc", "栖木物业管理有限公司"},
        {"ksrq", "2024-01-01"},
        {"dqrq", "2024-12-31"},
        {"bzsm", "现金支付"},
        {"zdjh", key},
    };
}

// Line n (1-based): an item name that tells the line apart, and readings
// only on electricity and water lines.
inline QVariantMap receiptLine(int n)
{
    const bool power = n % 3 == 1, water = n % 3 == 2;
    const double qty = power ? 50 : water ? 4 : 1;
    const double price = power ? 0.8 : water ? 3.5 : 100 + n;
    return {
        {"zdlsh", "SF24050100100001"},
        {"Fymc", QStringLiteral("费用%1").arg(n)},
        {"dj", price},
        {"ssje", qty * price},
        {"scdbsl", power ? 1000.0 + n : 0.0},
        {"Bcdbsl", power ? 1050.0 + n : 0.0},
        {"scsbsl", water ? 200.0 + n : 0.0},
        {"Bcsbsl", water ? 204.0 + n : 0.0},
        {"sl", qty},
        {"zdjh", pageKey(n)},
        {"bzsm", ""},
    };
}

inline ReportData receiptData(int lines)
{
    ReportData d;
    QStringList keys;
    for (int n = 1; n <= lines; ++n) {
        d.details << receiptLine(n);
        if (!keys.contains(pageKey(n)))
            keys << pageKey(n);
    }
    std::sort(keys.begin(), keys.end());  // text order, as the print table is filled
    for (const auto& k : keys)
        d.headers << receiptHeader(k);
    return d;
}

inline QString shippedTemplate(const QString& name)
{
    return qEnvironmentVariable("LK_SOURCE_DIR") + QStringLiteral("/resources/report/") + name;
}

}  // namespace lk::test

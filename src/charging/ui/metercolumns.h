#pragma once
// Grids of meter lines show the reading columns of one kind at a time.
#include "common/ui/gridview.h"

namespace lk {

// Shows the electricity readings (power) or the water readings, hiding the other pair.
inline void showMeterReadings(DataGrid* grid, bool power)
{
    const auto& cols = grid->model()->columns();
    for (int i = 0; i < cols.size(); ++i) {
        const QString& f = cols[i].field;
        const int column = i + 1;  // after "序号"
        if (f == QLatin1String("scdbsl") || f == QLatin1String("bcdbsl"))
            grid->setColumnHidden(column, !power);
        else if (f == QLatin1String("scsbsl") || f == QLatin1String("bcsbsl"))
            grid->setColumnHidden(column, power);
    }
}

}  // namespace lk

#pragma once
// A written workbook read back (through python3's zipfile): the cells of its
// first sheet, its row count and its column widths.
#include <QChar>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace lk::test {

struct Sheet {
    QJsonObject cells;
    int rows = 0;
    QJsonObject widths;  // by 1-based column number, in Excel character units
    QJsonArray table;    // row by row (from the header row), each cell's text or null
    // The text of sheet row `row` (0: the header), column `column` (from 0); null: empty.
    QJsonValue at(int row, int column) const { return table.at(row).toArray().at(column); }
    double width(int column) const { return widths.value(QString::number(column)).toDouble(); }
    bool has(const QString& ref) const { return cells.contains(ref); }
    QJsonValue value(const QString& ref) const { return cells.value(ref).toObject().value("v"); }
    QString text(const QString& ref) const { return value(ref).toString(); }
    int fmt(const QString& ref) const { return cells.value(ref).toObject().value("fmt").toInt(); }
    // Highest column letter used in a row.
    QChar lastColumn(int row) const
    {
        QChar last;
        for (auto it = cells.begin(); it != cells.end(); ++it)
            if (it.key().mid(1).toInt() == row && (last.isNull() || it.key()[0] > last))
                last = it.key()[0];
        return last;
    }
};


// Empty when python3 cannot read it (a warning says why).
Sheet readXlsx(const QString& path);

}  // namespace lk::test

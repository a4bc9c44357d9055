#pragma once
// A statement the connection prepared once and keeps, with its column and
// parameter names, for the next run of the same text (the connection holds
// at most a few hundred and drops them all when the tables change or the
// connection closes). Between runs a kept statement is reset with no values
// bound; the texts it was bound with live in its own buffer until then.
// Only the connection and Query use it.
#include "db/bindcheck.h"
#include "db/tdbhouse.h"
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace lk {

struct Tdbhouse::Prepared {
    sqlite3_stmt* st = nullptr;
    QStringList columns;
    QHash<QString, int> index;  // lower-case name -> first column of that name
    QStringList params;         // name without ':' of each parameter, by position
    int distinctParams = 0;     // a name used twice in the text is one parameter
    // The query's value of each parameter in the last run: the next run of
    // the same code binds in the same order and finds its values at once.
    std::vector<int> slot;
    // The UTF-8 of the bound texts of the running statement; they stay in
    // place until the statement is reset, so SQLite need not copy them.
    QByteArray texts;
    // Size of the last result: the next run stores its rows without regrowing.
    size_t lastCells = 0;
    qsizetype lastBytes = 0;
    // The text columns its parameters meet, read once where binds are checked.
    std::optional<QVector<bindcheck::ColumnUse>> columnUses;
    ~Prepared() { sqlite3_finalize(st); }

    void readColumns()
    {
        columns.clear();
        index.clear();
        const int cols = sqlite3_column_count(st);
        for (int c = 0; c < cols; ++c) {
            const QString name = QString::fromUtf8(sqlite3_column_name(st, c));
            columns << name;
            const QString key = name.toLower();
            if (!index.contains(key))
                index.insert(key, c);
        }
    }
};

}  // namespace lk

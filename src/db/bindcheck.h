#pragma once
// The check, for the tests, that each text a statement binds says the kind
// its column stores (db/textcolumns.h): a note bound as a one-line field
// would lose its line breaks, a path bound as one would lose its blanks.
// The statement's SQL names the columns: a parameter is mapped to the
// column it is inserted into (by position), set to in an update, or compared
// with ("fjbh = :fjbh", ":d <= dqrq", "fjmc like :p", "fjbh in (:a, :b)",
// "rq between :d0 and :d1"), the column's table found through its alias or
// as the one table of the statement that has such a column. A parameter
// used otherwise (inside an expression) is not checked.
//
// The check runs when the environment says LK_CHECK_BINDS=1 (every test
// does, through ctest) or a test turns it on; the program never pays for it:
// a statement reads its columns once, when it is prepared.
#include "base/fieldtext.h"
#include <QString>
#include <QVector>

namespace lk::bindcheck {

struct ColumnUse {
    QString param;  // without ':'
    QString table, column;
    fieldtext::Stored stored;
};

// Every text column of the table of columns that a parameter of the SQL meets.
QVector<ColumnUse> columnUses(const QString& sql);

bool enabled();
void setEnabled(bool on);

// Called with the message when a text is bound with another kind; by default
// qFatal(), so that no test passes over it. Returns the one before.
using Reporter = void (*)(const QString& message);
Reporter setReporter(Reporter r);

// Reports a text parameter bound as `bound` where a column it meets stores
// another kind.
void verify(const QVector<ColumnUse>& uses, const QString& sql, const QString& param, fieldtext::Stored bound);

}  // namespace lk::bindcheck

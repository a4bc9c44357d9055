/*
 * Gives one SQLite connection the aggregate lk_cents(x), which converts each row's value to whole
 * cents before adding, so the running total is an exact integer, and then registers the
 * collations.
 */
#include "db/sqlfunctions.h"
#include "base/money.h"
#include "db/values.h"
#include "db/collation.h"
#include "db/tdbhouse.h"
#include <sqlite3.h>
#include <QByteArray>

namespace lk {

namespace {

// As ResultRows::number() reads a stored value.
double storedNumber(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    case SQLITE_INTEGER:
        return double(sqlite3_value_int64(v));
    case SQLITE_TEXT:
        return valueToFloat(QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                                        sqlite3_value_bytes(v))));
    case SQLITE_BLOB:
        return valueToFloat(QVariant(
            QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v))));
    // NULL is the only type left, and it reads as 0.
    default:
        return 0;
    }
}

void centsStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // SQLite zeroes this memory on a group's first row and returns the same block for its later
    // rows, so the sum needs no set-up.
    if (auto* sum = static_cast<qint64*>(sqlite3_aggregate_context(ctx, sizeof(qint64))))
        *sum += amountCents(storedNumber(argv[0]));
}

void centsFinal(sqlite3_context* ctx)
{
    // Size 0 allocates nothing: without any rows the pointer is null and the result is 0, where
    // SQLite's sum() gives NULL.
    auto* sum = static_cast<qint64*>(sqlite3_aggregate_context(ctx, 0));
    sqlite3_result_int64(ctx, sum ? *sum : 0);
}

}  // namespace

bool defineSqlFunctions(sqlite3* db)
{
    return sqlite3_create_function_v2(db, "lk_cents", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                                      centsStep, centsFinal, nullptr)
               == SQLITE_OK
           && registerCollations(db);
}

}  // namespace lk

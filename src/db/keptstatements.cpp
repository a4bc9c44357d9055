/*
 * Prepares each SQL text once and hands the kept statement out again when the same text returns. A
 * new text enters the store only after it has passed as one statement with named parameters. A
 * returned reference holds until dropPrepared() empties the store, which a later prepared() may
 * do.
 */
#include "db/keptstatements.h"
#include "base/errors.h"
#include <memory>

namespace lk {

Tdbhouse::Prepared& Tdbhouse::prepared(const QString& sql)
{
    sqlite3* db = handle();
    if (auto it = m_prepared.find(sql); it != m_prepared.end())
        return *it->second;

    const QByteArray text = sql.toUtf8();
    auto p = std::make_unique<Prepared>();
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &p->st, &tail) != SQLITE_OK)
        throwDbError(db, sql);
    // An empty text or a lone comment prepares without error but yields no statement.
    if (!p->st)
        throw DbError(QStringLiteral("空的SQL语句"));
    if (tail && QByteArray(tail).trimmed().size() > 0 && QByteArray(tail).trimmed() != ";")
        throwStatementError(QStringLiteral("一次只能执行一条SQL语句"), sql);
    const int n = sqlite3_bind_parameter_count(p->st);
    for (int i = 1; i <= n; ++i) {
        const char* raw = sqlite3_bind_parameter_name(p->st, i);
        if (!raw)
            throwStatementError(QStringLiteral("SQL里不能有无名参数"), sql);
        const QString name = QString::fromUtf8(raw + 1);
        // SQLite gives :a and @a two positions; without the prefix they are one name, counted
        // once.
        if (!p->params.contains(name))
            ++p->distinctParams;
        p->params << name;
    }
    p->slot.assign(size_t(n), -1);
    p->readColumns();
    // Texts built from values would pile up; a program has a few hundred statements.
    if (m_prepared.size() >= 400)
        dropPrepared();
    return *m_prepared.emplace(sql, std::move(p)).first->second;
}

void Tdbhouse::dropPrepared()
{
    m_prepared.clear();
}

void Tdbhouse::runKept(const QString& sql)
{
    Prepared& p = prepared(sql);
    const int rc = sqlite3_step(p.st);
    // Reset before the throw, so a failed statement too can run again.
    sqlite3_reset(p.st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        throwDbError(m_db, sql);
}

}  // namespace lk

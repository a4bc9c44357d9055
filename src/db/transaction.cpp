#include "db/transaction.h"
#include "db/tdbhouse.h"
#include "base/errors.h"
#include <QString>
#include <algorithm>
#include <sqlite3.h>

namespace lk {

// Savepoints are named by their depth (guards nest strictly), so the same
// few texts recur and run as kept statements.
const Tdbhouse::SavepointTexts& Tdbhouse::savepointTexts(int depth)
{
    while (int(m_savepoints.size()) < depth) {
        const QString name = QStringLiteral("lk_sp") + QString::number(m_savepoints.size() + 1);
        m_savepoints.push_back({QStringLiteral("SAVEPOINT ") + name, QStringLiteral("ROLLBACK TO ") + name,
                                QStringLiteral("RELEASE ") + name});
    }
    return m_savepoints[size_t(depth - 1)];
}

Transaction::Transaction(Tdbhouse& db)
    : m_db(db), m_depth(db.m_savepointDepth + 1), m_began(sqlite3_get_autocommit(db.handle()) != 0)
{
    m_db.finishOpenReads();
    if (m_began)
        m_changesAtBegin = sqlite3_total_changes(db.handle());
    m_db.runKept(m_db.savepointTexts(m_depth).begin);
    ++m_db.m_savepointDepth;
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    m_db.m_savepointDepth = std::max(0, m_db.m_savepointDepth - 1);
    if (!m_db.isOpen())
        return;
    sqlite3* h = m_db.handle();
    // A failed commit, a full disk or an I/O error may have rolled the whole
    // transaction back already: its savepoints are gone with it.
    if (sqlite3_get_autocommit(h) != 0)
        return;
    // Quietly: the failure that brought the guard here has had its stderr
    // line, and one of a rollback refused (a damaged file) would only blur
    // it; the guard that began the transaction, or the connection's close,
    // ends it in any case. That guard rolls back the transaction as a whole:
    // rolled back to its first savepoint and released, it would commit its
    // pages back as they were, the file written anew.
    const QByteArray rollback = m_began ? QByteArray("ROLLBACK")
                                        : (m_db.savepointTexts(m_depth).rollback + QLatin1Char(';')
                                           + m_db.savepointTexts(m_depth).release)
                                              .toUtf8();
    sqlite3_exec(h, rollback.constData(), nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    m_db.runKept(m_db.savepointTexts(m_depth).release);
    m_done = true;
    m_db.m_savepointDepth = std::max(0, m_db.m_savepointDepth - 1);
    if (m_began && sqlite3_total_changes(m_db.handle()) != m_changesAtBegin)
        noteSaved();
}

}  // namespace lk

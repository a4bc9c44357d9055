#include "db/transaction.h"
#include "db/tdbhouse.h"
#include <QString>
#include <algorithm>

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

Transaction::Transaction(Tdbhouse& db) : m_db(db), m_depth(db.m_savepointDepth + 1)
{
    m_db.finishOpenReads();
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
    try {
        m_db.runKept(m_db.savepointTexts(m_depth).rollback);
        m_db.runKept(m_db.savepointTexts(m_depth).release);
    } catch (...) {
    }
}

void Transaction::commit()
{
    m_db.runKept(m_db.savepointTexts(m_depth).release);
    m_done = true;
    m_db.m_savepointDepth = std::max(0, m_db.m_savepointDepth - 1);
}

}  // namespace lk

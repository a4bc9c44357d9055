#pragma once
// A transaction guard. Guards nest strictly (each inside the one opened
// before it), each as a savepoint named by its depth; opening one finishes
// every read left open first, so no statement stays open across a write.
// A guard not committed rolls back what was written under it.
namespace lk {

class Tdbhouse;

// All or nothing: rolls back unless commit() was called. Nests through
// savepoints, so helpers may open one inside a caller's.
class Transaction {
public:
    explicit Transaction(Tdbhouse& db);
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Tdbhouse& m_db;
    int m_depth;  // of this guard's savepoint, from 1
    bool m_began;  // its savepoint began the transaction
    bool m_done = false;
    int m_changesAtBegin = 0;  // the connection's count, when this guard began the transaction
};

}  // namespace lk

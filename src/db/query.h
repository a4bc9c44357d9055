#pragma once
// A statement of the program: SQL added line by line, every value bound by
// name (":name") and kept as given until the statement runs, then run as a
// kept statement of the connection. open() keeps the rows of a SELECT in a
// ResultSet of its own, which stays valid after the query moves on; exec()
// keeps none. Binding a name the SQL does not have, or leaving one of its
// names unbound, throws before anything runs.
//
// The field rules' last net: each text is bound with the way its column
// stores it (fieldtext::Stored, a one-line field unless said otherwise) and
// is cleaned so on every run, whatever the statement does with it. A value
// written is stored clean, and one looked up is looked up as it is stored.
#include "base/fieldtext.h"
#include "db/resultrows.h"
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVarLengthArray>
#include <QVector>
#include <initializer_list>
#include <memory>
#include <utility>

struct sqlite3_stmt;

namespace lk {

class Tdbhouse;
struct SortKey;

// A statement: SQL added line by line, parameters bound by name with typed
// values, then open() (SELECT, rows kept in memory) or exec().
class Query {
public:
    explicit Query(Tdbhouse& db);
    Query(Tdbhouse& db, const QString& sql);

    Query& clear();  // SQL, parameters and rows
    Query& add(const QString& line);
    QString sql() const { return m_sql; }

    Query& bind(const QString& name, const QString& text, fieldtext::Stored kind = fieldtext::Stored::Line);
    Query& bind(const QString& name, const char* text, fieldtext::Stored kind = fieldtext::Stored::Line)
    {
        return bind(name, QString::fromUtf8(text), kind);
    }
    // A search by the start of a text ("fjbh like :p"): the typed text as a
    // one-line field stores it, then "%", so that "A区 " finds "A区".
    Query& bindStartsWith(const QString& name, const QString& typed);
    // The same anywhere in the text: "%", the text as stored, "%".
    Query& bindContains(const QString& name, const QString& typed);
    Query& bindInt(const QString& name, qint64 v);
    Query& bindFloat(const QString& name, double v);
    Query& bindDate(const QString& name, const QDate& d);  // invalid date -> null
    Query& bindDateTime(const QString& name, const QDateTime& dt);
    Query& bindBool(const QString& name, bool v);
    Query& bindBlob(const QString& name, const QByteArray& data);
    Query& bindNull(const QString& name);

    Query& open();  // runs a SELECT and keeps its rows
    // Puts the kept rows in the order of the keys (rows equal in every key
    // keep their order). A large result sorts faster here than in SQLite's
    // sorter, which copies every whole row.
    Query& sortRows(const QVector<SortKey>& keys);
    int exec();     // runs INSERT/UPDATE/DELETE; returns the rows changed
    void close();
    qint64 lastInsertId() const { return m_lastInsertId; }

    // Navigation over the kept rows.
    int recordCount() const { return m_rs ? m_rs->size() : 0; }
    bool isEmpty() const { return recordCount() == 0; }
    bool eof() const { return m_pos >= recordCount(); }
    void first() { m_pos = 0; }
    void next() { ++m_pos; }
    int recNo() const { return m_pos; }

    Record current() const { return Record(m_rs, m_pos); }
    Record at(int row) const { return Record(m_rs, row); }
    // The current row's fields, as Record reads them.
    QString asString(const QString& f) const;
    double asFloat(const QString& f) const;
    qint64 asInt(const QString& f) const;
    QDate asDate(const QString& f) const;
    bool asBool(const QString& f) const;
    QByteArray asBlob(const QString& f) const;
    bool isNull(const QString& f) const;

    std::shared_ptr<const ResultSet> result() const { return m_rs; }
    // Binds the values, as copies, into a statement of the same text that
    // the caller prepared and owns (a read left open between events).
    // Throws DbError for a name without a value.
    void bindCopies(sqlite3_stmt* st) const;

private:
    // A bound value, kept as given until the statement runs.
    struct Param {
        enum Kind : quint8 { Null, Int, Float, Text, Blob };
        QString name;  // without ':'
        Kind kind = Null;
        fieldtext::Stored stored = fieldtext::Stored::Line;  // of a text
        qint64 i = 0;
        double f = 0;
        QString text;
        QByteArray blob;
    };
    void run(bool keepRows);
    Param& param(const QString& name);  // the slot of that name, added when new

    Tdbhouse& m_db;
    QString m_sql;  // the lines joined by '\n'
    int m_lineCount = 0;
    QVarLengthArray<Param, 4> m_params;  // one per name
    std::shared_ptr<ResultSet> m_rs;
    int m_pos = 0;
    qint64 m_lastInsertId = 0;
};

// Adds a row of these texts to `table` unless one with the same texts is
// there. The texts are looked up as they will be stored (one-line fields),
// so one typed with an invisible character finds its twin.
// Table and column names come from the code, never from input. False when
// the row was there.
bool addIfNew(Tdbhouse& db, const char* table, std::initializer_list<std::pair<const char*, QString>> texts);

}  // namespace lk

#include "db/tdbhouse.h"
#include "db/schema.h"
#include "base/text.h"
#include "base/words.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cmath>
#include <sqlite3.h>

namespace lk {

// ---- conversions -------------------------------------------------------

int ResultSet::column(const QString& name) const
{
    return index.value(name.toLower(), -1);
}

QString valueToString(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        return QString();
    case QMetaType::Double:
        return fmtNum(v.toDouble());
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QString::number(v.toLongLong());
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.isNull() ? QString() : v.toString();
    }
}

double valueToFloat(const QVariant& v)
{
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::QString)
        return parseNumber(v.toString()).value_or(0);
    return v.toDouble();
}

qint64 valueToInt(const QVariant& v)
{
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return qint64(std::llround(v.toDouble()));
    if (v.typeId() == QMetaType::QString) {
        if (auto i = parseInteger(v.toString()))
            return *i;
        return qint64(std::llround(parseNumber(v.toString()).value_or(0)));
    }
    return v.toLongLong();
}

QDate valueToDate(const QVariant& v)
{
    if (v.isNull())
        return {};
    return parseDateTime(v.toString()).date();
}

QDateTime valueToDateTime(const QVariant& v)
{
    if (v.isNull())
        return {};
    return parseDateTime(v.toString());
}

bool valueToBool(const QVariant& v)
{
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        return s == QLatin1String("1") || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
            || s == words::kYes;
    }
    return v.toLongLong() != 0;
}

QVariant Record::value(const QString& field) const
{
    if (!m_rs)
        throw DbError(QStringLiteral("数据集没有打开，无法读取字段“%1”").arg(field));
    const int c = m_rs->column(field);
    if (c < 0)
        throw DbError(QStringLiteral("字段“%1”不存在").arg(field));
    if (m_row < 0 || m_row >= m_rs->size())
        throw DbError(QStringLiteral("没有当前记录，无法读取字段“%1”").arg(field));
    return m_rs->rows[m_row][c];
}

// ---- statements --------------------------------------------------------

namespace {

[[noreturn]] void fail(sqlite3* db, const QString& what)
{
    throw DbError(QStringLiteral("数据库错误：%1\n%2").arg(QString::fromUtf8(sqlite3_errmsg(db)), what));
}

struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

QString paramKey(const QString& name)
{
    QString n = name;
    if (n.startsWith(QLatin1Char(':')))
        n.remove(0, 1);
    return n;
}

} // namespace

Query::Query(Tdbhouse& db) : m_db(db) {}
Query::Query(Tdbhouse& db, const QString& sql) : m_db(db) { add(sql); }

Query& Query::clear()
{
    m_lines.clear();
    m_params.clear();
    close();
    return *this;
}

Query& Query::add(const QString& line)
{
    m_lines << line;
    return *this;
}

Query& Query::bind(const QString& name, const QString& text)
{
    m_params.insert(paramKey(name), text.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(text));
    return *this;
}
Query& Query::bindInt(const QString& name, qint64 v) { m_params.insert(paramKey(name), QVariant(qlonglong(v))); return *this; }
Query& Query::bindFloat(const QString& name, double v) { m_params.insert(paramKey(name), QVariant(v)); return *this; }
Query& Query::bindDate(const QString& name, const QDate& d)
{
    m_params.insert(paramKey(name), d.isValid() ? QVariant(fmtDate(d)) : QVariant());
    return *this;
}
Query& Query::bindDateTime(const QString& name, const QDateTime& dt)
{
    m_params.insert(paramKey(name), dt.isValid() ? QVariant(fmtDateTime(dt)) : QVariant());
    return *this;
}
Query& Query::bindBool(const QString& name, bool v) { m_params.insert(paramKey(name), QVariant(qlonglong(v ? 1 : 0))); return *this; }
Query& Query::bindBlob(const QString& name, const QByteArray& data) { m_params.insert(paramKey(name), QVariant(data)); return *this; }
Query& Query::bindNull(const QString& name) { m_params.insert(paramKey(name), QVariant()); return *this; }

void Query::close()
{
    m_rs.reset();
    m_pos = 0;
}

Query& Query::open()
{
    run(true);
    return *this;
}

int Query::exec()
{
    run(false);
    return sqlite3_changes(m_db.handle());
}

void Query::run(bool keepRows)
{
    sqlite3* db = m_db.handle();
    close();
    const QByteArray text = sql().toUtf8();
    Stmt st;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st.s, &tail) != SQLITE_OK)
        fail(db, sql());
    if (!st.s)
        throw DbError(QStringLiteral("空的SQL语句"));
    if (tail && QByteArray(tail).trimmed().size() > 0 && QByteArray(tail).trimmed() != ";")
        throw DbError(QStringLiteral("一次只能执行一条SQL语句：\n%1").arg(sql()));

    const int n = sqlite3_bind_parameter_count(st.s);
    QSet<QString> used;
    for (int i = 1; i <= n; ++i) {
        const char* raw = sqlite3_bind_parameter_name(st.s, i);
        if (!raw)
            throw DbError(QStringLiteral("SQL里不能有无名参数：\n%1").arg(sql()));
        const QString name = QString::fromUtf8(raw + 1);
        auto it = m_params.constFind(name);
        if (it == m_params.constEnd())
            throw DbError(QStringLiteral("参数“%1”没有赋值：\n%2").arg(name, sql()));
        used.insert(name);
        const QVariant& v = it.value();
        int rc = SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
            rc = sqlite3_bind_null(st.s, i);
            break;
        case QMetaType::LongLong:
            rc = sqlite3_bind_int64(st.s, i, v.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(st.s, i, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob64(st.s, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray b = v.toString().toUtf8();
            rc = sqlite3_bind_text64(st.s, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        }
        if (rc != SQLITE_OK)
            fail(db, sql());
    }
    for (auto it = m_params.constBegin(); it != m_params.constEnd(); ++it)
        if (!used.contains(it.key()))
            throw DbError(QStringLiteral("参数“%1”不在SQL语句里：\n%2").arg(it.key(), sql()));

    auto rs = std::make_shared<ResultSet>();
    const int cols = sqlite3_column_count(st.s);
    for (int c = 0; c < cols; ++c) {
        const QString name = QString::fromUtf8(sqlite3_column_name(st.s, c));
        rs->columns << name;
        if (!rs->index.contains(name.toLower()))
            rs->index.insert(name.toLower(), c);
    }
    for (;;) {
        const int rc = sqlite3_step(st.s);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(db, sql());
        if (!keepRows)
            continue;
        QVector<QVariant> row(cols);
        for (int c = 0; c < cols; ++c) {
            switch (sqlite3_column_type(st.s, c)) {
            case SQLITE_INTEGER:
                row[c] = QVariant(qlonglong(sqlite3_column_int64(st.s, c)));
                break;
            case SQLITE_FLOAT:
                row[c] = QVariant(sqlite3_column_double(st.s, c));
                break;
            case SQLITE_TEXT:
                row[c] = QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.s, c)),
                                                    sqlite3_column_bytes(st.s, c)));
                break;
            case SQLITE_BLOB:
                row[c] = QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st.s, c)),
                                             sqlite3_column_bytes(st.s, c)));
                break;
            default:
                row[c] = QVariant();
            }
        }
        rs->rows.push_back(std::move(row));
    }
    m_lastInsertId = sqlite3_last_insert_rowid(db);
    m_rs = std::move(rs);
    m_pos = 0;
}

// ---- transactions ------------------------------------------------------

Transaction::Transaction(Tdbhouse& db) : m_db(db)
{
    m_name = QStringLiteral("lk_sp%1").arg(++m_db.m_savepointSeq);
    m_db.execRaw(QStringLiteral("SAVEPOINT ") + m_name);
}

Transaction::~Transaction()
{
    if (m_done || !m_db.isOpen())
        return;
    try {
        m_db.execRaw(QStringLiteral("ROLLBACK TO ") + m_name);
        m_db.execRaw(QStringLiteral("RELEASE ") + m_name);
    } catch (...) {
    }
}

void Transaction::commit()
{
    m_db.execRaw(QStringLiteral("RELEASE ") + m_name);
    m_done = true;
}

// ---- connection --------------------------------------------------------

Tdbhouse::Tdbhouse() = default;

Tdbhouse::~Tdbhouse()
{
    close();
}

sqlite3* Tdbhouse::handle() const
{
    if (!m_db)
        throw DbError(QStringLiteral("数据库没有连接"));
    return m_db;
}

void Tdbhouse::execRaw(const QString& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(handle(), sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : "");
        sqlite3_free(err);
        throw DbError(QStringLiteral("数据库错误：%1\n%2").arg(msg, sql));
    }
}

namespace {

// Tables every database of the program has since its first version.
bool hasProgramTables(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    const char* sql = "select count(*) from sqlite_master where type='table'"
                      " and name in ('userk', 'zf_fjb', 'zf_fkxxb', 'zf_sfxmb', 'zf_fjsfmxlsb')";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return false;
    const bool ok = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 5;
    sqlite3_finalize(st);
    return ok;
}

bool quickCheckOk(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) != SQLITE_OK)
        return false;
    const bool ok = sqlite3_step(st) == SQLITE_ROW
                    && QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
    sqlite3_finalize(st);
    return ok;
}

} // namespace

bool Tdbhouse::isSoundFile(const QString& path, const QByteArray& key)
{
    if (key.isEmpty() || !QFileInfo(path).isFile() || QFileInfo(path).size() == 0)
        return false;
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
              && sqlite3_key(db, key.constData(), int(key.size())) == SQLITE_OK && hasProgramTables(db)
              && quickCheckOk(db);
    sqlite3_close(db);
    return ok;
}

void Tdbhouse::open(const QString& path, const QByteArray& key, const QString& initialOperatorPassword)
{
    close();
    // An empty key would create or read a database in clear.
    if (key.isEmpty())
        throw DbError(QStringLiteral("data error"));
    const bool existed = QFileInfo::exists(path);
    if (!existed)
        QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3* db = nullptr;
    const auto fail = [&] {
        sqlite3_close(db);
        if (!existed)
            QFile::remove(path);
        throw DbError(QStringLiteral("data error"));
    };
    const int flags = SQLITE_OPEN_READWRITE | (existed ? 0 : SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK)
        fail();
    if (sqlite3_key(db, key.constData(), int(key.size())) != SQLITE_OK
        || sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail();
    // A zero-byte or foreign file reads as an empty database: it is not ours,
    // and nothing may be written into it.
    if (existed && !hasProgramTables(db))
        fail();
    m_db = db;
    m_path = path;
    m_key = key;
    m_initialPassword = initialOperatorPassword;
    try {
        execRaw(QStringLiteral("PRAGMA journal_mode=DELETE"));
        execRaw(QStringLiteral("PRAGMA busy_timeout=5000"));
        if (!existed)
            schema::create(*this, initialOperatorPassword);
        else
            schema::upgrade(*this);
    } catch (...) {
        close();
        if (!existed)
            QFile::remove(path);
        throw;
    }
}

void Tdbhouse::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Tdbhouse::reopen()
{
    if (m_path.isEmpty())
        throw DbError(QStringLiteral("数据库没有连接"));
    const QString path = m_path;
    // Never a fresh empty database in place of a missing one.
    if (!QFileInfo(path).isFile())
        throw DbError(QStringLiteral("data error"));
    const QByteArray key = m_key;
    const QString initial = m_initialPassword;
    open(path, key, initial);
}

bool Tdbhouse::isSuperOperator() const
{
    return lk::isSuperOperator(currentOperatorCode);
}

// ---- grid model --------------------------------------------------------

ResultModel::ResultModel(QObject* parent) : QAbstractTableModel(parent) {}

void ResultModel::setColumns(const QVector<GridColumn>& columns)
{
    beginResetModel();
    m_cols = columns;
    remap();
    endResetModel();
}

void ResultModel::setResult(std::shared_ptr<const ResultSet> rs)
{
    beginResetModel();
    m_rs = std::move(rs);
    remap();
    endResetModel();
}

QVector<GridColumn> ResultModel::effectiveColumns() const
{
    if (!m_cols.isEmpty() || !m_rs)
        return m_cols;
    QVector<GridColumn> all;
    for (const QString& c : m_rs->columns)
        all.push_back({c, c, 0});
    return all;
}

void ResultModel::remap()
{
    m_colIndex.clear();
    for (const GridColumn& c : effectiveColumns())
        m_colIndex.push_back(m_rs ? m_rs->column(c.field) : -1);
}

QString ResultModel::fieldAt(int column) const
{
    const auto cols = effectiveColumns();
    return column >= 1 && column <= cols.size() ? cols[column - 1].field : QString();
}

int ResultModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_rs ? 0 : m_rs->size();
}

int ResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_colIndex.size()) + 1;
}

void ResultModel::setCheckField(const QString& field)
{
    beginResetModel();
    m_checkField = field;
    endResetModel();
}

int ResultModel::checkColumn() const
{
    if (m_checkField.isEmpty())
        return -1;
    const auto cols = effectiveColumns();
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].field.compare(m_checkField, Qt::CaseInsensitive) == 0)
            return i + 1;
    return -1;
}

Qt::ItemFlags ResultModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == checkColumn())
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool ResultModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != checkColumn() || !m_rs)
        return false;
    emit checkRequested(index.row(), value.toInt() == Qt::Checked);
    return true;
}

QVariant ResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_rs)
        return {};
    if (index.column() > 0 && index.column() == checkColumn()) {
        const int c = m_colIndex.value(index.column() - 1, -1);
        if (role == Qt::CheckStateRole)
            return int(c >= 0 && valueToBool(m_rs->rows[index.row()][c]) ? Qt::Checked : Qt::Unchecked);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }
    if (role == Qt::DisplayRole) {
        if (index.column() == 0)
            return index.row() + 1;
        const int c = m_colIndex.value(index.column() - 1, -1);
        return c < 0 ? QVariant() : QVariant(valueToString(m_rs->rows[index.row()][c]));
    }
    if (role == Qt::TextAlignmentRole) {
        if (index.column() == 0)
            return int(Qt::AlignCenter);
        const int c = m_colIndex.value(index.column() - 1, -1);
        if (c >= 0) {
            const int t = m_rs->rows[index.row()][c].typeId();
            if (t == QMetaType::Double || t == QMetaType::LongLong)
                return int(Qt::AlignRight | Qt::AlignVCenter);
        }
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

QVariant ResultModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, o, role);
    if (o == Qt::Vertical)
        return section + 1;
    if (section == 0)
        return QStringLiteral("序号");
    const auto cols = effectiveColumns();
    return section - 1 < cols.size() ? cols[section - 1].title : QVariant();
}

} // namespace lk

/*
 * Finds which text columns the named parameters of an SQL statement are stored in or compared
 * with, and reports a parameter bound as another kind than its column holds. The SQL is cut into
 * tokens; Reader first collects tables and aliases, then matches parameters to columns in insert
 * lists, comparisons, between and in lists; verify() sets the result against the kind actually
 * bound. It matches patterns and is no full parser: a form it does not recognise yields no use and
 * hence no report. The switch and the reporter are process-wide atomics.
 */
#include "db/bindcheck.h"
#include "db/textcolumns.h"
#include <QHash>
#include <QSet>
#include <QtGlobal>
#include <atomic>
#include <optional>

namespace lk::bindcheck {

namespace {

// Text and Number exist so that literals are not taken for names. A "?" placeholder ends up as
// Symbol and is never matched to a column.
struct Token {
    enum Kind : unsigned char { Name, Param, Text, Number, Symbol } kind;
    QString text;  // a name unquoted, a parameter without ':'
};

bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c.unicode() >= 0x80;
}

bool isNamePart(QChar c)
{
    return isNameStart(c) || c.isDigit() || c == QLatin1Char('$');
}

QVector<Token> tokens(const QString& sql)
{
    QVector<Token> out;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Starts on the opening mark and leaves i behind the closing one: 'it''s' gives it's. Without
    // a closing mark the text runs to the end of the SQL.
    const auto until = [&](QChar close) {
        // a quoted text or name; a doubled closing mark is one mark
        QString t;
        for (++i; i < n; ++i) {
            if (sql[i] == close) {
                if (i + 1 < n && sql[i + 1] == close) {
                    t += close;
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            t += sql[i];
        }
        return t;
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('\'')) {
            out.push_back({Token::Text, until(c)});
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`')) {
            out.push_back({Token::Name, until(c)});
        } else if (c == QLatin1Char('[')) {
            out.push_back({Token::Name, until(QLatin1Char(']'))});
        } else if ((c == QLatin1Char(':') || c == QLatin1Char('@') || c == QLatin1Char('$')) && i + 1 < n
                   && isNamePart(sql[i + 1])) {
            // Any name character may follow the mark, so ":1" is the parameter "1". Colons inside
            // quoted text or comments never get here, those having been consumed whole.
            const qsizetype from = ++i;
            while (i < n && isNamePart(sql[i]))
                ++i;
            out.push_back({Token::Param, sql.mid(from, i - from)});
        } else if (isNameStart(c)) {
            const qsizetype from = i;
            while (i < n && isNamePart(sql[i]))
                ++i;
            out.push_back({Token::Name, sql.mid(from, i - from)});
        } else if (c.isDigit()) {
            // Takes the dot along, so 1.5 is one token and its dot is not mistaken for the one in
            // "a.fjbh".
            const qsizetype from = i;
            while (i < n && (sql[i].isLetterOrNumber() || sql[i] == QLatin1Char('.')))
                ++i;
            out.push_back({Token::Number, sql.mid(from, i - from)});
        } else {
            static const QString pairs[] = {QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("<>"),
                                            QStringLiteral("!="), QStringLiteral("=="), QStringLiteral("||")};
            QString sym(c);
            // Two-character operators stay whole: "<=" split in two would hide the column from
            // readComparison(), which looks right next to the operator.
            for (const QString& p : pairs)
                if (QStringView(sql).mid(i, 2) == p)
                    sym = p;
            i += sym.size();
            out.push_back({Token::Symbol, sym});
        }
    }
    return out;
}

bool is(const QVector<Token>& t, qsizetype i, const char* word)
{
    // Any index is allowed, out of range being false, so callers can look around a token without
    // checking bounds. Text and Param tokens never match: a literal 'from' is no keyword.
    return i >= 0 && i < t.size() && (t[i].kind == Token::Name || t[i].kind == Token::Symbol)
           && t[i].text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isComparison(const QVector<Token>& t, qsizetype i)
{
    if (i < 0 || i >= t.size())
        return false;
    for (const char* op : {"=", "==", "<>", "!=", "<", "<=", ">", ">=", "like", "glob"})
        if (is(t, i, op))
            return true;
    return false;
}

// Words that end a table's name in a FROM list instead of giving it an alias.
bool isClauseWord(const Token& t)
{
    static const QSet<QString> words{"where", "on",    "join",  "left",   "right",     "inner",   "outer", "cross",
                                     "natural", "set", "values", "order", "group",     "having",  "limit", "using",
                                     "indexed", "not", "select", "union", "intersect", "except",  "default", "as",
                                     "full",  "window", "returning", "offset"};
    return t.kind != Token::Name || words.contains(t.text.toLower());
}

// A column as the SQL names it: "fjbh" or "a.fjbh".
struct ColumnRef {
    QString qualifier, name;
};

// The column ending at token i (its name), if a plain column is there: not
// a function's result, not a literal.
std::optional<ColumnRef> columnEndingAt(const QVector<Token>& t, qsizetype i)
{
    // Comparison words such as like are Name tokens too and must not pass for columns. A closing
    // bracket is a Symbol and yields nothing.
    if (i < 0 || t[i].kind != Token::Name || isComparison(t, i))
        return std::nullopt;
    if (i >= 2 && is(t, i - 1, ".") && t[i - 2].kind == Token::Name)
        return ColumnRef{t[i - 2].text, t[i].text};
    return ColumnRef{QString(), t[i].text};
}

// The column starting at token i, if a plain column is there.
std::optional<ColumnRef> columnStartingAt(const QVector<Token>& t, qsizetype i)
{
    if (i >= t.size() || t[i].kind != Token::Name || isComparison(t, i))
        return std::nullopt;
    if (is(t, i + 1, "."))
        return i + 2 < t.size() && t[i + 2].kind == Token::Name && !is(t, i + 3, "(")
                   ? std::optional(ColumnRef{t[i].text, t[i + 2].text})
                   : std::nullopt;
    if (is(t, i + 1, "("))
        return std::nullopt;
    return ColumnRef{QString(), t[i].text};
}

// Splits the tokens from..to (exclusive) at the commas outside brackets.
QVector<QPair<qsizetype, qsizetype>> commaParts(const QVector<Token>& t, qsizetype from, qsizetype to)
{
    // "a, max(b, c)" gives two parts, the inner comma lying at depth 1. There is at least one
    // part, empty when from equals to; a part of length 1 is a single token, which readInserts()
    // relies on.
    QVector<QPair<qsizetype, qsizetype>> parts;
    int depth = 0;
    qsizetype start = from;
    for (qsizetype i = from; i < to; ++i) {
        if (is(t, i, "("))
            ++depth;
        else if (is(t, i, ")"))
            --depth;
        else if (depth == 0 && is(t, i, ",")) {
            parts.push_back({start, i});
            start = i + 1;
        }
    }
    parts.push_back({start, to});
    return parts;
}

// The index of the bracket that closes the one at i.
qsizetype closing(const QVector<Token>& t, qsizetype i)
{
    // i must be at the opening bracket. Without a match the result is the token count, which still
    // serves as an exclusive end.
    int depth = 0;
    for (; i < t.size(); ++i) {
        if (is(t, i, "("))
            ++depth;
        else if (is(t, i, ")") && --depth == 0)
            return i;
    }
    return t.size();
}

class Reader {
public:
    explicit Reader(const QString& sql) : m_t(tokens(sql)) {}

    QVector<ColumnUse> uses()
    {
        // Has to come first: add() resolves columns through m_aliases and m_tables, which are
        // filled here.
        readTables();
        readInserts();
        for (qsizetype i = 0; i < m_t.size(); ++i)
            if (m_t[i].kind == Token::Param)
                readComparison(i);
        return m_uses;
    }

private:
    // The tables the statement names, and their aliases.
    void readTables()
    {
        for (qsizetype i = 0; i + 1 < m_t.size(); ++i) {
            if (!(is(m_t, i, "from") || is(m_t, i, "join") || is(m_t, i, "into") || is(m_t, i, "update")))
                continue;
            // A bracket after "from" keeps the inner loop from starting; the subquery's own "from"
            // is met later by the outer loop.
            qsizetype at = i + 1;
            while (at < m_t.size() && m_t[at].kind == Token::Name) {
                if (is(m_t, at + 1, ".") && at + 2 < m_t.size() && m_t[at + 2].kind == Token::Name)
                    at += 2;  // schema.table
                const QString table = m_t[at].text.toLower();
                m_tables.insert(table);
                m_aliases.insert(table, table);
                ++at;
                if (is(m_t, at, "as"))
                    ++at;
                if (at < m_t.size() && !isClauseWord(m_t[at]))
                    m_aliases.insert(m_t[at++].text.toLower(), table);
                if (!is(m_t, at, ",") || !is(m_t, i, "from"))
                    break;
                ++at;
            }
        }
    }

    // "insert into t (a, b) values (:a, :b)" or "... select :a, b from".
    void readInserts()
    {
        for (qsizetype i = 0; i + 3 < m_t.size(); ++i) {
            if (!is(m_t, i, "into") || m_t[i + 1].kind != Token::Name)
                continue;
            qsizetype at = i + 2;
            QString table = m_t[i + 1].text;
            if (is(m_t, at, ".") && at + 1 < m_t.size()) {
                table = m_t[at + 1].text;
                at += 2;
            }
            if (!is(m_t, at, "("))
                continue;
            const qsizetype close = closing(m_t, at);
            QStringList columns;
            // An item that is not one token leaves an empty name, keeping the later columns in
            // step with their values.
            for (const auto& [from, to] : commaParts(m_t, at + 1, close))
                columns << (to - from == 1 ? m_t[from].text : QString());
            qsizetype from = close + 1, to = m_t.size();
            if (is(m_t, from, "values") && is(m_t, from + 1, "(")) {
                to = closing(m_t, from + 1);
                from += 2;
            } else if (is(m_t, from, "select")) {
                ++from;
                // Depth keeps the "from" of a subquery among the selected values from ending the
                // list too early; with no "from" at depth 0 the list runs to the last token.
                for (qsizetype k = from, depth = 0; k < m_t.size(); ++k) {
                    depth += is(m_t, k, "(") ? 1 : is(m_t, k, ")") ? -1 : 0;
                    if (depth == 0 && is(m_t, k, "from")) {
                        to = k;
                        break;
                    }
                }
            } else {
                continue;
            }
            const auto values = commaParts(m_t, from, to);
            // Pairs by position. Only a value that is a parameter alone counts: "trim(:a)" or ":a
            // || 'x'" may store something other than what was bound.
            for (qsizetype k = 0; k < values.size() && k < columns.size(); ++k)
                if (values[k].second - values[k].first == 1 && m_t[values[k].first].kind == Token::Param)
                    add(m_t[values[k].first].text, ColumnRef{table, columns[k]});
        }
    }

    // "col op :p", ":p op col", "col in (..., :p, ...)", "col between :a and :b".
    void readComparison(qsizetype i)
    {
        const QString& param = m_t[i].text;
        if (isComparison(m_t, i - 1)) {
            // In "a not like :p" the operator starts at "not", so the column is at i - 3 instead
            // of i - 2.
            const qsizetype op = is(m_t, i - 2, "not") ? i - 2 : i - 1;
            if (!is(m_t, op - 1, ")"))
                if (const auto c = columnEndingAt(m_t, op - 1))
                    add(param, *c);
        }
        // After "||" the parameter is merely the tail of a longer value, so "x || :p = a" says
        // nothing about :p itself.
        if (isComparison(m_t, i + 1) && !is(m_t, i - 1, "||"))
            if (const auto c = columnStartingAt(m_t, i + 2))
                add(param, *c);
        if (is(m_t, i - 1, "between"))
            if (const auto c = columnEndingAt(m_t, i - 2))
                add(param, *c);
        // The second bound: in "c between :a and :b" the column is four tokens before :b. The
        // first bound must be a parameter itself.
        if (is(m_t, i - 1, "and") && i >= 4 && m_t[i - 2].kind == Token::Param && is(m_t, i - 3, "between"))
            if (const auto c = columnEndingAt(m_t, i - 4))
                add(param, *c);
        // a list: back over ", :x" to "(" and "in"
        qsizetype k = i - 1;
        // In "c in (:a, :b, :c)" the walk from :c goes back by twos over the commas to the
        // bracket, so each parameter finds the same column. A literal in between stops it, and the
        // list then yields no use.
        while (is(m_t, k, ",") && k >= 1 && m_t[k - 1].kind == Token::Param)
            k -= 2;
        if (is(m_t, k, "(") && is(m_t, k - 1, "in"))
            if (const auto c = columnEndingAt(m_t, is(m_t, k - 2, "not") ? k - 3 : k - 2))
                add(param, *c);
    }

    void add(const QString& param, const ColumnRef& ref)
    {
        // The qualifier's table, or the statement's tables that have such a
        // column, if they agree on its kind.
        QVector<const textcolumns::Column*> found;
        if (!ref.qualifier.isEmpty()) {
            if (const auto* c = textcolumns::find(m_aliases.value(ref.qualifier.toLower(), ref.qualifier), ref.name))
                found << c;
        } else {
            for (const QString& table : std::as_const(m_tables))
                if (const auto* c = textcolumns::find(table, ref.name))
                    found << c;
        }
        if (found.isEmpty())
            return;
        for (const auto* c : std::as_const(found))
            if (c->stored != found.first()->stored)
                return;
        // Any of the tables found may supply the name shown in a report, since a QSet has no fixed
        // order.
        const auto* c = found.first();
        m_uses.push_back({param, QString::fromLatin1(c->table), QString::fromLatin1(c->name), c->stored});
    }

    QVector<Token> m_t;
    QSet<QString> m_tables;
    QHash<QString, QString> m_aliases;  // alias or table -> table
    QVector<ColumnUse> m_uses;
};

QString kindName(fieldtext::Stored k)
{
    switch (k) {
    case fieldtext::Stored::Line:
        return QStringLiteral("一行文字（Line）");
    case fieldtext::Stored::Note:
        return QStringLiteral("多行备注（Note）");
    case fieldtext::Stored::Exact:
        return QStringLiteral("原样（Exact）");
    }
    return {};
}

void fatal(const QString& message)
{
    // The "%s" keeps percent signs in the SQL, as in like '%x', from being read as format codes.
    qFatal("%s", qPrintable(message));
}

std::atomic<int> g_enabled{-1};  // -1: as the environment says
std::atomic<Reporter> g_reporter{fatal};

}  // namespace

QVector<ColumnUse> columnUses(const QString& sql)
{
    return Reader(sql).uses();
}

bool enabled()
{
    int on = g_enabled.load(std::memory_order_relaxed);
    if (on < 0) {
        // Read once and kept: a later change of the variable has no effect. Unset or not a number
        // counts as 0, so off.
        on = qEnvironmentVariableIntValue("LK_CHECK_BINDS") == 1 ? 1 : 0;
        g_enabled.store(on, std::memory_order_relaxed);
    }
    return on == 1;
}

void setEnabled(bool on)
{
    g_enabled.store(on ? 1 : 0);
}

Reporter setReporter(Reporter r)
{
    // Returns the reporter set before, so a caller can put it back; null restores fatal.
    return g_reporter.exchange(r ? r : fatal);
}

void verify(const QVector<ColumnUse>& uses, const QString& sql, const QString& param, fieldtext::Stored bound)
{
    // Names compare case-sensitively and without their mark, as Token keeps them. One parameter
    // may stand against several columns, and each mismatch is reported separately, provided the
    // reporter returns. enabled() is not consulted here.
    for (const ColumnUse& u : uses)
        if (u.stored != bound && u.param == param)
            g_reporter.load()(QStringLiteral("参数“%1”按%2绑定，但%3.%4存为%5：\n%6")
                                  .arg(param, kindName(bound), u.table, u.column, kindName(u.stored), sql));
}

}  // namespace lk::bindcheck

#include "db/textcleaning.h"
#include "base/fieldtext.h"
#include "base/services.h"
#include "db/query.h"
#include "db/schema.h"
#include "db/tdbhouse.h"
#include "db/textcolumns.h"
#include "db/transaction.h"
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <initializer_list>
#include <algorithm>
#include <map>
#include <memory>
#include <span>
#include <sqlite3.h>
#include <vector>

namespace lk::textcleaning {

namespace {

using fieldtext::Stored;

// Keys that cleaning must keep apart, with the comparison of their column.
struct KeyColumns {
    const char* label;
    const char* table;
    std::initializer_list<const char*> columns;
    bool nocase;         // the column's collation: ASCII letters without case
    bool trimSpaces;     // the unique index is on trim(column)
    bool merge = false;  // a list of words: rows made one become one row
};

const KeyColumns kControlKeys[] = {
    {"房间编号", "zf_fjb", {"fjbh"}, true, false},               // unique index
    {"用户代号", "userk", {"dm"}, true, true},                   // unique index
    {"用户ID", "userk", {"userid"}, true, false},                // unique index
    {"参数内容", "zf_fjfzszb", {"fzbz", "fznr"}, false, false},  // one row per kind and value
    {"收费项目名称", "zf_sfxmb", {"sfmc"}, true, false},         // one row per name
};

const KeyColumns kBlankKeys[] = {
    {"房间编号", "zf_fjb", {"fjbh"}, true, false},
    {"用户代号", "userk", {"dm"}, true, true},
    {"用户ID", "userk", {"userid"}, true, false},
    {"收费项目名称", "zf_sfxmb", {"sfmc"}, true, false},
    // the lists the room dialogs, the book and the debts offer
    {"参数内容", "zf_fjfzszb", {"fzbz", "fznr"}, false, false, true},
    {"收支说明", "zf_cwsmb", {"bz", "sm"}, false, false, true},
    {"摘要", "x_zyb", {"zymc"}, false, false, true},
};

// How a version cleans: which stored texts it may change (a test of the
// bytes, so that most texts are never decoded), and into what.
struct Cleaning {
    bool (*mayChange)(const unsigned char* s, int n);
    QString (*clean)(const QString& text, Stored kind);
};

// Could the UTF-8 text hold a control character or one that shows nothing?
// Every such character has a byte below 0x20, 0x7F, or a lead byte C2 (C1
// controls), E2 (U+2000-U+2FFF), ED (surrogates) or EF (U+FEFF).
bool mayHoldControls(const unsigned char* s, int n)
{
    for (int i = 0; i < n; ++i) {
        const unsigned char b = s[i];
        if (b < 0x20 || b == 0x7F || b == 0xC2 || b == 0xE2 || b == 0xED || b == 0xEF)
            return true;
    }
    return false;
}

// Could it begin or end with a blank? Every blank QChar::isSpace() knows is
// below 0x21 or has the lead byte C2, E1, E2 or E3.
bool mayHaveBlankEnds(const unsigned char* s, int n)
{
    const auto blankLead = [](unsigned char b) { return b <= 0x20 || b == 0xC2 || (b >= 0xE1 && b <= 0xE3); };
    if (n == 0)
        return false;
    if (blankLead(s[0]))
        return true;
    int last = n - 1;
    while (last > 0 && (s[last] & 0xC0) == 0x80)  // back to the last character's lead byte
        --last;
    return blankLead(s[last]);
}

bool mayHoldControlsOrBlankEnds(const unsigned char* s, int n)
{
    return mayHaveBlankEnds(s, n) || mayHoldControls(s, n);
}

const Cleaning kControls{mayHoldControls, fieldtext::cleanedKeepingEnds};
const Cleaning kControlsAndEnds{mayHoldControlsOrBlankEnds, fieldtext::cleaned};

QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// A stored text as it is, also a byte order mark at its start (which
// QString::fromUtf8() drops).
QString storedText(const unsigned char* s, int n)
{
    const char* text = reinterpret_cast<const char*>(s);
    if (n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF)
        return QChar(0xFEFF) + QString::fromUtf8(text + 3, n - 3);
    return QString::fromUtf8(text, n);
}

// The text with each character that shows nothing, controls or is another
// blank than the space written out, so that a message can name it:
// "阁<U+200B>楼", "admin<U+3000>".
QString shown(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool plain = u == u' ' || (!fieldtext::isBlank(u) && fieldtext::cleanedKeepingEnds(QString(c)) == c);
        if (!plain || c.isSurrogate())
            out += QStringLiteral("<U+%1>").arg(QString::number(u, 16).toUpper().rightJustified(4, QLatin1Char('0')));
        else
            out += c;
    }
    return out;
}

QString asciiLower(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return out;
}

QString trimSpaces(const QString& text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && text.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && text.at(to - 1) == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from);
}

bool sameName(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// ---- step 1: every stored text, cleaned

struct Change {
    QString table, column;
    Stored kind;
    qint64 rowid;
    QString text;
};
// A key's texts before and after cleaning, by column.
struct KeyRow {
    QHash<QString, QString> before, after;
};
struct Scan {
    std::vector<Change> changes;
    QSet<QString> texts;  // the new texts, each once
    QHash<QString, std::map<qint64, KeyRow>> keyRows;  // by table, then row
};

// How far an upgrade has come, where the open shows its steps: every row
// read, then the changed ones written (half of the bar each). Only a large
// file shows it: the scan reads some 300 MB a second (5 s for the 1.6 GB
// office of 12,000 rooms), and writing a name changed in a million charge
// lines took a minute there, most of it their indexes.
class Progress {
public:
    explicit Progress(Tdbhouse& db)
    {
        if (!db.openProgress || QFileInfo(db.path()).size() < kBytes)
            return;
        // the tables' largest row ids: as many as their rows, or more
        Query tables(db, "select name from sqlite_master where type = 'table' and name not like 'sqlite%'");
        for (tables.open(); !tables.eof(); tables.next())
            m_rows += Query(db, QStringLiteral("select coalesce(max(rowid), 0) as n from %1")
                                    .arg(quoted(tables.asString("name"))))
                          .open()
                          .asInt("n");
        m_rows = std::max<qint64>(m_rows, 1);
        m_task = db.openProgress(QStringLiteral("正在整理以前存入的文字…"), 2 * m_rows);
    }
    ~Progress()
    {
        if (m_task)
            m_task->advance(2 * m_rows);
    }
    void rowRead()
    {
        if (m_task && ++m_read % kStep == 0)
            m_task->advance(std::min(m_read, m_rows));
    }
    void rowWritten(qint64 done, qint64 of)
    {
        if (m_task && done % kStep == 0)
            m_task->advance(m_rows + done * m_rows / std::max<qint64>(of, 1));
    }

private:
    static constexpr qint64 kBytes = qint64(32) << 20;
    static constexpr qint64 kStep = 4096;
    std::unique_ptr<ProgressTask> m_task;
    qint64 m_rows = 0, m_read = 0;
};

Scan scan(Tdbhouse& db, const Cleaning& cleaning, std::span<const KeyColumns> keys, Progress& progress)
{
    Scan out;
    Query tables(db, "select name from sqlite_master where type = 'table' and name not like 'sqlite%' order by name");
    tables.open();
    sqlite3* h = db.handle();
    for (tables.first(); !tables.eof(); tables.next()) {
        const QString table = tables.asString("name");
        Query info(db, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
        info.open();
        // Per column read: a key's (whose every text is kept for the clash
        // test) and how it stores its texts. Texts kept as given are not read.
        QStringList columns;
        std::vector<bool> isKey;
        std::vector<Stored> kinds;
        for (info.first(); !info.eof(); info.next()) {
            const QString column = info.asString("name");
            if (info.asString("type").contains(QLatin1String("blob"), Qt::CaseInsensitive))
                continue;
            bool key = false;
            for (const KeyColumns& k : keys)
                if (sameName(table, k.table))
                    for (const char* c : k.columns)
                        key = key || sameName(column, c);
            const Stored kind = textcolumns::storedKind(table, column);
            if (kind == Stored::Exact && !key)
                continue;
            columns << column;
            isKey.push_back(key);
            kinds.push_back(kind);
        }
        if (columns.isEmpty())
            continue;
        QStringList select;
        for (const QString& c : columns)
            select << quoted(c);
        // Read a row at a time: a table of a large office is not held whole.
        const QByteArray sql =
            QStringLiteral("select rowid, %1 from %2").arg(select.join(QStringLiteral(", ")), quoted(table)).toUtf8();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
            throwDbError(h, QString::fromUtf8(sql));
        struct Finalize {
            sqlite3_stmt* s;
            ~Finalize() { sqlite3_finalize(s); }
        } finalize{st};
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            progress.rowRead();
            const qint64 rowid = sqlite3_column_int64(st, 0);
            for (int i = 0; i < columns.size(); ++i) {
                if (sqlite3_column_type(st, i + 1) != SQLITE_TEXT)
                    continue;
                const auto* bytes = sqlite3_column_text(st, i + 1);
                const int size = sqlite3_column_bytes(st, i + 1);
                const bool key = isKey[size_t(i)];
                if (!key && !cleaning.mayChange(bytes, size))
                    continue;
                const QString before = storedText(bytes, size);
                const Stored kind = kinds[size_t(i)];
                QString after = cleaning.clean(before, kind);
                // Room numbers are kept without blanks around them.
                if (after != before && sameName(columns[i], "fjbh"))
                    after = after.trimmed();
                // One copy of each new text: an area's name may change in
                // a million charge lines.
                if (after != before)
                    out.changes.push_back({table, columns[i], kind, rowid, *out.texts.insert(after)});
                if (key) {
                    KeyRow& row = out.keyRows[table][rowid];
                    row.before.insert(columns[i].toLower(), before);
                    row.after.insert(columns[i].toLower(), after);
                }
            }
        }
        if (rc != SQLITE_DONE)
            throwDbError(h, QString::fromUtf8(sql));
    }
    return out;
}

// ---- step 2: keys that were apart and are one once cleaned

struct Clashes {
    QStringList refused;  // "label：“a”、“b”", at most ten
    QHash<QString, QSet<qint64>> merged;  // rows of a word list that give way to an earlier one
};

Clashes clashes(const Scan& s, std::span<const KeyColumns> keys)
{
    Clashes out;
    for (const KeyColumns& k : keys) {
        const auto rows = s.keyRows.value(QString::fromLatin1(k.table));
        const auto keyOf = [&](const QHash<QString, QString>& texts) {
            QStringList parts;
            for (const char* c : k.columns) {
                QString v = texts.value(QString::fromLatin1(c));
                if (k.trimSpaces)
                    v = trimSpaces(v);
                parts << (k.nocase ? asciiLower(v) : v);
            }
            return parts.join(QChar(0));
        };
        // Cleaned key -> its rows, and the keys before and their texts as
        // stored, each once, in the order of their rows.
        struct Group {
            std::vector<qint64> rows;
            QStringList keys, names;
        };
        QHash<QString, Group> groups;
        QStringList order;
        for (const auto& [rowid, row] : rows) {
            const QString after = keyOf(row.after), before = keyOf(row.before);
            if (!groups.contains(after))
                order << after;
            Group& g = groups[after];
            g.rows.push_back(rowid);
            if (g.keys.contains(before))
                continue;
            QStringList stored;
            for (const char* c : k.columns)
                stored << row.before.value(QString::fromLatin1(c));
            g.keys << before;
            g.names << QStringLiteral("“%1”").arg(shown(stored.join(QStringLiteral("："))));
        }
        for (const QString& key : order) {
            const Group& g = groups[key];
            if (g.keys.size() < 2)
                continue;
            if (k.merge) {
                for (size_t i = 1; i < g.rows.size(); ++i)
                    out.merged[QString::fromLatin1(k.table)].insert(g.rows[i]);
            } else if (out.refused.size() < 10) {
                out.refused << QString::fromUtf8(k.label) + QStringLiteral("：") + g.names.join(QStringLiteral("、"));
            }
        }
    }
    return out;
}

// ---- step 3: the rows written, and the version, in one transaction

void apply(Tdbhouse& db, const Scan& s, const Clashes& c, int version, Progress& progress)
{
    Transaction t(db);
    qint64 written = 0;
    for (auto it = c.merged.begin(); it != c.merged.end(); ++it)
        for (const qint64 rowid : it.value())
            Query(db, QStringLiteral("delete from %1 where rowid = :rowid").arg(quoted(it.key())))
                .bindInt("rowid", rowid)
                .exec();
    for (const Change& ch : s.changes) {
        progress.rowWritten(++written, qint64(s.changes.size()));
        if (c.merged.value(ch.table).contains(ch.rowid))
            continue;
        Query(db,
              QStringLiteral("update %1 set %2 = :text where rowid = :rowid").arg(quoted(ch.table), quoted(ch.column)))
            .bind("text", ch.text, ch.kind)
            .bindInt("rowid", ch.rowid)
            .exec();
    }
    db.execRaw(QStringLiteral("PRAGMA user_version=%1").arg(version));
    t.commit();
}

// The three steps; `removed` says in the message what the cleaning takes away.
void upgrade(Tdbhouse& db, const Cleaning& cleaning, std::span<const KeyColumns> keys, const QString& removed,
             int version)
{
    Progress progress(db);
    const Scan s = scan(db, cleaning, keys, progress);
    const Clashes c = clashes(s, keys);
    if (!c.refused.isEmpty())
        throw schema::UpgradeRefused(
            QStringLiteral("数据库升级失败：以下名称去掉%1后相同，系统不能区分：\n%2\n"
                           "请用原来的程序把其中的名称改成不同的名称后再打开。数据没有改动。")
                .arg(removed, c.refused.join(QLatin1Char('\n'))));
    apply(db, s, c, version, progress);
}

}  // namespace

void cleanControlChars(Tdbhouse& db)
{
    upgrade(db, kControls, kControlKeys, QStringLiteral("换行、控制字符和看不见的字符（写作<U+…>）"), 8);
}

void trimBlankEnds(Tdbhouse& db)
{
    upgrade(db, kControlsAndEnds, kBlankKeys, QStringLiteral("首尾的空格（全角空格等写作<U+…>）"), 9);
}

}  // namespace lk::textcleaning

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
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <span>
#include <sqlite3.h>
#include <vector>

namespace lk::textcleaning {

namespace {

using fieldtext::Stored;
using textcolumns::Key;

// The lead bytes of the UTF-8 of the characters the stored-text rule
// changes (db/fieldtext.h), so that most texts are never decoded: a control
// character or one that shows nothing anywhere, a blank at an end.
struct LeadBytes {
    std::array<bool, 256> changed{}, blank{};
    LeadBytes()
    {
        for (char32_t c = 0; c <= 0xFFFF; ++c) {
            const auto lead = size_t(c < 0x80 ? c : c < 0x800 ? 0xC0 | (c >> 6) : 0xE0 | (c >> 12));
            const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
            changed[lead] = changed[lead] || fieldtext::isControl(char16_t(c)) || fieldtext::isInvisible(c) || surrogate;
            blank[lead] = blank[lead] || fieldtext::isBlank(c);
        }
    }
};
const LeadBytes& leadBytes()
{
    static const LeadBytes bytes;
    return bytes;
}

// Could the stored UTF-8 text change when cleaned?
bool mayChange(const unsigned char* s, int n)
{
    if (n == 0)
        return false;
    const LeadBytes& lead = leadBytes();
    int last = n - 1;
    while (last > 0 && (s[last] & 0xC0) == 0x80)  // back to the last character's lead byte
        --last;
    if (lead.blank[s[0]] || lead.blank[s[last]])
        return true;
    // a continuation byte is no lead byte of any of them
    for (int i = 0; i < n; ++i)
        if (lead.changed[s[i]])
            return true;
    return false;
}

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

bool sameName(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// ---- step 1: the stored texts, cleaned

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

// The tables a step reads: all of them, or those of the lists of words.
QStringList tablesToRead(Tdbhouse& db, bool wordsOnly)
{
    QStringList out;
    Query tables(db, "select name from sqlite_master where type = 'table' and name not like 'sqlite%' order by name");
    for (tables.open(); !tables.eof(); tables.next()) {
        const QString table = tables.asString("name");
        bool words = false;
        for (const Key& k : textcolumns::keys())
            words = words || (k.words && sameName(table, k.table));
        if (words || !wordsOnly)
            out << table;
    }
    return out;
}

// How far an upgrade has come, where the open shows its steps: every row
// read, then the changed ones written (half of the bar each). Only a large
// file shows it: the scan reads some 300 MB a second (5 s for the 1.6 GB
// office of 12,000 rooms), and writing a name changed in a million charge
// lines took a minute there, most of it their indexes.
class Progress {
public:
    Progress(Tdbhouse& db, const QStringList& tables, bool shown)
    {
        if (!shown || !db.openProgress || QFileInfo(db.path()).size() < kBytes)
            return;
        // the tables' largest row ids: as many as their rows, or more
        for (const QString& table : tables)
            m_rows += Query(db, QStringLiteral("select coalesce(max(rowid), 0) as n from %1").arg(quoted(table)))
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

Scan scan(Tdbhouse& db, const QStringList& tables, Progress& progress)
{
    Scan out;
    sqlite3* h = db.handle();
    for (const QString& table : tables) {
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
            for (const Key& k : textcolumns::keys())
                if (sameName(table, k.table))
                    for (const char* c : k.columns)
                        key = key || (c && sameName(column, c));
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
                if (!key && !mayChange(bytes, size))
                    continue;
                const QString before = storedText(bytes, size);
                const Stored kind = kinds[size_t(i)];
                const QString after = fieldtext::cleaned(before, kind);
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

Clashes clashes(const Scan& s)
{
    Clashes out;
    for (const Key& k : textcolumns::keys()) {
        const auto rows = s.keyRows.value(QString::fromLatin1(k.table));
        const auto keyOf = [&](const QHash<QString, QString>& texts) {
            QStringList parts;
            for (const char* c : k.columns)
                if (c)
                    parts << textcolumns::compared(k, texts.value(QString::fromLatin1(c)));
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
                if (c)
                    stored << fieldtext::spelledOut(row.before.value(QString::fromLatin1(c)));
            g.keys << before;
            g.names << QStringLiteral("“%1”").arg(stored.join(QStringLiteral("：")));
        }
        for (const QString& key : order) {
            const Group& g = groups[key];
            // A list shows each word once, also one stored twice before; a
            // key stored twice alike (charge items) was so before and stays.
            if (k.words) {
                for (size_t i = 1; i < g.rows.size(); ++i)
                    out.merged[QString::fromLatin1(k.table)].insert(g.rows[i]);
            } else if (g.keys.size() > 1 && out.refused.size() < 10) {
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

// The three steps over those tables.
void upgrade(Tdbhouse& db, bool wordsOnly, int version)
{
    const QStringList tables = tablesToRead(db, wordsOnly);
    Progress progress(db, tables, !wordsOnly);
    const Scan s = scan(db, tables, progress);
    const Clashes c = clashes(s);
    if (!c.refused.isEmpty())
        throw schema::UpgradeRefused(
            QStringLiteral("数据库升级失败：以下名称去掉换行、控制字符、看不见的字符和首尾的空格后相同，系统不能区分"
                           "（空格等写作〈空格〉、〈全角空格〉，看不见的字符写作〈U+…〉）：\n%1\n"
                           "请用原来的程序把其中的名称改成不同的名称后再打开。数据没有改动。")
                .arg(c.refused.join(QLatin1Char('\n'))));
    apply(db, s, c, version, progress);
}

}  // namespace

void cleanStoredTexts(Tdbhouse& db)
{
    upgrade(db, false, 9);
}

void mergeTwinWords(Tdbhouse& db)
{
    upgrade(db, true, 10);
}

}  // namespace lk::textcleaning

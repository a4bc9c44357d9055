/*
 * Decides from the SQL text alone whether a bound parameter is a value being written, and cleans
 * its text only then. storedText relies on storesParameter, which compares the parameter's
 * position with that of the first whole word "where"; no state is kept between calls.
 */
#include "db/storedtext.h"
#include "base/fieldtext.h"

namespace lk {

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Position of the whole word `word` (ASCII, lower case) in sql, or -1.
qsizetype findWord(const QString& sql, QLatin1StringView word, qsizetype from = 0)
{
    for (qsizetype i = sql.indexOf(word, from, Qt::CaseInsensitive); i >= 0;
         i = sql.indexOf(word, i + 1, Qt::CaseInsensitive)) {
        // Rejects a hit inside a longer name, such as "where" in "nowhere" or "where_id".
        const bool startOk = i == 0 || !isWordChar(sql.at(i - 1));
        const qsizetype end = i + word.size();
        const bool endOk = end >= sql.size() || !isWordChar(sql.at(end));
        if (startOk && endOk)
            return i;
    }
    return -1;
}

}  // namespace

bool storesParameter(const QString& sql, const QString& name)
{
    const QString head = sql.trimmed().left(8).toLower();
    if (!head.startsWith(QLatin1String("insert")) && !head.startsWith(QLatin1String("update"))
        && !head.startsWith(QLatin1String("replace")))
        return false;
    const QString param = QLatin1Char(':') + name;
    qsizetype at = -1;
    for (qsizetype i = sql.indexOf(param, 0, Qt::CaseInsensitive); i >= 0;
         i = sql.indexOf(param, i + 1, Qt::CaseInsensitive)) {
        const qsizetype end = i + param.size();
        // For the name "no", the ":no" in ":note" is passed over because "t" follows it.
        if (end >= sql.size() || !isWordChar(sql.at(end))) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return false;
    const qsizetype where = findWord(sql, QLatin1StringView("where"));
    // In "update t set a = :a where b = :b", :a counts as stored and :b does not.
    return where < 0 || at < where;
}

QString storedText(const QString& sql, const QString& name, const QString& text)
{
    // The text is tested first, so the SQL is searched only when cleaning is needed.
    if (!fieldtext::needsCleaning(text) || !storesParameter(sql, name))
        return text;
    return fieldtext::cleaned(text);
}

}  // namespace lk

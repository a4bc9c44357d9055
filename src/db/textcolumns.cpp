/*
 * Holds a constant table of columns and a constant table of keys, and answers lookups in them. The
 * first lookup by name builds a hash index from the column table; find() and storedKind() go
 * through it by table and column together, orderOf() by column name alone. Those lookups ignore
 * letter case, and a name that is not listed gets a fixed answer rather than an error. all() and
 * keys() hand out views of the tables themselves, and compared() turns a text into the form in
 * which a given key tells texts apart. Nothing here reads the database, and the index does not
 * change once built.
 */
#include "db/textcolumns.h"
#include <QHash>
#include <QString>

namespace lk::textcolumns {

namespace {

using enum fieldtext::Stored;
using enum Order;

// Dates are written by the data layer (Query::bindDate) and kept as written.
// The print tables hold the texts a printout shows, dates among them.
constexpr Column kColumns[] = {
    // rooms
    {"zf_fjb", "fjbh", Line, NoCase},
    {"zf_fjb", "fjmc", Line, Pinyin},
    {"zf_fjb", "fjlx", Line, Pinyin},
    {"zf_fjb", "fjzxqk", Line, Pinyin},
    {"zf_fjb", "fjsb", Line, Pinyin},
    {"zf_fjb", "fjyt", Line, Pinyin},
    {"zf_fjb", "czlx", Line, Pinyin},
    {"zf_fjb", "fjzt", Line, Pinyin},
    {"zf_fjb", "bzsm", Line, Pinyin},
    {"zf_fjb", "ksrq", Exact, AsStored},
    {"zf_fjb", "dqrq", Exact, AsStored},
    {"zf_fjb", "sffj", Line, Pinyin},
    {"zf_fjb", "fjydzt", Line, Pinyin},
    {"zf_fjb", "ssqy", Line, Pinyin},
    {"zf_fjb", "htdqrq", Exact, AsStored},
    {"zf_fjb", "zmc", Line, Pinyin},
    {"zf_fjb", "dymc", Line, Pinyin},
    {"zf_fjb", "yjrq", Exact, AsStored},
    {"zf_fjb", "fkxm", Line, Pinyin},
    {"zf_fjb", "htbhz", Line, NoCase},
    {"zf_fjb", "wysfrq", Exact, AsStored},
    {"zf_fjb", "cxhtdqrq", Exact, AsStored},
    // tenants; the picture's path is a file name as given
    {"zf_fkxxb", "fkxm", Line, Pinyin},
    {"zf_fkxxb", "mz", Line, Pinyin},
    {"zf_fkxxb", "zjlx", Line, Pinyin},
    {"zf_fkxxb", "zjhm", Line, NoCase},
    {"zf_fkxxb", "xb", Line, Pinyin},
    {"zf_fkxxb", "fkhj", Line, Pinyin},
    {"zf_fkxxb", "dhhm", Line, NoCase},
    {"zf_fkxxb", "sjhm", Line, NoCase},
    {"zf_fkxxb", "zy", Line, Pinyin},
    {"zf_fkxxb", "zzdw", Line, Pinyin},
    {"zf_fkxxb", "bzsm", Line, Pinyin},
    {"zf_fkxxb", "djrq", Exact, AsStored},
    {"zf_fkxxb", "pyzjh", Line, NoCase},
    {"zf_fkxxb", "sfrz", Line, Pinyin},
    {"zf_fkxxb", "picpath", Exact, AsStored},
    // owners, charge items, lookup words
    {"zf_yzb", "yzxm", Line, Pinyin},
    {"zf_yzb", "dh", Line, NoCase},
    {"zf_yzb", "dz", Line, Pinyin},
    {"zf_yzb", "bzsm", Line, Pinyin},
    {"zf_sfxmb", "sfmc", Line, Pinyin},
    {"zf_sfxmb", "sflx", Line, Pinyin},
    {"zf_fjfzszb", "fzbz", Line, Pinyin},
    {"zf_fjfzszb", "fznr", Line, Pinyin},
    // reservations: start and end with their time
    {"zf_ydb", "fjbh", Line, NoCase},
    {"zf_ydb", "fjmc", Line, Pinyin},
    {"zf_ydb", "ksrq", Exact, AsStored},
    {"zf_ydb", "jsrq", Exact, AsStored},
    {"zf_ydb", "djrq", Exact, AsStored},
    {"zf_ydb", "czy", Line, Pinyin},
    {"zf_ydb", "tell", Line, NoCase},
    {"zf_ydb", "bz", Line, Pinyin},
    {"zf_ydb", "ssqy", Line, Pinyin},
    {"zf_ydb", "zdlsh", Line, NoCase},
    // attachments: the description is a note of several lines; the path
    // names the chosen file as it was
    {"dd_ckwjb", "htbhz", Line, NoCase},
    {"dd_ckwjb", "wjmc", Line, Pinyin},
    {"dd_ckwjb", "wjpath", Exact, AsStored},
    {"dd_ckwjb", "bzsm", Note, Pinyin},
    {"dd_ckwjb", "czy", Line, Pinyin},
    {"dd_ckwjb", "drq", Exact, AsStored},
    {"dd_ckwjb", "kzm", Line, NoCase},
    {"dd_ckwjb", "fjbh", Line, NoCase},
    {"dd_ckwjb", "fjmc", Line, Pinyin},
    // rental history
    {"zf_fjczbakb", "fjbh", Line, NoCase},
    {"zf_fjczbakb", "fjmc", Line, Pinyin},
    {"zf_fjczbakb", "fjlx", Line, Pinyin},
    {"zf_fjczbakb", "ksrq", Exact, AsStored},
    {"zf_fjczbakb", "dqrq", Exact, AsStored},
    {"zf_fjczbakb", "fkxm", Line, Pinyin},
    {"zf_fjczbakb", "ssqy", Line, Pinyin},
    {"zf_fjczbakb", "htbhz", Line, NoCase},
    {"zf_fjczbakb", "bzsm", Line, Pinyin},
    // pending charge lines; the property fee's months are typed as text
    {"zf_fjsfmxlsb", "zdlsh", Line, NoCase},
    {"zf_fjsfmxlsb", "sgdh", Line, NoCase},
    {"zf_fjsfmxlsb", "fjbh", Line, NoCase},
    {"zf_fjsfmxlsb", "fjmc", Line, Pinyin},
    {"zf_fjsfmxlsb", "fjlx", Line, Pinyin},
    {"zf_fjsfmxlsb", "sflx", Line, Pinyin},
    {"zf_fjsfmxlsb", "fymc", Line, Pinyin},
    {"zf_fjsfmxlsb", "czy", Line, Pinyin},
    {"zf_fjsfmxlsb", "jzrq", Exact, AsStored},
    {"zf_fjsfmxlsb", "fkxm", Line, Pinyin},
    {"zf_fjsfmxlsb", "ssqy", Line, Pinyin},
    {"zf_fjsfmxlsb", "zmc", Line, Pinyin},
    {"zf_fjsfmxlsb", "dymc", Line, Pinyin},
    {"zf_fjsfmxlsb", "its", Line, Number},
    {"zf_fjsfmxlsb", "sjhm", Line, NoCase},
    {"zf_fjsfmxlsb", "bzsm", Line, Pinyin},
    {"zf_fjsfmxlsb", "tzbz", Line, AsStored},
    {"zf_fjsfmxlsb", "sfsf", Line, Pinyin},
    {"zf_fjsfmxlsb", "zdjh", Line, NoCase},
    // paid charge lines
    {"zf_fjsfmxb", "zdlsh", Line, NoCase},
    {"zf_fjsfmxb", "sgdh", Line, NoCase},
    {"zf_fjsfmxb", "fjbh", Line, NoCase},
    {"zf_fjsfmxb", "fjmc", Line, Pinyin},
    {"zf_fjsfmxb", "fjlx", Line, Pinyin},
    {"zf_fjsfmxb", "sflx", Line, Pinyin},
    {"zf_fjsfmxb", "fymc", Line, Pinyin},
    {"zf_fjsfmxb", "czy", Line, Pinyin},
    {"zf_fjsfmxb", "jzrq", Exact, AsStored},
    {"zf_fjsfmxb", "fkxm", Line, Pinyin},
    {"zf_fjsfmxb", "ssqy", Line, Pinyin},
    {"zf_fjsfmxb", "zmc", Line, Pinyin},
    {"zf_fjsfmxb", "dymc", Line, Pinyin},
    {"zf_fjsfmxb", "its", Line, Number},
    {"zf_fjsfmxb", "sjhm", Line, NoCase},
    {"zf_fjsfmxb", "bzsm", Line, Pinyin},
    {"zf_fjsfmxb", "sfrq", Exact, AsStored},
    // receipts
    {"zf_fjsfhzb", "zdlsh", Line, NoCase},
    {"zf_fjsfhzb", "sgdh", Line, NoCase},
    {"zf_fjsfhzb", "fjbh", Line, NoCase},
    {"zf_fjsfhzb", "fjmc", Line, Pinyin},
    {"zf_fjsfhzb", "fjlx", Line, Pinyin},
    {"zf_fjsfhzb", "czy", Line, Pinyin},
    {"zf_fjsfhzb", "jzrq", Exact, AsStored},
    {"zf_fjsfhzb", "fkxm", Line, Pinyin},
    {"zf_fjsfhzb", "ssqy", Line, Pinyin},
    {"zf_fjsfhzb", "sjhm", Line, NoCase},
    {"zf_fjsfhzb", "zmc", Line, Pinyin},
    {"zf_fjsfhzb", "dymc", Line, Pinyin},
    // the scratch copy of charge lines for a reprint or a notice
    {"zf_fjsfmxlsb2", "zdlsh", Line, NoCase},
    {"zf_fjsfmxlsb2", "sgdh", Line, NoCase},
    {"zf_fjsfmxlsb2", "fjbh", Line, NoCase},
    {"zf_fjsfmxlsb2", "fjmc", Line, Pinyin},
    {"zf_fjsfmxlsb2", "fjlx", Line, Pinyin},
    {"zf_fjsfmxlsb2", "sflx", Line, Pinyin},
    {"zf_fjsfmxlsb2", "fymc", Line, Pinyin},
    {"zf_fjsfmxlsb2", "czy", Line, Pinyin},
    {"zf_fjsfmxlsb2", "jzrq", Exact, AsStored},
    {"zf_fjsfmxlsb2", "fkxm", Line, Pinyin},
    {"zf_fjsfmxlsb2", "ssqy", Line, Pinyin},
    {"zf_fjsfmxlsb2", "sjhm", Line, NoCase},
    {"zf_fjsfmxlsb2", "bzsm", Line, Pinyin},
    {"zf_fjsfmxlsb2", "zdjh", Line, NoCase},
    // print tables: the texts of a receipt as printed
    {"tb_khb", "fjbh", Line, NoCase},
    {"tb_khb", "fjmc", Line, Pinyin},
    {"tb_khb", "fkxm", Line, Pinyin},
    {"tb_khb", "lxdh", Line, NoCase},
    {"tb_khb", "ysje", Line, Number},
    {"tb_khb", "zkje", Line, Number},
    {"tb_khb", "ssje", Line, Number},
    {"tb_khb", "sgdh", Line, NoCase},
    {"tb_khb", "gsdz", Line, Pinyin},
    {"tb_khb", "czy", Line, Pinyin},
    {"tb_khb", "zdlsh", Line, NoCase},
    {"tb_khb", "dysj", Line, AsStored},
    {"tb_khb", "jedx", Line, Pinyin},
    {"tb_khb", "bz1", Line, Pinyin},
    {"tb_khb", "bz2", Line, Pinyin},
    {"tb_khb", "bz3", Line, Pinyin},
    {"tb_khb", "bz4", Line, Pinyin},
    {"tb_khb", "bz5", Line, Pinyin},
    {"tb_khb", "gsmc", Line, Pinyin},
    {"tb_khb", "ksrq", Line, AsStored},
    {"tb_khb", "dqrq", Line, AsStored},
    {"tb_khb", "bzsm", Line, Pinyin},
    {"tb_khb", "zdjh", Line, NoCase},
    {"tb_mxb", "zdlsh", Line, NoCase},
    {"tb_mxb", "fymc", Line, Pinyin},
    {"tb_mxb", "zdjh", Line, NoCase},
    {"tb_mxb", "bzsm", Line, Pinyin},
    // the book and its descriptions
    {"zf_cwb", "bz", Line, Pinyin},
    {"zf_cwb", "sm", Line, Pinyin},
    {"zf_cwb", "rq", Exact, AsStored},
    {"zf_cwb", "czy", Line, Pinyin},
    {"zf_cwb", "zdlsh", Line, NoCase},
    {"zf_cwb", "fjbh", Line, NoCase},
    {"zf_cwb", "fjmc", Line, Pinyin},
    {"zf_cwb", "bzsm", Line, Pinyin},
    {"zf_cwb", "yzxm", Line, Pinyin},
    {"zf_cwb", "yzdh", Line, NoCase},
    {"zf_cwsmb", "bz", Line, Pinyin},
    {"zf_cwsmb", "sm", Line, Pinyin},
    // debts and repayments
    {"x_khqkmxb", "zddh", Line, NoCase},
    {"x_khqkmxb", "sddh", Line, NoCase},
    {"x_khqkmxb", "khmc", Line, Pinyin},
    {"x_khqkmxb", "zy", Line, Pinyin},
    {"x_khqkmxb", "yghrq", Exact, AsStored},
    {"x_khqkmxb", "djrq", Exact, AsStored},
    {"x_khqkmxb", "czy", Line, Pinyin},
    {"x_khqkmxb", "lxdh", Line, NoCase},
    {"x_khqkmxb", "sfzh", Line, NoCase},
    {"x_khqkmxb", "fjbh", Line, NoCase},
    {"x_khqkmxb", "fjmc", Line, Pinyin},
    {"x_hkb", "zddh", Line, NoCase},
    {"x_hkb", "sddh", Line, NoCase},
    {"x_hkb", "qkdh", Line, NoCase},
    {"x_hkb", "zy", Line, Pinyin},
    {"x_hkb", "djrq", Exact, AsStored},
    {"x_hkb", "czy", Line, Pinyin},
    {"x_hkb", "lxdh", Line, NoCase},
    {"x_hkb", "khmc", Line, Pinyin},
    {"x_hkb", "sfzh", Line, NoCase},
    {"x_khqkb", "khmc", Line, Pinyin},
    {"x_khqkb", "lxdh", Line, NoCase},
    {"x_khqkb", "sfzh", Line, NoCase},
    {"x_zyb", "zymc", Line, Pinyin},
    // operators and rights. An operator's code may be a word ("张会计"): codes
    // and the columns that name an operator read in pinyin, which also
    // orders Latin letters without regard to case. The password hash is kept
    // as given.
    {"userk", "dm", Line, Pinyin},
    {"userk", "loginuser", Line, Pinyin},
    {"userk", "pd", Exact, AsStored},
    {"userk", "grant1", Line, Pinyin},
    {"userk", "userid", Line, NoCase},
    {"yhqxb", "loginuser", Line, Pinyin},
    {"yhqxb", "funcename", Line, NoCase},
    {"yhqxb", "funccname", Line, Pinyin},
    {"fcd", "ownerename", Line, NoCase},
    {"fcd", "ownercname", Line, Pinyin},
    {"scd", "ownerename", Line, NoCase},
    {"scd", "funcename", Line, NoCase},
    {"scd", "funccname", Line, Pinyin},
    // print information, and the two tables system initialisation empties
    {"zf_dyszb", "gsmc", Line, Pinyin},
    {"zf_dyszb", "gsdh", Line, NoCase},
    {"zf_dyszb", "gsdz", Line, Pinyin},
    {"zf_dyszb", "gsqt", Line, Pinyin},
    {"zf_sdb", "fjbh", Line, NoCase},
    {"zf_sdb", "bzsm", Line, Pinyin},
    {"zf_spjhb", "fjbh", Line, NoCase},
    {"zf_spjhb", "bzsm", Line, Pinyin},
    // the record of the pinyin order: versions
    {"zf_pxbb", "kbb", Line, AsStored},
    {"zf_pxbb", "pxbb", Line, AsStored},
};

// Room numbers and operator ids under a unique index, operator codes under
// one on trim(dm); charge items one row per name (the window updates every
// row of a name); the lists the room dialogs, the book and the debts offer.
constexpr Key kKeys[] = {
    {"房间编号", "zf_fjb", {"fjbh"}, true, false, false},
    {"用户代号", "userk", {"dm"}, true, true, false},
    {"用户ID", "userk", {"userid"}, true, false, false},
    {"收费项目名称", "zf_sfxmb", {"sfmc"}, true, false, false},
    {"参数内容", "zf_fjfzszb", {"fzbz", "fznr"}, false, false, true},
    {"收支说明", "zf_cwsmb", {"bz", "sm"}, false, false, true},
    {"摘要", "x_zyb", {"zymc"}, false, false, true},
};

// Joins the two names with a dot and lowers the result, so ("ZF_FJB", "FJBH") and ("zf_fjb",
// "fjbh") both give "zf_fjb.fjbh". The index and find() both build their keys here; if one of them
// did it differently, lookups would miss. Blanks around a name are kept and make it another key.
QString keyOf(QStringView table, QStringView column)
{
    QString key;
    key.reserve(table.size() + column.size() + 1);
    key += table;
    key += QLatin1Char('.');
    key += column;
    return key.toLower();
}

// Two ways into kColumns: by table and column for the whole row, by column name alone for the
// order. The way of storing cannot be kept per name, because it differs between tables: ksrq is
// Exact in zf_fjb but Line in tb_khb, and bzsm is a Note in dd_ckwjb and a Line elsewhere.
struct Index {
    // The pointers lead into kColumns, which lives as long as the program; the index owns no
    // columns.
    QHash<QString, const Column*> byColumn;  // "table.column"
    // Filled with the names as kColumns spells them, while orderOf() lowers what it looks up: a
    // name written there with a capital would be found by find() and missed by orderOf().
    QHash<QString, Order> byName;            // "column"
    Index()
    {
        for (const Column& c : kColumns) {
            byColumn.insert(keyOf(QString::fromLatin1(c.table), QString::fromLatin1(c.name)), &c);
            // insert() replaces an earlier value, so the last row of a name decides its order.
            // Columns that share a name must therefore carry the same order, as fjbh is NoCase and
            // czy Pinyin wherever they occur. One row that differs could change how the lists of
            // the other tables sort.
            byName.insert(QString::fromLatin1(c.name), c.order);
        }
    }
};

// The one index that the lookups share, read-only after its construction. C++ lets a second thread
// wait while the first builds a local static, so none sees it half filled.
const Index& index()
{
    // Built at the first call and not at program start, so a lookup made while other globals are
    // being initialised still finds it complete.
    static const Index i;
    return i;
}

}  // namespace

// A view of the constant table, not a copy: it stays valid for the whole run, and so do the name
// pointers in its rows.
std::span<const Column> all()
{
    return kColumns;
}

// The pointer leads into the constant table, so the caller may keep it and must not delete it.
// Table and column have to match one row together: ("userk", "fjbh") gives nullptr although other
// tables have an fjbh.
const Column* find(QStringView table, QStringView column)
{
    return index().byColumn.value(keyOf(table, column), nullptr);
}

// Falls back to Line, so a misspelt column reads as a one-line field with no sign of the miss; a
// caller that must tell the two apart uses find(). For example dd_ckwjb.bzsm gives Note and
// zf_fjb.ksrq gives Exact.
fieldtext::Stored storedKind(QStringView table, QStringView column)
{
    const Column* c = find(table, column);
    return c ? c->stored : Line;
}

// Uses the hash by name alone, since a list may know a field's name and not its table. " Czy " is
// trimmed and lowered to "czy" and gives Pinyin; an alias such as expr1001 is not listed and gives
// AsStored.
Order orderOf(QStringView column)
{
    return index().byName.value(column.trimmed().toString().toLower(), AsStored);
}

// One entry per rule, not per table: userk stands here twice, for dm and for userid. A key of one
// column leaves the second entry of columns null, so test it before use. Where there are two, the
// pair is the key: the same sm under another bz is another entry.
std::span<const Key> keys()
{
    return kKeys;
}

// Two texts are one under the key when their results here are equal; for a key of two columns that
// must hold for each column. Room numbers "A101" and "a101" become one, but "A101 " stays apart,
// because that key does not trim. The word lists set neither flag and get their text back
// unchanged.
QString compared(const Key& key, const QString& text)
{
    // The part kept runs from "from" up to, not including, "to"; without trimming it is the whole
    // text.
    qsizetype from = 0, to = text.size();
    // QString::trimmed() would take off too much here: it also removes tabs and U+3000, so codes
    // that the unique index holds apart would come out equal.
    if (key.trimmed) {
        // SQLite's trim(): spaces only
        while (from < to && text.at(from) == QLatin1Char(' '))
            ++from;
        // The bound to > from matters for a text of spaces alone: the first loop has already
        // brought from up to the end, and the result is empty. For " Admin ", 7 characters long,
        // from ends at 1 and to at 6, which keeps five characters.
        while (to > from && text.at(to - 1) == QLatin1Char(' '))
            --to;
    }
    // The lowering below writes into this copy, so the caller's text stays as it was.
    QString out = text.mid(from, to - from);
    // toLower() would also lower letters such as "É" or fullwidth ones, which NOCASE keeps
    // distinct. Adding 32 takes 'A' (65) to 'a' (97).
    if (key.noCase)  // SQLite's NOCASE: A-Z only
        for (QChar& c : out)
            if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                c = QChar(c.unicode() + 32);
    return out;
}

}  // namespace lk::textcolumns

#include "db/collation.h"
#include "base/usualreadings.h"

#include <unicode/ucol.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>
#include <unicode/uversion.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

// Built into the program with the SQLite library, or alone as the loadable
// extension for the sqlcipher command line (through the host's routines).
#ifdef LK_SQLITE_EXTENSION
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1
#else
#include <sqlite3.h>
#endif

namespace lk {

namespace {

// Our own changes to ICU's order: the script order below and the readings of
// kUsualReadings. Counted up whenever either changes, so that the version
// recorded with a database changes and its indexes are built again.
constexpr int kTailoring = 1;

std::atomic<const char*> s_locale{"zh"};

int compareBytes(std::string_view a, std::string_view b)
{
    const int c = a.compare(b);
    return c == 0 ? 0 : (c < 0 ? -1 : 1);
}

std::string versionText(const UVersionInfo v)
{
    char text[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(v, text);
    return std::string(text) + "/" + std::to_string(kTailoring);
}

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};
struct TextEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

// The order of the Chinese collator with our changes, and the keys of the
// texts it has seen: a long "order by" compares each text many times, and
// comparing two keys costs a fraction of a collator's comparison.
class PinyinCollator {
public:
    PinyinCollator() = default;
    ~PinyinCollator() { ucol_close(m_coll); }
    PinyinCollator(const PinyinCollator&) = delete;
    PinyinCollator& operator=(const PinyinCollator&) = delete;

    // The collator's key, which holds no zero byte, then a zero and the
    // text's bytes: the bytes decide only between texts the collator finds
    // equal, and memcmp of two keys is the order of compare().
    std::string makeKey(std::string_view text)
    {
        std::string key;
        if (collator()) {
            const int32_t units = collatorText(text, m_utf16);
            if (units >= 0) {
                key.resize(64);
                int32_t n = ucol_getSortKey(m_coll, m_utf16.data(), units, reinterpret_cast<uint8_t*>(key.data()),
                                            int32_t(key.size()));
                if (n > int32_t(key.size())) {
                    // Too small: n is the size the key needs; ask again.
                    key.resize(size_t(n));
                    n = ucol_getSortKey(m_coll, m_utf16.data(), units, reinterpret_cast<uint8_t*>(key.data()),
                                        int32_t(key.size()));
                }
                key.resize(size_t(n > 0 ? n : 0));
                while (!key.empty() && key.back() == '\0')
                    key.pop_back();  // the key's own end
            }
        }
        key.push_back('\0');
        key.append(text);
        return key;
    }

    int compare(std::string_view a, std::string_view b)
    {
        if (a == b)
            return 0;
        if (!collator())
            return compareBytes(a, b);
        // Both keys are in the cache before either is read: making room for
        // one must not free the other. Kept by address: an insertion may
        // rehash, which leaves every entry where it is but no iterator valid.
        const std::string* ka = keyOf(a);
        const std::string* kb = keyOf(b);
        if (!ka || !kb) {
            // Names and places number in the thousands; a list of free texts
            // must not make the cache grow without end.
            if (m_keys.size() + 2 > kMaxKeys) {
                m_keys.clear();
                ka = kb = nullptr;
            }
            if (!ka)
                ka = &m_keys.emplace(std::string(a), makeKey(a)).first->second;
            if (!kb)
                kb = &m_keys.emplace(std::string(b), makeKey(b)).first->second;
        }
        return compareBytes(*ka, *kb);
    }

    // One comparison, without keeping keys.
    int compareOnce(std::string_view a, std::string_view b)
    {
        if (a == b)
            return 0;
        if (collator()) {
            const int32_t na = collatorText(a, m_utf16), nb = collatorText(b, m_utf16b);
            if (na >= 0 && nb >= 0) {
                const UCollationResult r = ucol_strcoll(m_coll, m_utf16.data(), na, m_utf16b.data(), nb);
                if (r != UCOL_EQUAL)
                    return r == UCOL_LESS ? -1 : 1;
            }
        }
        return compareBytes(a, b);
    }

    // pinyinOrderVersion() of this collator; empty when it cannot be opened.
    std::string version()
    {
        if (!collator())
            return {};
        UVersionInfo v;
        ucol_getVersion(m_coll, v);
        return versionText(v);
    }

    // Tried to open and could not: the texts compared meanwhile went by
    // their bytes.
    bool failed() const { return m_tried && !m_coll; }

    // Set where the file's indexes in the collation were built in another
    // order (the shell's extension on another ICU): nothing is committed.
    bool otherOrder = false;
    // The orders named in the refusals of writes on such a file, and the
    // refused actions of the statement being prepared (see refuseWrites).
    std::string recordedOrder, ownOrder;
    std::string refusedKind;
    std::vector<std::string> refusedObjects;

    static int openedCount() { return s_opened.load(); }

private:
    static constexpr size_t kMaxKeys = 100000;

    const std::string* keyOf(std::string_view text) const
    {
        const auto it = m_keys.find(text);
        return it == m_keys.end() ? nullptr : &it->second;
    }

    // Opened at the first comparison, not with the connection: the collator
    // and its tables take megabytes that a connection which never sorts by
    // name (the login's) does not need.
    UCollator* collator()
    {
        if (!m_tried) {
            m_tried = true;
            m_coll = openCollator();
            ++s_opened;
        }
        return m_coll;
    }

    static UCollator* openCollator()
    {
        UErrorCode err = U_ZERO_ERROR;
        UCollator* coll = ucol_open(s_locale.load(), &err);
        // ICU without its Chinese data falls back to its root order, which
        // is no pinyin order: that counts as no collator.
        if (U_SUCCESS(err) && err != U_USING_DEFAULT_WARNING) {
            // Digits and signs keep their place before every script.
            const int32_t scripts[] = {USCRIPT_LATIN, USCRIPT_HAN};
            ucol_setReorderCodes(coll, scripts, int32_t(std::size(scripts)), &err);
        }
        if (U_FAILURE(err) || err == U_USING_DEFAULT_WARNING) {
            ucol_close(coll);
            return nullptr;
        }
        return coll;
    }

    // The text in UTF-16 as the collator reads it: ill-formed bytes as
    // U+FFFD, and each character of kUsualReadings as the character it
    // follows and U+FFFF, whose weight is above every other one, so that it
    // sorts right after that character and before the next. Returns the
    // number of units, -1 when it cannot be converted.
    static int32_t collatorText(std::string_view text, std::vector<UChar>& out)
    {
        // Every character of the list takes 3 bytes in UTF-8 and 2 units
        // here: the text's bytes are room enough.
        out.resize(text.size() + 1);
        UErrorCode err = U_ZERO_ERROR;
        int32_t units = 0;
        u_strFromUTF8WithSub(out.data(), int32_t(out.size()), &units, text.data(), int32_t(text.size()), 0xFFFD,
                             nullptr, &err);
        if (U_FAILURE(err))
            return -1;
        const auto usual = [](UChar c) -> const UsualReading* {
            for (const UsualReading& r : kUsualReadings)
                if (r.ch == c)
                    return &r;
            return nullptr;
        };
        int32_t extra = 0;
        for (int32_t i = 0; i < units; ++i)
            extra += usual(out[size_t(i)]) != nullptr;
        if (extra == 0)
            return units;
        // From the end, so that every unit moves once.
        for (int32_t from = units - 1, to = units + extra - 1; from >= 0; --from) {
            if (const UsualReading* r = usual(out[size_t(from)])) {
                out[size_t(to--)] = 0xFFFF;
                out[size_t(to--)] = r->after;
            } else {
                out[size_t(to--)] = out[size_t(from)];
            }
        }
        return units + extra;
    }

    static inline std::atomic<int> s_opened{0};
    UCollator* m_coll = nullptr;
    bool m_tried = false;
    std::vector<UChar> m_utf16, m_utf16b;
    std::unordered_map<std::string, std::string, TextHash, TextEqual> m_keys;
};

// The program's own sorts run on one thread at a time; each has a collator.
PinyinCollator& threadCollator()
{
    thread_local PinyinCollator c;
    return c;
}

int sqlCompare(void* coll, int na, const void* a, int nb, const void* b)
{
    return static_cast<PinyinCollator*>(coll)->compare(
        std::string_view(static_cast<const char*>(a), size_t(na > 0 ? na : 0)),
        std::string_view(static_cast<const char*>(b), size_t(nb > 0 ? nb : 0)));
}

void sqlDestroy(void* coll)
{
    delete static_cast<PinyinCollator*>(coll);
}

void sqlVersion(sqlite3_context* ctx, int, sqlite3_value**)
{
    const std::string v = static_cast<PinyinCollator*>(sqlite3_user_data(ctx))->version();
    if (v.empty())
        sqlite3_result_null(ctx);
    else
        sqlite3_result_text(ctx, v.data(), int(v.size()), SQLITE_TRANSIENT);
}

// A transaction that compared texts while the collator could not be opened
// put them into indexes in their bytes' order: it is rolled back. So is any
// on a file whose indexes are in another order than this collator's.
int refuseCommit(void* coll)
{
    const auto* c = static_cast<PinyinCollator*>(coll);
    return c->failed() || c->otherOrder ? 1 : 0;
}

// The collation, its version function and the commit hook on one collator;
// null when SQLite refuses.
PinyinCollator* defineOn(sqlite3* db)
{
    // One collator and its keys per connection. The function owns it (SQLite
    // destroys it with the connection, or when the function is defined
    // again); the collation and the commit hook use it, so a collation
    // defined over this one leaves the hook nothing freed to read.
    auto* coll = new PinyinCollator;
    if (sqlite3_create_function_v2(db, "lk_pinyin_version", 0, SQLITE_UTF8, coll, sqlVersion, nullptr, nullptr,
                                   sqlDestroy)
        != SQLITE_OK)
        return nullptr;  // and SQLite has destroyed it
    sqlite3_commit_hook(db, refuseCommit, coll);
    if (sqlite3_create_collation_v2(db, kPinyinCollation, SQLITE_UTF8, coll, sqlCompare, nullptr) != SQLITE_OK)
        return nullptr;
    return coll;
}

}  // namespace

int comparePinyin(const char* a, int na, const char* b, int nb)
{
    return threadCollator().compareOnce(std::string_view(a, size_t(na > 0 ? na : 0)),
                                        std::string_view(b, size_t(nb > 0 ? nb : 0)));
}

std::string pinyinSortKey(const char* text, int n)
{
    return threadCollator().makeKey(std::string_view(text, size_t(n > 0 ? n : 0)));
}

std::string pinyinOrderVersion()
{
    return PinyinCollator().version();
}

std::string pinyinLibraryVersion()
{
    UVersionInfo v;
    u_getVersion(v);
    return "ICU " + versionText(v);
}

int pinyinCollatorsOpened()
{
    return PinyinCollator::openedCount();
}

void setPinyinCollatorLocale(const char* locale)
{
    s_locale = locale;
}

bool registerCollations(sqlite3* db)
{
    return defineOn(db) != nullptr;
}

}  // namespace lk

#ifdef LK_SQLITE_EXTENSION
namespace {

// The order the file's record names (table zf_pxbb, see db/pinyinorder.h):
// empty without a record; false when the file cannot be read.
bool recordedOrder(sqlite3* db, std::string& order)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "select count(*) from sqlite_master where type = 'table' and name = 'zf_pxbb'", -1, &st,
                           nullptr)
        != SQLITE_OK)
        return false;
    const bool read = sqlite3_step(st) == SQLITE_ROW;
    const bool has = read && sqlite3_column_int(st, 0) > 0;
    sqlite3_finalize(st);
    if (!read || !has)
        return read;
    if (sqlite3_prepare_v2(db, "select pxbb from zf_pxbb order by iid desc limit 1", -1, &st, nullptr) != SQLITE_OK)
        return false;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        order = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return true;
}

bool sameName(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// What a statement would write, for the refusal's message: the write and
// why it is refused on a file in another order; no kind when the action
// writes nothing. VACUUM runs statements of its own into the database
// "vacuum_db", which is how it is seen here.
enum class Why { Rebuilds, Misplaces, Copies, WritesNothing };
struct Write {
    std::string kind;
    Why why = Why::WritesNothing;
};
Write writeOf(int action, const char* a1, const char* a2, const char* db)
{
    const std::string object = a1 ? a1 : "";
    if (sameName(db, "vacuum_db"))
        return {"VACUUM", Why::Rebuilds};
    switch (action) {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        // CREATE statements start with their row in the schema table.
        if (sameName(a1, "sqlite_master") || sameName(a1, "sqlite_temp_master"))
            return {"a change of the schema", Why::WritesNothing};
        return {(action == SQLITE_INSERT ? "INSERT into " : action == SQLITE_UPDATE ? "UPDATE of " : "DELETE from ")
                    + object,
                sameName(db, "temp") ? Why::WritesNothing : Why::Misplaces};
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_VTABLE:
        return {"DROP of " + object, Why::WritesNothing};
    case SQLITE_ALTER_TABLE:
        return {"ALTER TABLE of " + std::string(a2 ? a2 : ""), Why::WritesNothing};
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_VTABLE:
        return {"a change of the schema", Why::WritesNothing};
    case SQLITE_REINDEX:
        return {"REINDEX", Why::Rebuilds};
    case SQLITE_ANALYZE:
        return {"ANALYZE", Why::WritesNothing};
    case SQLITE_FUNCTION:
        if (sameName(a2, "sqlcipher_export"))
            return {"sqlcipher_export()", Why::Copies};
        return {};
    case SQLITE_PRAGMA:
        // Pragmas that write by themselves; the others read, or set how this
        // connection reads and writes.
        for (const char* p : {"rekey", "hexrekey", "cipher_migrate", "incremental_vacuum"})
            if (sameName(a1, p))
                return {"PRAGMA " + object, Why::WritesNothing};
        if (a2)
            for (const char* p : {"user_version", "application_id", "schema_version", "journal_mode", "auto_vacuum"})
                if (sameName(a1, p))
                    return {"PRAGMA " + object, Why::WritesNothing};
        return {};
    default:
        return {};
    }
}

// The authorizer of a connection whose file records another order: every
// statement that would write is refused before it runs, saying why. The
// commit hook refuses what is committed all the same, but VACUUM, a rekey
// and an export write their pages without a commit it sees. SQLite's own
// error says only "not authorized", so the cause goes to stderr, once for
// each statement. SQLite stops a statement at its first refusal, except
// REINDEX and ANALYZE, which it asks about index by index and table by
// table: one of those seen again is the next statement.
int refuseWrites(void* data, int action, const char* a1, const char* a2, const char* db, const char*)
{
    auto* coll = static_cast<lk::PinyinCollator*>(data);
    const Write w = writeOf(action, a1, a2, db);
    auto& seen = coll->refusedObjects;
    if (w.kind.empty()) {
        coll->refusedKind.clear();
        seen.clear();
        return SQLITE_OK;
    }
    const std::string object = a1 ? a1 : "";
    const bool byObject = w.kind == "REINDEX" || w.kind == "ANALYZE";
    if (coll->refusedKind != w.kind || !byObject || std::find(seen.begin(), seen.end(), object) != seen.end()) {
        const char* recorded = coll->recordedOrder.c_str();
        const char* mine = coll->ownOrder.c_str();
        std::fprintf(stderr, "lkpinyin: %s refused: ", w.kind.c_str());
        switch (w.why) {
        case Why::Rebuilds:
            std::fprintf(stderr,
                         "it would build this file's PINYIN indexes again in this extension's order %s under a"
                         " record that names %s (another ICU).",
                         mine, recorded);
            break;
        case Why::Copies:
            std::fprintf(stderr,
                         "the copy's PINYIN indexes would be built in this extension's order %s under a record"
                         " that names %s (another ICU).",
                         mine, recorded);
            break;
        case Why::Misplaces:
        case Why::WritesNothing:
            std::fprintf(stderr,
                         "this file's PINYIN indexes are in the order %s, not this extension's %s (another ICU),"
                         " and %s.",
                         recorded, mine,
                         w.why == Why::Misplaces ? "a row written here could go into them out of their order"
                                                 : "nothing is written while that is so");
            break;
        }
        std::fprintf(stderr, " Open the file with the program first, which builds them again in its own order.\n");
        coll->refusedKind = w.kind;
        seen.clear();
    }
    seen.push_back(object);
    return SQLITE_DENY;
}

}  // namespace

// Entry point found by the file's name: ".load ./lkpinyin" in the sqlcipher shell.
// Without the collator the extension is not loaded, and the shell can
// neither read nor write an index in the collation. Loaded on a file whose
// record names another order (the program last opened it on another ICU),
// it reads but writes nothing: a repair here would leave its indexes in this
// order under a record of the other, which the program trusts.
extern "C" int sqlite3_lkpinyin_init(sqlite3* db, char** error, const sqlite3_api_routines* api)
{
    SQLITE_EXTENSION_INIT2(api);
    const std::string mine = lk::pinyinOrderVersion();
    if (mine.empty()) {
        *error = sqlite3_mprintf("lkpinyin: ICU's Chinese collator cannot be opened");
        return SQLITE_ERROR;
    }
    std::string recorded;
    if (!recordedOrder(db, recorded)) {
        *error = sqlite3_mprintf("lkpinyin: the database cannot be read (give its key before .load): %s",
                                 sqlite3_errmsg(db));
        return SQLITE_ERROR;
    }
    // A second load replaces the collator that an authorizer of the first
    // would read.
    sqlite3_set_authorizer(db, nullptr, nullptr);
    lk::PinyinCollator* coll = lk::defineOn(db);
    if (!coll)
        return SQLITE_ERROR;
    if (!recorded.empty() && recorded != mine) {
        coll->otherOrder = true;
        coll->recordedOrder = recorded;
        coll->ownOrder = mine;
        sqlite3_set_authorizer(db, refuseWrites, coll);
        std::fprintf(stderr,
                     "lkpinyin: this file's indexes are in the order %s, this extension's is %s (another ICU):"
                     " nothing will be written\n",
                     recorded.c_str(), mine.c_str());
    }
    return SQLITE_OK;
}
#endif

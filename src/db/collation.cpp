#include "db/collation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <atomic>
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

int compareBytes(std::string_view a, std::string_view b)
{
    const int c = a.compare(b);
    return c == 0 ? 0 : (c < 0 ? -1 : 1);
}

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};
struct TextEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

// The Chinese collator (pinyin order for Han characters, its own order for
// digits, Latin letters and signs) with the keys of the texts it has seen: a
// long "order by" compares each text many times, and comparing two keys
// costs a fraction of a collator's comparison.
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
            UErrorCode err = U_ZERO_ERROR;
            int32_t units = 0;
            m_utf16.resize(text.size() + 1);
            // Ill-formed bytes read as U+FFFD, as the collator reads them.
            u_strFromUTF8WithSub(m_utf16.data(), int32_t(m_utf16.size()), &units, text.data(), int32_t(text.size()),
                                 0xFFFD, nullptr, &err);
            if (U_SUCCESS(err)) {
                key.resize(64);
                int32_t n = ucol_getSortKey(m_coll, m_utf16.data(), units, reinterpret_cast<uint8_t*>(key.data()),
                                            int32_t(key.size()));
                if (n > int32_t(key.size())) {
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
        return compareBytes(cachedKey(a), cachedKey(b));
    }

    // One comparison, without keeping keys.
    int compareOnce(std::string_view a, std::string_view b)
    {
        if (a == b)
            return 0;
        if (collator()) {
            UErrorCode err = U_ZERO_ERROR;
            const UCollationResult r =
                ucol_strcollUTF8(m_coll, a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), &err);
            if (U_SUCCESS(err) && r != UCOL_EQUAL)
                return r == UCOL_LESS ? -1 : 1;
        }
        return compareBytes(a, b);
    }

    static int openedCount() { return s_opened.load(); }

private:
    // Opened at the first comparison, not with the connection: the collator
    // and its tables take megabytes that a connection which never sorts by
    // name (the login's) does not need.
    UCollator* collator()
    {
        if (!m_tried) {
            m_tried = true;
            UErrorCode err = U_ZERO_ERROR;
            m_coll = ucol_open("zh", &err);
            if (U_FAILURE(err)) {
                ucol_close(m_coll);
                m_coll = nullptr;  // without ICU's data the order is the bytes'
            }
            ++s_opened;
        }
        return m_coll;
    }

    std::string_view cachedKey(std::string_view text)
    {
        if (const auto it = m_keys.find(text); it != m_keys.end())
            return it->second;
        // Names and places number in the thousands; a list of free texts
        // must not make the cache grow without end.
        if (m_keys.size() >= 100000)
            m_keys.clear();
        return m_keys.emplace(std::string(text), makeKey(text)).first->second;
    }

    static inline std::atomic<int> s_opened{0};
    UCollator* m_coll = nullptr;
    bool m_tried = false;
    std::vector<UChar> m_utf16;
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

int pinyinCollatorsOpened()
{
    return PinyinCollator::openedCount();
}

bool registerCollations(sqlite3* db)
{
    // One collator and its keys per connection.
    auto* coll = new PinyinCollator;
    const int rc = sqlite3_create_collation_v2(db, kPinyinCollation, SQLITE_UTF8, coll, sqlCompare, sqlDestroy);
    if (rc != SQLITE_OK)
        delete coll;  // SQLite calls no destructor for a refused definition
    return rc == SQLITE_OK;
}

}  // namespace lk

#ifdef LK_SQLITE_EXTENSION
// Entry point found by the file's name: ".load ./lkpinyin" in the sqlcipher shell.
extern "C" int sqlite3_lkpinyin_init(sqlite3* db, char** /*error*/, const sqlite3_api_routines* api)
{
    SQLITE_EXTENSION_INIT2(api);
    return lk::registerCollations(db) ? SQLITE_OK : SQLITE_ERROR;
}
#endif

#include "db/rowsort.h"
#include "db/collation.h"
#include "db/resultrows.h"
#include "db/textcolumns.h"
#include "base/errors.h"
#include <QPair>
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <unordered_map>

namespace lk {

namespace {

int sortRank(ResultRows::Kind k)
{
    switch (k) {
    case ResultRows::Kind::Null:
        return 0;
    case ResultRows::Kind::Int:
    case ResultRows::Kind::Float:
        return 1;
    case ResultRows::Kind::Text:
        return 2;
    case ResultRows::Kind::Blob:
        break;
    }
    return 3;
}

int compareBytes(QByteArrayView a, QByteArrayView b, bool nocase)
{
    const qsizetype n = std::min(a.size(), b.size());
    if (nocase) {
        for (qsizetype i = 0; i < n; ++i) {
            uchar x = uchar(a[i]), y = uchar(b[i]);
            x = x >= 'A' && x <= 'Z' ? uchar(x + 32) : x;
            y = y >= 'A' && y <= 'Z' ? uchar(y + 32) : y;
            if (x != y)
                return x < y ? -1 : 1;
        }
    } else if (n > 0) {
        if (const int c = memcmp(a.data(), b.data(), size_t(n)))
            return c;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int compareCells(const ResultRows& rows, int a, int b, int c, bool nocase)
{
    const ResultRows::Kind ka = rows.kind(a, c), kb = rows.kind(b, c);
    const int ra = sortRank(ka), rb = sortRank(kb);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 0)
        return 0;
    if (ra == 1) {
        if (ka == ResultRows::Kind::Int && kb == ResultRows::Kind::Int) {
            const qint64 x = rows.integer(a, c), y = rows.integer(b, c);
            return x == y ? 0 : (x < y ? -1 : 1);
        }
        const double x = rows.number(a, c), y = rows.number(b, c);
        return x == y ? 0 : (x < y ? -1 : 1);
    }
    return compareBytes(rows.bytes(a, c), rows.bytes(b, c), nocase && ra == 2);
}

// The number a text reads as, blanks around it allowed.
std::optional<double> numberIn(QByteArrayView text)
{
    bool ok = false;
    const double v = QByteArray(text.data(), text.size()).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Each cell of a column as a number from 0 in the column's order: equal
// values (as compareCells() sees them) share one. Returns the largest. A
// column of whole numbers and nulls is numbered by its values; any other
// has its distinct values sorted once.
quint64 ascendingRanks(const ResultRows& rows, int c, const SortKey& key, std::vector<quint64>& out)
{
    const bool nocase = key.nocase, pinyin = key.pinyin, numeric = key.numeric;
    const int n = rows.size();
    out.assign(size_t(n), 0);
    bool whole = true;
    qint64 low = std::numeric_limits<qint64>::max(), high = std::numeric_limits<qint64>::min();
    for (int r = 0; r < n && whole; ++r) {
        const ResultRows::Kind k = rows.kind(r, c);
        whole = k == ResultRows::Kind::Int || k == ResultRows::Kind::Null;
        if (k == ResultRows::Kind::Int) {
            low = std::min(low, rows.integer(r, c));
            high = std::max(high, rows.integer(r, c));
        }
    }
    if (whole && (low > high || (high / 2 - low / 2) < (qint64(1) << 61))) {
        for (int r = 0; r < n; ++r)
            if (rows.kind(r, c) == ResultRows::Kind::Int)
                out[size_t(r)] = quint64(rows.integer(r, c) - low) + 1;  // nulls first, as 0
        return low > high ? 0 : quint64(high - low) + 1;
    }
    const auto hash = [&](int r) -> size_t {
        switch (rows.kind(r, c)) {
        case ResultRows::Kind::Int:
            return std::hash<qint64>()(rows.integer(r, c));
        case ResultRows::Kind::Float:
            return std::hash<double>()(rows.number(r, c));
        case ResultRows::Kind::Text:
        case ResultRows::Kind::Blob:
            return qHash(rows.bytes(r, c));
        case ResultRows::Kind::Null:
            break;
        }
        return 0;
    };
    // The same stored value; values that merely compare equal meet below.
    const auto same = [&](int a, int b) {
        return rows.kind(a, c) == rows.kind(b, c) && compareCells(rows, a, b, c, false) == 0;
    };
    std::unordered_map<int, int, decltype(hash), decltype(same)> seen(64, hash, same);
    std::vector<int> distinct;
    std::vector<int> slotOf(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) {
        // a list read by an index holds runs of one value
        if (r > 0 && same(r - 1, r)) {
            slotOf[size_t(r)] = slotOf[size_t(r - 1)];
            continue;
        }
        const int next = static_cast<int>(distinct.size());
        const auto [it, added] = seen.try_emplace(r, next);
        if (added)
            distinct.push_back(r);
        slotOf[size_t(r)] = it->second;
    }
    // In the collation PINYIN each distinct text is keyed once; two texts
    // compare as their keys, and only equal bytes compare equal.
    std::vector<std::string> keys;
    if (pinyin) {
        keys.resize(distinct.size());
        for (size_t i = 0; i < distinct.size(); ++i)
            if (rows.kind(distinct[i], c) == ResultRows::Kind::Text) {
                const QByteArrayView t = rows.bytes(distinct[i], c);
                keys[i] = pinyinSortKey(t.data(), int(t.size()));
            }
    }
    // In a numeric key a text that reads as a number sits among the numbers.
    std::vector<std::optional<double>> numbers;
    if (numeric) {
        numbers.resize(distinct.size());
        for (size_t i = 0; i < distinct.size(); ++i) {
            const int r = distinct[i];
            const ResultRows::Kind k = rows.kind(r, c);
            if (k == ResultRows::Kind::Int || k == ResultRows::Kind::Float)
                numbers[i] = rows.number(r, c);
            else if (k == ResultRows::Kind::Text)
                numbers[i] = numberIn(rows.bytes(r, c));
        }
    }
    const auto compare = [&](int a, int b) {
        const int ra = distinct[size_t(a)], rb = distinct[size_t(b)];
        if (numeric) {
            const auto& x = numbers[size_t(a)];
            const auto& y = numbers[size_t(b)];
            if (x && y)
                return *x == *y ? 0 : (*x < *y ? -1 : 1);
            // nulls, then numbers, then the other texts
            if (x || y) {
                const int other = x ? rb : ra;  // the cell that holds no number
                const int numberToOther = rows.kind(other, c) == ResultRows::Kind::Null ? 1 : -1;
                return x ? numberToOther : -numberToOther;
            }
        }
        if (pinyin && rows.kind(ra, c) == ResultRows::Kind::Text && rows.kind(rb, c) == ResultRows::Kind::Text) {
            const int k = keys[size_t(a)].compare(keys[size_t(b)]);
            return k == 0 ? 0 : (k < 0 ? -1 : 1);
        }
        return compareCells(rows, ra, rb, c, nocase);
    };
    std::vector<int> sorted(distinct.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    std::sort(sorted.begin(), sorted.end(), [&](int a, int b) { return compare(a, b) < 0; });
    std::vector<quint64> rankOf(distinct.size());
    quint64 rank = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0 && compare(sorted[i - 1], sorted[i]) != 0)
            ++rank;
        rankOf[size_t(sorted[i])] = rank;
    }
    for (int r = 0; r < n; ++r)
        out[size_t(r)] = rankOf[size_t(slotOf[size_t(r)])];
    return rank;
}

// The same in the key's direction: descending numbers the values from the
// other end, so rows equal in the key still keep their order.
quint64 columnRanks(const ResultRows& rows, int c, const SortKey& key, std::vector<quint64>& out)
{
    const quint64 top = ascendingRanks(rows, c, key, out);
    if (key.descending)
        for (quint64& r : out)
            r = top - r;
    return top;
}

}  // namespace

SortKey listOrderKey(const QString& field)
{
    SortKey key{field};
    switch (textcolumns::orderOf(QStringView(field).trimmed())) {
    case textcolumns::Order::Pinyin:
        key.pinyin = true;
        break;
    case textcolumns::Order::NoCase:
        key.nocase = true;
        break;
    case textcolumns::Order::Number:
        key.numeric = true;
        break;
    case textcolumns::Order::AsStored:
        break;
    }
    return key;
}

QVector<int> sortedRows(const ResultSet& rs, const QVector<SortKey>& keys)
{
    QVector<QPair<int, const SortKey*>> cols;
    for (const SortKey& k : keys) {
        const int c = rs.column(k.field);
        if (c < 0)
            throw DbError(QStringLiteral("字段“%1”不存在").arg(k.field));
        cols.push_back({c, &k});
    }
    const ResultRows& rows = rs.rows;
    const int n = rows.size();
    QVector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    if (n < 2 || cols.isEmpty())
        return order;
    // Comparing the cells of a long list row by row, key by key, took far
    // longer than reading it: each key's cells become ranks first, and
    // where they fit, one number per row.
    std::vector<std::vector<quint64>> ranks(size_t(cols.size()));
    std::vector<int> widths;
    int bits = 0;
    for (qsizetype k = 0; k < cols.size(); ++k) {
        const SortKey& key = *cols[k].second;
        widths.push_back(int(std::bit_width(columnRanks(rows, cols[k].first, key, ranks[size_t(k)]))));
        bits += widths.back();
    }
    if (bits <= 64) {
        std::vector<std::pair<quint64, int>> packed(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) {
            quint64 key = 0;
            for (size_t k = 0; k < ranks.size(); ++k)
                key = (widths[k] == 64 ? 0 : key << widths[k]) | ranks[k][size_t(r)];
            packed[size_t(r)] = {key, r};
        }
        std::sort(packed.begin(), packed.end());  // equal keys keep their order by the row number
        for (int r = 0; r < n; ++r)
            order[r] = packed[size_t(r)].second;
    } else {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            for (const auto& column : ranks)
                if (column[size_t(a)] != column[size_t(b)])
                    return column[size_t(a)] < column[size_t(b)];
            return false;
        });
    }
    return order;
}

void sortResult(ResultSet& rs, const QVector<SortKey>& keys)
{
    const QVector<int> order = sortedRows(rs, keys);
    if (rs.size() > 1 && !keys.isEmpty())
        rs.rows = rs.rows.reordered(order);
}

}  // namespace lk

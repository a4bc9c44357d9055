/*
 * Turns room rows into what the board displays: a cell with caption and picture per room, the
 * entries of the filter lists, and the text of the details note. loadBoard() lets the database
 * filter, sort and work out the due flag in one query, then builds the cells in row order, taking
 * each caption from captionOf(). popupForRoom() reads one room and its tenant's payments and hands
 * both to popupFor(), which formats them without touching the database. The state words decide the
 * picture as well as the layout of the note. Nothing is kept between calls; each loader opens its
 * own queries.
 */
#include "leasing/roomboard.h"
#include "base/fieldtext.h"
#include "base/money.h"
#include "base/text.h"
#include "base/words.h"
#include "db/query.h"
#include <cstring>

namespace lk::leasing {

// Let shares the final return with values outside the enumeration, so the result is a picture path
// in either case. Without a default label the compiler can still warn when a new enumerator has no
// case.
QString pictureFile(RoomPicture p)
{
    switch (p) {
    case RoomPicture::Vacant:
        return QStringLiteral("pic/wr.bmp");
    case RoomPicture::Reserved:
        return QStringLiteral("pic/yd.bmp");
    case RoomPicture::Due:
        return QStringLiteral("pic/bj.bmp");
    case RoomPicture::Let:
        break;
    }
    return QStringLiteral("pic/yr.bmp");
}

// The separating blank is added even when one part is empty: "101" with no use gives "101 ".
// captionOf() builds the same form, so a change here has to be made there too.
QString cellCaption(const QString& fjbh, const QString& fjyt)
{
    // one allocation: the board builds thousands of these per reload
    const QString no = fjbh.trimmed(), use = fjyt.trimmed();
    QString out;
    out.reserve(no.size() + 1 + use.size());
    out.append(no).append(QLatin1Char(' ')).append(use);
    return out;
}

namespace {

// Narrows the view from both ends without copying, so the result lives only as long as the bytes
// it was given. Bytes from 0x80 up stop the trimming, because in UTF-8 they belong to a longer
// character that must not be cut apart.
QByteArrayView trimmedAscii(QByteArrayView b)
{
    auto blank = [](char ch) { return uchar(ch) < 0x80 && fieldtext::isBlank(uchar(ch)); };
    while (!b.isEmpty() && blank(b.front()))
        b = b.sliced(1);
    while (!b.isEmpty() && blank(b.back()))
        b = b.chopped(1);
    return b;
}

// cellCaption() straight from the stored UTF-8 in one conversion; texts
// that may end in other blanks (non-ASCII) take the general way.
QString captionOf(const ResultRows& rows, int r, int cNo, int cUse, const QString& fjbh)
{
    const QByteArrayView no = trimmedAscii(rows.bytes(r, cNo));
    const QByteArrayView use = trimmedAscii(rows.bytes(r, cUse));
    // Other blanks (U+3000, U+00A0, ...) at either end: the general way trims them.
    auto codeAt = [](QByteArrayView b, qsizetype i) {
        // Decodes the character whose lead byte is at i: the lead byte gives its payload bits,
        // each continuation byte adds six more. For U+3000, stored as E3 80 80, this goes 0x3,
        // 0xC0, 0x3000.
        const uchar c = uchar(b[i]);
        uint cp = c >= 0xF0 ? c & 0x07u : c >= 0xE0 ? c & 0x0Fu : c >= 0xC0 ? c & 0x1Fu : c;
        while (++i < b.size() && (uchar(b[i]) & 0xC0) == 0x80)
            cp = (cp << 6) | (uchar(b[i]) & 0x3Fu);
        return char32_t(cp);
    };
    auto plain = [&](QByteArrayView b) {
        if (b.isEmpty())
            return true;
        // Steps back over continuation bytes to the lead byte of the last character, since
        // codeAt() has to start there. A text ending in E3 80 80 moves back two bytes.
        qsizetype last = b.size() - 1;
        while (last > 0 && (uchar(b[last]) & 0xC0) == 0x80)
            --last;
        return !fieldtext::isBlank(codeAt(b, 0)) && !fieldtext::isBlank(codeAt(b, last));
    };
    char buf[256];
    const qsizetype n = no.size() + 1 + use.size();
    // The length test must come before the copies, as it keeps them inside buf: at most 256 bytes,
    // the blank included. Longer texts, values not stored as text and texts with other blanks at
    // an end go through cellCaption(), which gives the same caption with more conversions.
    if (!plain(no) || !plain(use) || n > qsizetype(sizeof buf) || rows.kind(r, cNo) != ResultRows::Kind::Text
        || rows.kind(r, cUse) != ResultRows::Kind::Text)
        return cellCaption(fjbh, rows.text(r, cUse));
    memcpy(buf, no.data(), size_t(no.size()));
    buf[no.size()] = ' ';
    memcpy(buf + no.size() + 1, use.data(), size_t(use.size()));
    return QString::fromUtf8(buf, n);
}

}  // namespace

std::vector<BoardCell> loadBoard(Tdbhouse& db, const QDate& today, const BoardFilter& filter, BoardOrder order)
{
    Query q(db);
    // Dates may carry a time of day; compare their date part.
    q.add(QStringLiteral("select fjbh, fjyt, fjzt, case when fjzt = :let and yjrq is not null"
                         " and substr(yjrq, 1, 10) <= :today then 1 else 0 end as due"
                         " from zf_fjb where 1<>0"));
    q.bind(QStringLiteral("let"), words::kLet).bindDate(QStringLiteral("today"), today);
    // The where clause already holds a condition that is true for each row, so a filter can simply
    // begin with "and". At most one case adds a condition, hence :v is bound no more than once,
    // and the value travels as a parameter rather than as part of the SQL.
    switch (filter.kind) {
    case BoardFilter::All:
        break;
    case BoardFilter::Area:
        q.add(QStringLiteral("and ssqy = :v")).bind(QStringLiteral("v"), filter.value);
        break;
    case BoardFilter::Building:
        q.add(QStringLiteral("and zmc = :v")).bind(QStringLiteral("v"), filter.value);
        break;
    case BoardFilter::Room:
        q.add(QStringLiteral("and fjbh = :v")).bind(QStringLiteral("v"), filter.value);
        break;
    }
    // With iid as the last key, rooms that agree in area, building, unit and number still come in
    // a fixed order. The connection has to know the PINYIN collation, or the query fails.
    q.add(order == BoardOrder::Entry ? QStringLiteral("order by iid")
                                     : QStringLiteral("order by ssqy collate PINYIN, zmc collate PINYIN, dymc collate PINYIN, fjbh, iid"));
    q.open();

    const ResultSet& rs = *q.result();
    // Columns are looked up by name once, so the loop can address them by index.
    const int cNo = rs.column(QStringLiteral("fjbh"));
    const int cUse = rs.column(QStringLiteral("fjyt"));
    const int cState = rs.column(QStringLiteral("fjzt"));
    const int cDue = rs.column(QStringLiteral("due"));
    std::vector<BoardCell> cells;
    cells.reserve(rs.size());
    const QByteArray vacant = words::kVacant.toUtf8(), reserved = words::kReserved.toUtf8();
    for (int r = 0; r < rs.size(); ++r) {
        BoardCell c;
        c.fjbh = rs.rows.text(r, cNo);
        c.caption = captionOf(rs.rows, r, cNo, cUse, c.fjbh);
        // compared as stored, without a conversion per room
        const QByteArrayView state = rs.rows.bytes(r, cState);
        // The bytes must match exactly; a state word with a trailing blank is neither vacant nor
        // reserved. Whatever is left takes its picture from the due flag, which the query sets to
        // 1 only for let rooms, so an unknown word ends as Let.
        if (state == vacant)
            c.picture = RoomPicture::Vacant;
        else if (state == reserved)
            c.picture = RoomPicture::Reserved;
        else
            c.picture = rs.rows.integer(r, cDue) ? RoomPicture::Due : RoomPicture::Let;
        cells.push_back(std::move(c));
    }
    return cells;
}

QStringList areaList(Tdbhouse& db)
{
    QStringList out{words::kAll};
    Query q(db);
    q.add(QStringLiteral("select fznr from zf_fjfzszb where fzbz = :k order by iid"));
    q.bind(QStringLiteral("k"), words::kKindArea);
    q.open();
    for (q.first(); !q.eof(); q.next())
        out << q.asString(QStringLiteral("fznr"));
    return out;
}

QStringList roomNumbers(Tdbhouse& db)
{
    QStringList out;
    Query q(db, QStringLiteral("select fjbh from zf_fjb order by iid"));
    q.open();
    out.reserve(q.recordCount());
    for (q.first(); !q.eof(); q.next())
        out << q.asString(QStringLiteral("fjbh"));
    return out;
}

// Rooms without a building name (null) add no entry, and the leading entry is there even when the
// table is empty.
QStringList buildingList(Tdbhouse& db)
{
    QStringList out{words::kAll};
    Query q(db, QStringLiteral("select distinct zmc from zf_fjb where zmc is not null order by zmc collate PINYIN"));
    q.open();
    for (q.first(); !q.eof(); q.next())
        out << q.asString(QStringLiteral("zmc"));
    return out;
}

namespace {

// A stored date or date-time as the note shows it (fmtDateTime of the
// stored value); a plain date reads the same without a date-time.
QString shownDateTime(const QString& stored)
{
    if (const auto d = parseDate(stored))
        return fmtDate(*d);
    return fmtDateTime(parseDateTime(stored));
}

// Lease dates as date-time text; an empty start or end reads as "now".
QString leaseDate(const QString& stored, const QDateTime& now)
{
    return stored.isEmpty() ? fmtDateTime(now) : shownDateTime(stored);
}

}  // namespace

// Picks title, size and lines by the state word; a word other than let or vacant gets the short
// reserved note. paidTotal and now matter for a let room only.
PopupNote popupFor(const Record& r, double paidTotal, const QDateTime& now)
{
    const QString fjzt = r.asString(QStringLiteral("fjzt"));
    PopupNote n;
    QString text;
    text.reserve(400);
    // One "caption：value" line per field, the lines joined by CR LF.
    const auto line = [&](QStringView caption, const QString& value) {
        // The break goes in front of each line but the first, so the text does not end in an empty
        // line. Testing for empty text works because even a line without a value adds its caption
        // and colon.
        if (!text.isEmpty())
            text += QLatin1String("\r\n");
        text += caption;
        text += QChar(0xFF1A);  // "："
        text += value;
    };
    const auto field = [&](QStringView caption, const QString& f) { line(caption, r.asString(f)); };
    const auto common = [&] {
        field(u"当前房间号", QStringLiteral("fjbh"));
        field(u"房间名称", QStringLiteral("fjmc"));
        field(u"所属区域", QStringLiteral("ssqy"));
        field(u"幢名称", QStringLiteral("zmc"));
        field(u"所在单元名称", QStringLiteral("dymc"));
        field(u"房间用途", QStringLiteral("fjyt"));
        field(u"房间面积", QStringLiteral("fjmj"));
        field(u"房间设施", QStringLiteral("fjsb"));
        field(u"日租价格", QStringLiteral("rzjg"));
    };
    if (fjzt == words::kLet) {
        n.title = QStringLiteral("房间信息(已租)");
        n.width = 300;
        // Tall enough for eighteen lines, nine from common() and nine added below; a further line
        // needs this height checked against the line pitch in BoardPopup::paintEvent().
        n.height = 320;
        const QString contractEnd = r.asString(QStringLiteral("htdqrq"));
        common();
        field(u"月租价格", QStringLiteral("yzjg"));
        field(u"年租价格", QStringLiteral("nzjg"));
        field(u"房客姓名", QStringLiteral("fkxm"));
        field(u"住的人数", QStringLiteral("rs"));
        line(u"租期开始时间", leaseDate(r.asString(QStringLiteral("ksrq")), now));
        line(u"租期结束时间", leaseDate(r.asString(QStringLiteral("dqrq")), now));
        // A missing contract end stays blank, unlike the start and end above, which fall back to
        // the current time.
        line(u"合同到期时间", contractEnd.isEmpty() ? QString() : shownDateTime(contractEnd));
        line(u"已结算收费", fmtNum(paidTotal) + QStringLiteral("元"));
        field(u"备注", QStringLiteral("bzsm"));
    } else if (fjzt == words::kVacant) {
        n.title = QStringLiteral("房间信息(空闲)");
        n.width = 200;
        n.height = 240;
        common();
        field(u"年租价格", QStringLiteral("nzjg"));
        field(u"月租价格", QStringLiteral("yzjg"));
    } else {
        n.title = QStringLiteral("房间信息(预订)");
        n.width = 180;
        n.height = 150;
        field(u"当前房间号", QStringLiteral("fjbh"));
        field(u"房间名称", QStringLiteral("fjmc"));
    }
    n.text = text;
    return n;
}

PopupNote popupForRoom(Tdbhouse& db, const QString& fjbh, const QDateTime& now)
{
    Query q(db);
    q.add(QStringLiteral("select * from zf_fjb where fjbh = :fjbh"));
    q.bind(QStringLiteral("fjbh"), fjbh);
    q.open();
    if (q.isEmpty())
        return {};
    Query sum(db);
    // Restricting the payments to the fkiid in the room row leaves out what other tenants paid for
    // the same room. The amount arrives in whole cents and becomes a currency amount only in the
    // call to popupFor().
    sum.add(QStringLiteral("select lk_cents(ssje) as expr1001 from zf_fjsfmxb where fjbh = :fjbh and fkiid = :fkiid"));
    sum.bind(QStringLiteral("fjbh"), fjbh).bindInt(QStringLiteral("fkiid"), q.asInt(QStringLiteral("fkiid")));
    sum.open();
    return popupFor(q.current(), fromCents(sum.asInt(QStringLiteral("expr1001"))), now);
}

}  // namespace lk::leasing

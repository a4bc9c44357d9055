#include "leasing/roomboard.h"
#include "base/text.h"
#include "base/words.h"
#include <cstring>

namespace lk::leasing {

RoomPicture pictureFor(const QString& fjzt, const QDate& yjrq, const QDate& today)
{
    if (fjzt == words::kVacant)
        return RoomPicture::Vacant;
    if (fjzt == words::kReserved)
        return RoomPicture::Reserved;
    if (fjzt == words::kLet && yjrq.isValid() && yjrq <= today)
        return RoomPicture::Due;
    return RoomPicture::Let;
}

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

QByteArrayView trimmedAscii(QByteArrayView b)
{
    auto blank = [](char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); };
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
    // Non-ASCII blanks (U+3000, U+00A0, ...) at either end: the general way trims them.
    auto codeAt = [](QByteArrayView b, qsizetype i) {
        const uchar c = uchar(b[i]);
        uint cp = c >= 0xF0 ? c & 0x07u : c >= 0xE0 ? c & 0x0Fu : c >= 0xC0 ? c & 0x1Fu : c;
        while (++i < b.size() && (uchar(b[i]) & 0xC0) == 0x80)
            cp = (cp << 6) | (uchar(b[i]) & 0x3Fu);
        return char32_t(cp);
    };
    auto plain = [&](QByteArrayView b) {
        if (b.isEmpty())
            return true;
        qsizetype last = b.size() - 1;
        while (last > 0 && (uchar(b[last]) & 0xC0) == 0x80)
            --last;
        // the blanks QChar::isSpace() knows beyond ASCII
        auto blank = [](char32_t c) {
            return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029
                   || c == 0x202F || c == 0x205F || c == 0x3000;
        };
        return !blank(codeAt(b, 0)) && !blank(codeAt(b, last));
    };
    char buf[256];
    const qsizetype n = no.size() + 1 + use.size();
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
    q.add(order == BoardOrder::Entry ? QStringLiteral("order by iid")
                                     : QStringLiteral("order by ssqy, zmc, dymc, fjbh, iid"));
    q.open();

    const ResultSet& rs = *q.result();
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

QStringList buildingList(Tdbhouse& db)
{
    QStringList out{words::kAll};
    Query q(db, QStringLiteral("select distinct zmc from zf_fjb where zmc is not null order by zmc"));
    q.open();
    for (q.first(); !q.eof(); q.next())
        out << q.asString(QStringLiteral("zmc"));
    return out;
}

namespace {

// Lease dates as date-time text; an empty start or end reads as "now".
QString leaseDate(const Record& r, const QString& field, const QDateTime& now)
{
    if (r.asString(field).isEmpty())
        return fmtDateTime(now);
    return fmtDateTime(r.asDateTime(field));
}

}  // namespace

PopupNote popupFor(const Record& r, double paidTotal, const QDateTime& now)
{
    const QString fjzt = r.asString(QStringLiteral("fjzt"));
    auto v = [&](const char* f) { return r.asString(QString::fromLatin1(f)); };
    PopupNote n;
    QStringList lines;
    if (fjzt == words::kLet) {
        n.title = QStringLiteral("房间信息(已租)");
        n.width = 300;
        n.height = 320;
        const QString contractEnd = v("htdqrq").isEmpty() ? QString()
                                                          : fmtDateTime(r.asDateTime(QStringLiteral("htdqrq")));
        lines << QStringLiteral("当前房间号：") + v("fjbh") << QStringLiteral("房间名称：") + v("fjmc")
              << QStringLiteral("所属区域：") + v("ssqy") << QStringLiteral("幢名称：") + v("zmc")
              << QStringLiteral("所在单元名称：") + v("dymc") << QStringLiteral("房间用途：") + v("fjyt")
              << QStringLiteral("房间面积：") + v("fjmj") << QStringLiteral("房间设施：") + v("fjsb")
              << QStringLiteral("日租价格：") + v("rzjg") << QStringLiteral("月租价格：") + v("yzjg")
              << QStringLiteral("年租价格：") + v("nzjg") << QStringLiteral("房客姓名：") + v("fkxm")
              << QStringLiteral("住的人数：") + v("rs")
              << QStringLiteral("租期开始时间：") + leaseDate(r, QStringLiteral("ksrq"), now)
              << QStringLiteral("租期结束时间：") + leaseDate(r, QStringLiteral("dqrq"), now)
              << QStringLiteral("合同到期时间：") + contractEnd
              << QStringLiteral("已结算收费：") + fmtNum(paidTotal) + QStringLiteral("元")
              << QStringLiteral("备注：") + v("bzsm");
    } else if (fjzt == words::kVacant) {
        n.title = QStringLiteral("房间信息(空闲)");
        n.width = 200;
        n.height = 240;
        lines << QStringLiteral("当前房间号：") + v("fjbh") << QStringLiteral("房间名称：") + v("fjmc")
              << QStringLiteral("所属区域：") + v("ssqy") << QStringLiteral("幢名称：") + v("zmc")
              << QStringLiteral("所在单元名称：") + v("dymc") << QStringLiteral("房间用途：") + v("fjyt")
              << QStringLiteral("房间面积：") + v("fjmj") << QStringLiteral("房间设施：") + v("fjsb")
              << QStringLiteral("日租价格：") + v("rzjg") << QStringLiteral("年租价格：") + v("nzjg")
              << QStringLiteral("月租价格：") + v("yzjg");
    } else {
        n.title = QStringLiteral("房间信息(预订)");
        n.width = 180;
        n.height = 150;
        lines << QStringLiteral("当前房间号：") + v("fjbh") << QStringLiteral("房间名称：") + v("fjmc");
    }
    n.text = lines.join(QStringLiteral("\r\n"));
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
    sum.add(QStringLiteral("select sum(ssje) as expr1001 from zf_fjsfmxb where fjbh = :fjbh and fkiid = :fkiid"));
    sum.bind(QStringLiteral("fjbh"), fjbh).bindInt(QStringLiteral("fkiid"), q.asInt(QStringLiteral("fkiid")));
    sum.open();
    return popupFor(q.current(), sum.asFloat(QStringLiteral("expr1001")), now);
}

}  // namespace lk::leasing

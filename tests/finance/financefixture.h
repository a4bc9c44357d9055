/*
 * Inserts rows with ready-made defaults into the charge tables and reads charge lists back in
 * full. The inserting helpers start from a map of column values, lay the caller's "more" over it
 * and pass the result to insertRow, so a test names just the columns it cares about. Rooms,
 * receipts and pending lines are tied together by the fjbh and zdlsh texts the caller passes; no
 * helper adds a missing room.
 */
#pragma once
// A small office for the query tests: rooms, receipts with their lines and
// book entries, pending lines and rental history.
#include "db/pagedquery.h"
#include "finance/chargequeries.h"
#include "finance/listreport.h"
#include "support/fakes.h"
#include <QVariantMap>

namespace lk::test {

inline qint64 addRoom(TestEnv& env, const QString& fjbh, const QVariantMap& more = {})
{
    QVariantMap v{{"fjbh", fjbh},
                  {"fjmc", fjbh + QStringLiteral("房")},
                  {"fjlx", QStringLiteral("单间")},
                  {"fjzt", QStringLiteral("空闲")},
                  {"fjydzt", QStringLiteral("空闲")},
                  {"ssqy", QStringLiteral("A区")},
                  {"zmc", QStringLiteral("1幢")},
                  {"dymc", QStringLiteral("1单元")}};
    // An entry of "more" replaces a default or adds a column. The name is already built by then:
    // passing another fjbh here leaves fjmc made from the parameter.
    for (auto it = more.begin(); it != more.end(); ++it)
        v[it.key()] = it.value();
    return insertRow(env.db, "zf_fjb", v);
}

// One settled receipt: its lines (item, amount), its summary and its book entry.
inline void addReceipt(TestEnv& env, const QString& zdlsh, const QString& fjbh, const QString& when,
                       const QList<QPair<QString, double>>& lines, const QVariantMap& more = {})
{
    // Lines of 30 and 20 give two rows in zf_fjsfmxb, one summary of 50 and one book entry of 50.
    // An empty list still writes the summary and the book entry, both with 0.
    double total = 0;
    for (const auto& l : lines) {
        // nf and yf stay 2024 and 4 whatever "when" says; a test for another period has to
        // override them.
        QVariantMap v{{"zdlsh", zdlsh},  {"fjbh", fjbh},      {"fjmc", fjbh + QStringLiteral("房")},
                      {"fymc", l.first}, {"sflx", l.first},   {"dj", l.second},
                      {"sl", 1.0},       {"ysfje", l.second}, {"ssje", l.second},
                      {"sfrq", when},    {"jzrq", when},      {"nf", 2024},
                      {"yf", 4},         {"czy", "admin"}};
        for (auto it = more.begin(); it != more.end(); ++it)
            v[it.key()] = it.value();
        insertRow(env.db, "zf_fjsfmxb", v);
        // The total adds the amounts as passed, so an ssje in "more" changes the stored lines but
        // not this sum.
        total += l.second;
    }
    QVariantMap s{{"zdlsh", zdlsh},
                  {"fjbh", fjbh},
                  {"fjmc", fjbh + QStringLiteral("房")},
                  {"ysfje", total},
                  {"zkje", 0.0},
                  {"ssje", total},
                  {"jzrq", when},
                  {"nf", 2024},
                  {"yf", 4},
                  {"czy", "admin"},
                  {"ssqy", QStringLiteral("A区")},
                  {"zmc", QStringLiteral("1幢")}};
    // The same overrides go to the lines and to the summary, so a key in "more" has to suit both
    // tables.
    for (auto it = more.begin(); it != more.end(); ++it)
        s[it.key()] = it.value();
    insertRow(env.db, "zf_fjsfhzb", s);
    // The book entry takes no overrides: its date, amount and room come from the parameters even
    // when "more" changes them in the other rows.
    insertRow(env.db, "zf_cwb",
              {{"bz", QStringLiteral("收入")}, {"je", total}, {"rq", when}, {"zdlsh", zdlsh}, {"fjbh", fjbh}});
}

inline qint64 addPending(TestEnv& env, const QString& zdlsh, const QString& fjbh, const QString& item, double amount,
                         const QVariantMap& more = {})
{
    // sflx is the first two characters when they are 电费 or 水费, otherwise the whole item: "电费A" is
    // stored under 电费, "押金" under itself. addReceipt makes no such cut.
    QVariantMap v{{"zdlsh", zdlsh},
                  {"fjbh", fjbh},
                  {"fjmc", fjbh + QStringLiteral("房")},
                  {"fymc", item},
                  {"sflx", item.left(2) == QStringLiteral("电费") || item.left(2) == QStringLiteral("水费")
                               ? item.left(2)
                               : item},
                  {"ssje", amount},
                  {"ysfje", amount},
                  {"sl", 1.0},
                  {"dj", amount},
                  {"jzrq", "2024-04-20"},
                  {"nf", 2024},
                  {"yf", 4},
                  {"sfsf", QStringLiteral("否")},
                  {"ssqy", QStringLiteral("A区")},
                  {"zmc", QStringLiteral("1幢")}};
    for (auto it = more.begin(); it != more.end(); ++it)
        v[it.key()] = it.value();
    return insertRow(env.db, "zf_fjsfmxlsb", v);
}

// What a clerk copies out of the PDF, compared without any normalisation.
inline QString readablePdfText(const QString& pdf)
{
    return pdfText(pdf);
}

// A charge list read whole, with the total of its received amounts, as its
// window holds it once every row has come.
inline finance::ListResult readWhole(Tdbhouse& db, const PagedList& list)
{
    // The rows have to be read before the sum, which is taken over them in whole cents; the list
    // therefore needs a column ssje.
    finance::ListResult r;
    r.rows = readAll(db, list);
    r.totalCents = finance::columnCents(*r.rows, QStringLiteral("ssje"));
    return r;
}
// Takes the same path as chargeDetail below: the filter becomes a paged list, which readWhole then
// reads to its end.
inline finance::ListResult chargeSummary(Tdbhouse& db, const finance::ChargeSummaryFilter& f)
{
    return readWhole(db, finance::chargeSummaryList(f));
}
inline finance::ListResult chargeDetail(Tdbhouse& db, const finance::ChargeDetailFilter& f)
{
    return readWhole(db, finance::chargeDetailList(f));
}

}  // namespace lk::test

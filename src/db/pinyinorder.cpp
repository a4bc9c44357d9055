/*
 * Keeps the indexes in PINYIN and the version recorded in zf_pxbb in step with the order the
 * connection compares in. check() does so for main and rebuildAttached() for an attached schema:
 * each compares the recorded version with the current one, rebuilds where they differ and writes
 * the new record before the same commit. record() writes the record alone.
 */
#include "db/pinyinorder.h"
#include "base/services.h"
#include "db/busytick.h"
#include "db/collation.h"
#include "db/query.h"
#include "db/tdbhouse.h"
#include "db/transaction.h"
#include <QFileInfo>
#include <QStringList>
#include <memory>

namespace lk::pinyinorder {

Missing::Missing()
    : AppError(QStringLiteral("无法打开拼音排序所需的 ICU 中文排序规则（libicu 的数据缺失或不全），"
                              "不能按拼音顺序保存数据。数据库没有改动。\n"
                              "请重新安装 ICU 程序库（libicu）后再打开本程序。"))
{
}

namespace {

struct Record {
    QString library, order;
};

// No table and no row both give an empty record. currentVersion() throws rather than return an
// empty version, so such a record counts as another order.
Record recorded(Tdbhouse& db, const QString& schemaName)
{
    Query has(db, QStringLiteral("select count(*) as n from %1.sqlite_master where type = 'table' and name = 'zf_pxbb'")
                      .arg(schemaName));
    has.open();
    if (has.asInt("n") == 0)
        return {};
    Query q(db, QStringLiteral("select kbb, pxbb from %1.zf_pxbb order by iid desc limit 1").arg(schemaName));
    q.open();
    if (q.isEmpty())
        return {};
    return {q.asString("kbb"), q.asString("pxbb")};
}

// Leaves one row, the old ones being deleted first. It opens no transaction itself; check() and
// rebuildAttached() hold one around it.
void write(Tdbhouse& db, const QString& schemaName, const QString& order)
{
    // The schema name goes in by replacing "exists zf_pxbb" in kRecordTable, so that wording has
    // to stay; without the name the table would be made in main.
    db.execRaw(QString::fromLatin1(kRecordTable).replace(QLatin1String("exists zf_pxbb"),
                                                         QStringLiteral("exists %1.zf_pxbb").arg(schemaName)));
    db.execRaw(QStringLiteral("delete from %1.zf_pxbb").arg(schemaName));
    Query(db, QStringLiteral("insert into %1.zf_pxbb (kbb, pxbb) values (:kbb, :pxbb)").arg(schemaName))
        .bind("kbb", QString::fromStdString(pinyinLibraryVersion()))
        .bind("pxbb", order)
        .exec();
}

// The indexes of the schema declared in the collation.
QStringList pinyinIndexes(Tdbhouse& db, const QString& schemaName)
{
    Query q(db, QStringLiteral("select name from %1.sqlite_master where type = 'index'"
                               " and sql like '%collate pinyin%' order by name")
                    .arg(schemaName));
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << q.asString("name");
    return out;
}

}  // namespace

QString currentVersion(Tdbhouse& db)
{
    Query q(db, "select lk_pinyin_version() as v");
    q.open();
    const QString v = q.asString("v");
    if (v.isEmpty())
        throw Missing();
    return v;
}

void check(Tdbhouse& db)
{
    const Record was = recorded(db, QStringLiteral("main"));
    // The collator is opened at every open, also under the library the record
    // names: without it (its data gone under an unchanged library) the office
    // would list in another order without a word and be refused at its first
    // write; and the library's version alone does not tell its collator's.
    const QString now = currentVersion(db);
    if (was.order == now && was.library == QString::fromStdString(pinyinLibraryVersion()))
        return;
    // A new library name with the same order only rewrites the record: ("A", "1") recorded against
    // ("B", "1") now leaves the indexes alone.
    const bool rebuild = was.order != now && !pinyinIndexes(db, QStringLiteral("main")).isEmpty();
    std::unique_ptr<ProgressTask> progress;
    if (rebuild && db.openProgress)
        progress = db.openProgress(QStringLiteral("正在按新的拼音顺序重建索引…"), kOrderSteps);
    {
        // About a second per 30 MB of the file here.
        const qint64 expectedMs = std::max<qint64>(500, QFileInfo(db.path()).size() / 30000);
        // For a file of 90 MB the estimate is 3000 ms; below 15 MB the floor of 500 ms holds.
        const BusyTick alive(db, progress.get(), 0, kOrderSteps, expectedMs);
        Transaction t(db);
        if (rebuild)
            db.execRaw(QStringLiteral("REINDEX PINYIN"));
        write(db, QStringLiteral("main"), now);
        t.commit();
    }
    if (progress)
        progress->advance(kOrderSteps);
}

void record(Tdbhouse& db)
{
    write(db, QStringLiteral("main"), currentVersion(db));
}

void rebuildAttached(Tdbhouse& db, const QString& schemaName, ProgressTask* progress)
{
    const QString now = currentVersion(db);
    if (recorded(db, schemaName).order == now)
        return;
    if (progress)
        progress->setLabel(QStringLiteral("正在按新的拼音顺序重建备份数据的索引…"));
    Transaction t(db);
    // REINDEX with a collation's name would take in every attached database, so each index is
    // named with its schema. A quote in a name is doubled: a"b becomes "a""b".
    for (const QString& index : pinyinIndexes(db, schemaName))
        db.execRaw(QStringLiteral("REINDEX %1.\"%2\"").arg(schemaName, QString(index).replace('"', "\"\"")));
    write(db, schemaName, now);
    t.commit();
}

}  // namespace lk::pinyinorder

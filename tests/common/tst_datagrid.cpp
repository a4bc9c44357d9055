#include "common/ui/gridview.h"
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest>

using namespace lk;

namespace {
std::shared_ptr<ResultSet> rows(int n)
{
    auto rs = std::make_shared<ResultSet>();
    rs->columns = {"fjbh", "je"};
    rs->index = {{"fjbh", 0}, {"je", 1}};
    for (int i = 0; i < n; ++i)
        rs->rows.push_back({QString("R%1").arg(i + 1), double(i) / 2});
    return rs;
}

void wheel(QWidget* w, int deltaY)
{
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, deltaY), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}
} // namespace

class TstDataGrid : public QObject {
    Q_OBJECT
private slots:
    void rowsAndCurrentRecord()
    {
        DataGrid g;
        g.setColumns({{"fjbh", "房间编号"}, {"je", "金额"}});
        QCOMPARE(g.currentRow(), -1);
        QVERIFY(!g.currentRecord().isValid());

        QSignalSpy changed(&g, &DataGrid::currentRowChanged);
        g.setResult(rows(5));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().at(0).toInt(), 0);
        QCOMPARE(g.model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("序号"));
        QCOMPARE(g.model()->data(g.model()->index(2, 0), Qt::DisplayRole).toInt(), 3);
        QVERIFY(g.columnWidth(0) < 60);  // the row-number column is narrow
        QCOMPARE(g.currentRecord().asString("fjbh"), QString("R1"));

        g.setCurrentRow(3);
        QCOMPARE(changed.last().at(0).toInt(), 3);
        QCOMPARE(g.currentRecord().asString("fjbh"), QString("R4"));
        QCOMPARE(g.selectionModel()->selectedRows().size(), 1);

        // A refresh may keep the row; a shorter result clamps it.
        g.setResult(rows(5), true);
        QCOMPARE(g.currentRow(), 3);
        g.setResult(rows(2), true);
        QCOMPARE(g.currentRow(), 1);
        g.setResult(rows(5));
        QCOMPARE(g.currentRow(), 0);
        g.setResult(rows(0), true);
        QCOMPARE(g.currentRow(), -1);
        QCOMPARE(changed.last().at(0).toInt(), -1);
        QVERIFY(!g.currentRecord().isValid());
    }

    void wheelMovesOneRowPerNotch()
    {
        DataGrid g;
        g.resize(300, 200);
        g.setResult(rows(4));
        QWidget* vp = g.viewport();
        wheel(vp, -120);  // towards the user: down
        QCOMPARE(g.currentRow(), 1);
        wheel(vp, -240);
        QCOMPARE(g.currentRow(), 3);
        wheel(vp, -120);  // stays on the last row
        QCOMPARE(g.currentRow(), 3);
        wheel(vp, 120);
        QCOMPARE(g.currentRow(), 2);
        // Fine-grained wheels add up to a notch.
        wheel(vp, 60);
        QCOMPARE(g.currentRow(), 2);
        wheel(vp, 60);
        QCOMPARE(g.currentRow(), 1);
    }

    void activation()
    {
        DataGrid g;
        g.setResult(rows(3));
        g.setCurrentRow(2);
        QSignalSpy activated(&g, &DataGrid::rowActivated);
        QTest::keyClick(&g, Qt::Key_Return);
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.last().at(0).toInt(), 2);
        emit g.doubleClicked(g.model()->index(1, 1));
        QCOMPARE(activated.last().at(0).toInt(), 1);
        // Read-only.
        QCOMPARE(g.editTriggers(), QAbstractItemView::NoEditTriggers);
    }
};

QTEST_MAIN(TstDataGrid)
#include "tst_datagrid.moc"

// The select-all row and the partition rows keep each other in step, on the
// window's real partition list, with the nested runs that Qt's itemChanged
// makes; each emission is one run of the rules.

#include "check_box_pictures.h"
#include "designer_fixture.h"
#include "designer_reports.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A change to one cell: a tick, an untick, or (for a size item) a new text.
struct Toggle
{
    int row;
    int column;
    int state; // Qt::Checked, Qt::Unchecked, or kNewText
};
constexpr int kNewText = -1;
constexpr int C = Qt::Checked;
constexpr int U = Qt::Unchecked;

void apply(QTableWidget *table, const Toggle &toggle)
{
    QTableWidgetItem *item = table->item(toggle.row, toggle.column);
    if (toggle.state == kNewText)
        item->setText(item->text() + " ");
    else
        item->setCheckState(Qt::CheckState(toggle.state));
}

QByteArray partitions(int count, const QByteArray &type = "target")
{
    QList<ImagePart> parts;
    for (int index = 0; index < count; ++index)
        parts.append({"part" + QByteArray::number(index), 0x1000, type});
    // With no partition of the listed type the image still has to describe.
    if (count == 0)
        parts.append({"loader", 0x100, "extra"});
    return image_report(parts);
}

} // namespace

Q_DECLARE_METATYPE(Toggle)

class TestMyDesignerPartitions : public QObject
{
    Q_OBJECT

private slots:
    void selection_rules_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<Toggle>>("before");
        QTest::addColumn<Toggle>("change");
        QTest::addColumn<QString>("after"); // row 0 first
        QTest::addColumn<int>("runs");
        using L = QList<Toggle>;
        QTest::newRow("untick select-all: nothing else") << 3 << L{} << Toggle{0, 0, U} << "0111" << 1;
        QTest::newRow("untick a partition: select-all follows") << 3 << L{} << Toggle{2, 0, U} << "0101" << 2;
        QTest::newRow("tick select-all again") << 3 << L{{0, 0, U}} << Toggle{0, 0, C} << "1111" << 1;
        QTest::newRow("untick a second partition") << 3 << L{{1, 0, U}} << Toggle{3, 0, U} << "0010" << 1;
        QTest::newRow("tick the only unticked partition") << 3 << L{{2, 0, U}} << Toggle{2, 0, C} << "1111" << 2;
        QTest::newRow("tick one of two unticked") << 3 << L{{1, 0, U}, {3, 0, U}} << Toggle{1, 0, C} << "0110" << 1;
        QTest::newRow("select-all with one unticked") << 3 << L{{2, 0, U}} << Toggle{0, 0, C} << "1111" << 2;
        QTest::newRow("select-all with the first and third unticked")
            << 3 << L{{1, 0, U}, {3, 0, U}} << Toggle{0, 0, C} << "1111" << 5;
        QTest::newRow("select-all unticked by hand, then a partition unticked")
            << 3 << L{{0, 0, U}} << Toggle{2, 0, U} << "0101" << 1;
        QTest::newRow("select-all unticked by hand, a partition unticked and ticked")
            << 3 << L{{0, 0, U}, {2, 0, U}} << Toggle{2, 0, C} << "1111" << 2;
        QTest::newRow("only the select-all row: untick") << 0 << L{} << Toggle{0, 0, U} << "0" << 1;
        QTest::newRow("only the select-all row: tick") << 0 << L{{0, 0, U}} << Toggle{0, 0, C} << "1" << 1;
        QTest::newRow("a size item changes, every partition ticked")
            << 3 << L{{0, 0, U}} << Toggle{1, 1, kNewText} << "1111" << 2;
        QTest::newRow("a size item changes, a partition unticked")
            << 3 << L{{2, 0, U}} << Toggle{1, 1, kNewText} << "0101" << 1;
        QTest::newRow("the state a row has already") << 3 << L{} << Toggle{2, 0, C} << "1111" << 0;
    }
    void selection_rules()
    {
        QFETCH(int, count);
        QFETCH(QList<Toggle>, before);
        QFETCH(Toggle, change);
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        const QString image = fixture.file_path("demo.img");
        fixture.sim.on({"-i", image}, SimReply().out(partitions(count)));
        MyDesigner &window = fixture.open();
        window.label_img_path->setText(image);
        QTableWidget *table = window.table_img_partition;
        QCOMPARE(table->rowCount(), count + 1);
        for (const Toggle &toggle : before)
            apply(table, toggle);

        QSignalSpy runs(table, &QTableWidget::itemChanged);
        apply(table, change);
        QTEST(ticks(table), "after");
        QTEST(int(runs.count()), "runs");
    }

    // The form's sample rows obey the same rules before any image is
    // described.
    void sample_rows_follow_the_rules()
    {
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        MyDesigner &window = fixture.open();
        QTableWidget *table = window.table_img_partition;
        QCOMPARE(ticks(table), QString("1111"));
        apply(table, {3, 0, U});
        QCOMPARE(ticks(table), QString("0110"));
        apply(table, {0, 0, C});
        QCOMPARE(ticks(table), QString("1111"));
    }

    void describing_ticks_every_row_data()
    {
        QTest::addColumn<QList<Toggle>>("before");
        QTest::addColumn<int>("runs");
        QTest::newRow("everything ticked") << QList<Toggle>{} << 4;
        QTest::newRow("select-all unticked") << QList<Toggle>{{0, 0, U}} << 5;
        QTest::newRow("partitions unticked") << QList<Toggle>{{1, 0, U}, {3, 0, U}} << 5;
    }
    // Two runs per placed row (name, then size), and one more when the
    // select-all row was unticked.
    void describing_ticks_every_row()
    {
        QFETCH(QList<Toggle>, before);
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        const QString first = fixture.file_path("first.img");
        const QString second = fixture.file_path("second.img");
        fixture.sim.on({"-i", first}, SimReply().out(partitions(3)));
        fixture.sim.on({"-i", second}, SimReply().out(partitions(2)));
        MyDesigner &window = fixture.open();
        window.label_img_path->setText(first);
        QTableWidget *table = window.table_img_partition;
        for (const Toggle &toggle : before)
            apply(table, toggle);

        QSignalSpy runs(table, &QTableWidget::itemChanged);
        window.label_img_path->setText(second);
        QCOMPARE(ticks(table), QString("111"));
        QTEST(int(runs.count()), "runs");
    }

    // What a burn will leave out can be read off the window: a ticked, an
    // unticked and a half-ticked row each look different, and none of them
    // like the table's bare background.
    void check_states_are_told_apart()
    {
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        const QString image = fixture.file_path("demo.img");
        fixture.sim.on({"-i", image}, SimReply().out(partitions(3)));
        MyDesigner &window = fixture.open();
        window.label_img_path->setText(image);
        QTableWidget *table = window.table_img_partition;
        apply(table, {2, 0, U});
        table->item(3, 0)->setCheckState(Qt::PartiallyChecked);
        QCOMPARE(ticks(table), QString("0100"));
        QCOMPARE(table->item(3, 0)->checkState(), Qt::PartiallyChecked);
        QVERIFY(!table->item(0, 1)); // the background's cell
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const CheckBoxPictures boxes(&window, table);
        const QString alike = alike_check_boxes(boxes, {1, 2, 3}, 0);
        QVERIFY2(alike.isEmpty(), qPrintable(alike));
    }
};

QTEST_MAIN(TestMyDesignerPartitions)
#include "tst_my_designer_partitions.moc"

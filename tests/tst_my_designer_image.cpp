// An image path put into the image label: the description through the
// engine, the path's colour, the four value labels, the partition list with
// its size texts, and the saved path.

#include "app/number_text.h"
#include "designer_fixture.h"
#include "designer_reports.h"
#include "log_recorder.h"

#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <limits>

namespace {

QStringList value_labels(const MyDesigner &window)
{
    return {window.label_img_soc->text(), window.label_img_board->text(), window.label_img_version->text(),
            window.label_img_flash->text()};
}

// The path's colour in the three colour groups, as names.
QStringList path_colours(const MyDesigner &window)
{
    QStringList names;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        names.append(window.label_img_path->palette().color(group, QPalette::WindowText).name().toUpper());
    return names;
}

const QStringList kDark{"#1E2022", "#1E2022", "#1E2022"};
const QStringList kRed{"#FF0000", "#FF0000", "#FF0000"};

QString saved_path(const DesignerFixture &fixture)
{
    const nlohmann::ordered_json settings = fixture.saved_settings();
    if (!settings.is_object() || !settings.contains("image_path"))
        return QStringLiteral("<none>");
    return QString::fromStdString(settings["image_path"].get<std::string>());
}


} // namespace

class TestMyDesignerImage : public QObject
{
    Q_OBJECT

private slots:
    void size_text_data()
    {
        QTest::addColumn<qulonglong>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0ull << "0.0 KB";
        QTest::newRow("256, a tie to even") << 256ull << "0.2 KB";
        QTest::newRow("768, a tie to even") << 768ull << "0.8 KB";
        QTest::newRow("1536") << 1536ull << "1.5 KB";
        QTest::newRow("1,023,948") << 1023948ull << "999.9 KB";
        QTest::newRow("1,023,949, still below the threshold") << 1023949ull << "1000.0 KB";
        QTest::newRow("1,024,000") << 1024000ull << "1.0 MB";
        QTest::newRow("1,048,576") << 1048576ull << "1.0 MB";
        QTest::newRow("10,485,760") << 10485760ull << "10.2 MB";
        QTest::newRow("4,294,967,296") << 4294967296ull << "4194.3 MB";
        QTest::newRow("the largest size") << qulonglong(std::numeric_limits<std::uint64_t>::max())
                                          << "18014398509482.0 MB";
    }
    // The same text whatever the locale.
    void size_text()
    {
        QFETCH(qulonglong, bytes);
        QFETCH(QString, text);
        QCOMPARE(::size_text(bytes), text);
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(::size_text(bytes), text);
        QLocale::setDefault(before);
    }

    void one_decimal_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "0.0";
        QTest::newRow("99.96 rounds up") << 99.96 << "100.0";
        QTest::newRow("0.05 lies above the tie") << 0.05 << "0.1";
        QTest::newRow("0.15 lies below the tie") << 0.15 << "0.1";
        QTest::newRow("2.25, an exact tie") << 2.25 << "2.2";
        QTest::newRow("no digit grouping") << 1234567.0 << "1234567.0";
    }
    void one_decimal()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(::one_decimal(value), text);
    }

    void description_fills_the_window()
    {
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        const QString image = fixture.file_path("demo.img");
        // A name listed twice keeps its first place and takes the later size;
        // other image types are not listed.
        fixture.sim.on({"-i", image}, SimReply().out(image_report({{"boot", 0x800},
                                                                   {"kernel", 0x300000},
                                                                   {"loader", 0x100, "extra"},
                                                                   {"boot", 0x1000},
                                                                   {"rootfs", 0x1000000}})));
        MyDesigner &window = fixture.open();
        LogRecorder log;
        window.label_img_path->setText(image);

        const auto lines = log.matching(spdlog::level::info, "image path: ");
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].message, "image path: " + image);
        QCOMPARE(path_colours(window), kDark);
        QCOMPARE(value_labels(window), (QStringList{"chipA", "board-x", "1.2.3", "spi nand"}));
        QTableWidget *table = window.table_img_partition;
        QCOMPARE(column_texts(table, 0), (QStringList{"全选", "boot", "kernel", "rootfs"}));
        QCOMPARE(column_texts(table, 1), (QStringList{"<none>", "4.0 KB", "3.1 MB", "16.4 MB"}));
        QCOMPARE(ticks(table), QString("1111"));
        for (int row = 1; row < table->rowCount(); ++row) {
            QVERIFY(table->item(row, 0)->flags() & Qt::ItemIsUserCheckable);
            QCOMPARE(table->item(row, 1)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
            QCOMPARE(table->item(row, 1)->data(Qt::CheckStateRole), QVariant());
        }
        QCOMPARE(saved_path(fixture), image);
        QVERIFY(!window.chip_burn->get_img_info().empty());
    }

    void sizes_in_the_list()
    {
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        const QString image = fixture.file_path("sizes.img");
        fixture.sim.on({"-i", image}, SimReply().out(image_report({{"a", 0},
                                                                   {"b", 256},
                                                                   {"c", 1023949},
                                                                   {"d", 1024000},
                                                                   {"e", 4294967296}})));
        MyDesigner &window = fixture.open();
        window.label_img_path->setText(image);
        QCOMPARE(column_texts(window.table_img_partition, 1),
                 (QStringList{"<none>", "0.0 KB", "0.2 KB", "1000.0 KB", "1.0 MB", "4194.3 MB"}));
    }

    // Nothing described: the path turns red and everything else stays, the
    // user's ticks included; the next good image is drawn dark again.
    void failed_description_keeps_the_previous_image()
    {
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        const QString good = fixture.file_path("good.img");
        const QString bad = fixture.file_path("bad.img");
        fixture.sim.on({"-i", good}, SimReply().out(three_partitions()));
        fixture.sim.on({"-i", bad}, SimReply().out("Image header:\n  platform : chipB\n"));
        MyDesigner &window = fixture.open();
        window.label_img_path->setText(good);
        window.table_img_partition->item(2, 0)->setCheckState(Qt::Unchecked);

        window.label_img_path->setText(bad);
        QCOMPARE(window.label_img_path->text(), bad);
        QCOMPARE(path_colours(window), kRed);
        QCOMPARE(value_labels(window), (QStringList{"chipA", "board-x", "1.2.3", "spi nand"}));
        QCOMPARE(column_texts(window.table_img_partition, 0), (QStringList{"全选", "boot", "kernel", "rootfs"}));
        QCOMPARE(ticks(window.table_img_partition), QString("0101"));
        QCOMPARE(saved_path(fixture), good);
        QVERIFY(window.chip_burn->get_img_info().empty());

        window.label_img_path->setText(good);
        QCOMPARE(path_colours(window), kDark);
        QCOMPARE(ticks(window.table_img_partition), QString("1111"));
    }

    void missing_values_show_a_dash_data()
    {
        QTest::addColumn<QByteArrayList>("missing");
        QTest::addColumn<bool>("target");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("lacking"); // what the warning names; none when empty
        const QStringList all_rows{"全选", "boot", "kernel", "rootfs"};
        QTest::newRow("platform") << QByteArrayList{"platform"} << true
                                  << QStringList{"-", "board-x", "1.2.3", "spi nand"} << all_rows << R"("platform")";
        QTest::newRow("product") << QByteArrayList{"product"} << true
                                 << QStringList{"chipA", "-", "1.2.3", "spi nand"} << all_rows << R"("product")";
        QTest::newRow("version") << QByteArrayList{"version"} << true
                                 << QStringList{"chipA", "board-x", "-", "spi nand"} << all_rows << R"("version")";
        QTest::newRow("media type") << QByteArrayList{"media type"} << true
                                    << QStringList{"chipA", "board-x", "1.2.3", "-"} << all_rows
                                    << R"("media type")";
        QTest::newRow("two, in the labels' order")
            << QByteArrayList{"media type", "product"} << true << QStringList{"chipA", "-", "1.2.3", "-"} << all_rows
            << R"("product", "media type")";
        QTest::newRow("no header line")
            << QByteArrayList{"platform", "product", "version", "media type"} << true << QStringList{"-", "-", "-", "-"}
            << all_rows << R"("platform", "product", "version", "media type")";
        QTest::newRow("no target partition")
            << QByteArrayList() << false << QStringList{"chipA", "board-x", "1.2.3", "spi nand"}
            << QStringList{"全选"} << "";
    }
    // A report that lacks a value still describes the image: "-" stands in,
    // one warning names what is missing, the path is saved and drawn dark,
    // and without "target" partitions the list keeps only its select-all row.
    void missing_values_show_a_dash()
    {
        QFETCH(QByteArrayList, missing);
        QFETCH(bool, target);
        QFETCH(QString, lacking);
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        const QString image = fixture.file_path("partial.img");
        const QByteArray type = target ? "target" : "extra";
        fixture.sim.on({"-i", image},
                       SimReply().out(image_report({{"boot", 0x800, type}, {"kernel", 0x300000, type},
                                                    {"rootfs", 0x1000000, type}}, without(image_fields(), missing))));
        LogRecorder log;
        MyDesigner &window = fixture.open();
        window.label_img_path->setText(image);

        QTEST(value_labels(window), "labels");
        QTEST(column_texts(window.table_img_partition, 0), "rows");
        QCOMPARE(path_colours(window), kDark);
        QCOMPARE(saved_path(fixture), image);
        QVERIFY(window.isVisible());
        QCOMPARE(log.matching(spdlog::level::err, "Error catch!").size(), 0);

        const QStringList once = lacking.isEmpty() ? QStringList()
                                                   : QStringList{"main:__img_path_change | image " + image
                                                                 + " reports no " + lacking + R"(: shown as "-")"};
        QCOMPARE(log.lines(spdlog::level::warn), once);
        // Each description is told of, the same image's again too.
        window.label_img_path->setText(image);
        QCOMPARE(log.lines(spdlog::level::warn), once + once);
    }

    // Every setText describes, also of the same path, and the rebuilt list
    // brings back the ticks the user took away.
    void same_path_again_describes_again()
    {
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        const QString image = fixture.file_path("demo.img");
        fixture.sim.on({"-i", image}, SimReply().out(three_partitions()));
        MyDesigner &window = fixture.open();
        window.label_img_path->setText(image);
        window.table_img_partition->item(0, 0)->setCheckState(Qt::Unchecked);
        window.table_img_partition->item(3, 0)->setCheckState(Qt::Unchecked);
        QCOMPARE(ticks(window.table_img_partition), QString("0110"));

        window.label_img_path->setText(image);
        QCOMPARE(fixture.sim.runs_of("-i"), 2);
        QCOMPARE(ticks(window.table_img_partition), QString("1111"));
    }

    void fewer_partitions_leave_no_rows_behind()
    {
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        const QString big = fixture.file_path("big.img");
        const QString small = fixture.file_path("small.img");
        fixture.sim.on({"-i", big}, SimReply().out(three_partitions()));
        fixture.sim.on({"-i", small}, SimReply().out(image_report({{"app", 0x400}})));
        MyDesigner &window = fixture.open();
        window.label_img_path->setText(big);
        window.label_img_path->setText(small);
        QCOMPARE(column_texts(window.table_img_partition, 0), (QStringList{"全选", "app"}));
        QCOMPARE(column_texts(window.table_img_partition, 1), (QStringList{"<none>", "1.0 KB"}));
    }

    // A drop of several images describes each in the drop's order; the last
    // one stays.
    void dropped_images_are_described_in_order()
    {
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        const QString first = fixture.file_path("first.img");
        const QString second = fixture.file_path("second.img");
        fixture.sim.on({"-i", first}, SimReply().out(three_partitions()));
        fixture.sim.on({"-i", second}, SimReply().out(image_report({{"app", 0x400}})));
        MyDesigner &window = fixture.open();
        LogRecorder log;

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(fixture.file_path("notes.txt")),
                      QUrl::fromLocalFile(second)});
        // As a real drag: the drop reaches only a widget that took the entry.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.label_img_path, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.label_img_path, &drop);

        QStringList described;
        for (const auto &entry : log.matching(spdlog::level::info, "image path: "))
            described.append(entry.message);
        QCOMPARE(described, (QStringList{"image path: " + first, "image path: " + second}));
        QCOMPARE(window.label_img_path->text(), second);
        QCOMPARE(column_texts(window.table_img_partition, 0), (QStringList{"全选", "app"}));
        QCOMPARE(saved_path(fixture), second);
    }
};

QTEST_MAIN(TestMyDesignerImage)
#include "tst_my_designer_image.moc"

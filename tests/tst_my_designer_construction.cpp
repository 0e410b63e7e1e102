// The main window as its constructor leaves it: the form in USB mode, the
// engine, the timer, the icon, the saved image described, automatic download
// switched off, the reset box from the saved option.

#include "designer_fixture.h"
#include "designer_reports.h"
#include "log_recorder.h"

#include <QApplication>
#include <QImage>
#include <QImageWriter>
#include <QTest>

namespace {

// Settings compared by their JSON text, which a failure message can show.
QString json(const nlohmann::ordered_json &value)
{
    return QString::fromStdString(value.dump());
}
QString json(const char *text)
{
    return QString::fromStdString(nlohmann::ordered_json::parse(text).dump());
}
QString json(const std::string &text)
{
    return json(nlohmann::ordered_json::parse(text));
}

QColor path_colour(const MyDesigner &window, QPalette::ColorGroup group)
{
    return window.label_img_path->palette().color(group, QPalette::WindowText);
}

} // namespace

class TestMyDesignerConstruction : public QObject
{
    Q_OBJECT

private slots:
    void starts_in_usb_mode_with_the_form_state()
    {
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        MyDesigner &window = fixture.open();

        QVERIFY(window.isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        QCOMPARE(window.windowTitle(), QString("Tovrimex Downloader v0.2"));
        QVERIFY(window.chip_burn);
        QVERIFY(window.chip_burn->in_usb_burn_method());
        QVERIFY(window.timer.isActive());
        QCOMPARE(window.timer.interval(), 100);
        QVERIFY(!window.timer.isSingleShot());

        // Only USB mode's widgets show.
        QVERIFY(window.label_uart_device_update->isHidden());
        QVERIFY(window.label_baud_name->isHidden());
        QVERIFY(window.comboBox_baud_list->isHidden());
        QVERIFY(window.label_select_device_name->isVisible());
        QVERIFY(window.comboBox_device_list->isVisible());
        QVERIFY(window.label_device_status->isVisible());

        QCOMPARE(window.label_img_path->text(), QString("拖动文件到这 或者 点击添加文件"));
        QCOMPARE(window.table_img_partition->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(column_texts(window.table_img_partition, 0), (QStringList{"全选", "SQL", "OS", "RODATA"}));
        QVERIFY(!window.checkBox_burn_autodownload->isChecked());
        QVERIFY(!window.checkBox_burn_rebooot->isChecked());
        QVERIFY(window.checkBox_burn_autodownload->isEnabled());
        QVERIFY(window.checkBox_burn_rebooot->isEnabled());
        QCOMPARE(window.pushButton_burn_download->text(), QString("Download/烧录"));
        QVERIFY(window.pushButton_burn_download->isEnabled());

        QCOMPARE(fixture.sim.runs_of("-i"), 0);
        QCOMPARE(json(fixture.saved_settings()), json(R"({"burn_auto_download": false})"));
    }

    void config_line_names_the_saved_path_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("describes");
        QTest::newRow("no settings file") << QByteArray() << "config: None" << false;
        QTest::newRow("no image path") << QByteArray(R"({"burn_reboot": 0})") << "config: None" << false;
        QTest::newRow("null") << QByteArray(R"({"image_path": null})") << "config: None" << false;
        QTest::newRow("empty path") << QByteArray(R"({"image_path": ""})") << "config: " << false;
        QTest::newRow("a path") << QByteArray(R"({"image_path": "@/demo.img"})") << "config: @/demo.img" << true;
        QTest::newRow("a path with CJK") << QByteArray(R"({"image_path": "@/镜像.img"})") << "config: @/镜像.img"
                                         << true;
        // A hand-edited file: other values are shown in their JSON form and
        // are no path to describe.
        QTest::newRow("a number") << QByteArray(R"({"image_path": 5})") << "config: 5" << false;
        QTest::newRow("true") << QByteArray(R"({"image_path": true})") << "config: true" << false;
        QTest::newRow("a list") << QByteArray(R"({"image_path": ["a.img"]})") << R"(config: ["a.img"])" << false;
    }
    void config_line_names_the_saved_path()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, line);
        QFETCH(bool, describes);
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        const QByteArray base = fixture.sim.base_folder().toUtf8();
        if (!settings.isEmpty())
            fixture.save_settings(settings.replace("@", base));
        LogRecorder log;
        MyDesigner &window = fixture.open();

        const auto lines = log.matching(spdlog::level::info, "config: ");
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].message, line.replace("@", base));
        QCOMPARE(lines[0].module, QString("main"));
        QCOMPARE(fixture.sim.runs_of("-i") > 0, describes);
        if (!describes)
            QCOMPARE(window.label_img_path->text(), QString("拖动文件到这 或者 点击添加文件"));
    }

    // The saved image is described inside the constructor: once the window
    // shows, its details are there; the settings file was written with the
    // path, then with automatic download off.
    void saved_image_is_described_before_the_window_shows()
    {
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        const QString image = fixture.file_path("demo.img");
        fixture.sim.on({"-i", image}, SimReply().out(three_partitions()));
        fixture.save_settings(R"({"image_path": ")" + image.toUtf8() + R"(", "burn_auto_download": 1, "burn_reboot": 1})");
        LogRecorder log;
        MyDesigner &window = fixture.open();

        QCOMPARE(window.label_img_path->text(), image);
        QCOMPARE(path_colour(window, QPalette::Active), QColor("#1E2022"));
        QCOMPARE(window.label_img_soc->text(), QString("chipA"));
        QCOMPARE(window.label_img_flash->text(), QString("spi nand"));
        QCOMPARE(column_texts(window.table_img_partition, 0), (QStringList{"全选", "boot", "kernel", "rootfs"}));
        QCOMPARE(log.matching(spdlog::level::info, "image path: ").size(), 1);
        QVERIFY(!window.checkBox_burn_autodownload->isChecked());
        QVERIFY(window.checkBox_burn_rebooot->isChecked());
        QCOMPARE(json(fixture.saved_settings()),
                 json(R"({"image_path": ")" + image.toStdString() + R"(", "burn_auto_download": false, "burn_reboot": 1})"));
    }

    void saved_image_that_does_not_describe_is_drawn_red()
    {
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        const QString image = fixture.file_path("gone.img");
        fixture.save_settings(R"({"image_path": ")" + image.toUtf8() + R"("})");
        MyDesigner &window = fixture.open();

        QCOMPARE(window.label_img_path->text(), image);
        QCOMPARE(path_colour(window, QPalette::Active), QColor("red"));
        QCOMPARE(window.label_img_soc->text(), QString("-"));
        QCOMPARE(column_texts(window.table_img_partition, 0), (QStringList{"全选", "SQL", "OS", "RODATA"}));
        QCOMPARE(json(fixture.saved_settings()["image_path"]), json(nlohmann::ordered_json(image.toStdString())));
        QVERIFY(window.chip_burn->get_img_info().empty());
    }

    void reset_box_follows_the_saved_option_data()
    {
        QTest::addColumn<QByteArray>("value"); // empty: not saved at all
        QTest::addColumn<bool>("ticked");
        QTest::newRow("not saved") << QByteArray() << false;
        QTest::newRow("null") << QByteArray("null") << false;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("0.0") << QByteArray("0.0") << false;
        QTest::newRow("empty text") << QByteArray(R"("")") << false;
        QTest::newRow("empty list") << QByteArray("[]") << false;
        QTest::newRow("empty object") << QByteArray("{}") << false;
        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("-1") << QByteArray("-1") << true;
        QTest::newRow("0.5") << QByteArray("0.5") << true;
        QTest::newRow("text 0") << QByteArray(R"("0")") << true;
        QTest::newRow("list of 0") << QByteArray("[0]") << true;
        QTest::newRow("object") << QByteArray(R"({"a": 0})") << true;
    }
    // Ticking the box at start stores nothing: the option keeps exactly the
    // value that was saved.
    void reset_box_follows_the_saved_option()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, ticked);
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        if (!value.isEmpty())
            fixture.save_settings(R"({"burn_reboot": )" + value + "}");
        MyDesigner &window = fixture.open();

        QCOMPARE(window.checkBox_burn_rebooot->isChecked(), ticked);
        const nlohmann::ordered_json saved = fixture.saved_settings();
        if (value.isEmpty())
            QVERIFY(!saved.contains("burn_reboot"));
        else
            QCOMPARE(json(saved["burn_reboot"]), json(value.toStdString()));
        QCOMPARE(json(saved["burn_auto_download"]), QString("false"));
    }

    void icon_comes_from_the_base_folder()
    {
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        {
            MyDesigner &window = fixture.open(); // no icon file: the window comes up all the same
            QVERIFY(window.windowIcon().availableSizes().isEmpty());
        }
        QVERIFY(QImageWriter::supportedImageFormats().contains("ico"));
        QVERIFY(QDir().mkpath(fixture.file_path("ui")));
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(fixture.file_path("ui/icon.ico"), "ico"));
        MyDesigner &window = fixture.open();
        QVERIFY(!window.windowIcon().availableSizes().isEmpty());
    }

    // The second clickable label is left unconnected.
    void connection_label_click_does_nothing()
    {
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        MyDesigner &window = fixture.open();
        const QString status = window.label_device_status->text();
        LogRecorder log;
        QTest::mouseClick(window.label_device_status, Qt::LeftButton);
        QCOMPARE(window.label_device_status->text(), status);
        for (const auto &entry : log.entries())
            QVERIFY2(entry.module != "main", qPrintable(entry.message));
    }
};

QTEST_MAIN(TestMyDesignerConstruction)
#include "tst_my_designer_construction.moc"

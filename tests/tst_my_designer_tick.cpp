// The 100 ms poll: the serial-port query state on the query label, the device
// list and the boot information when the engine's device table changed, and
// a burn's progress and result on the Download button; the hot-plug callback.

#include "designer_fixture.h"
#include "designer_reports.h"
#include "log_recorder.h"
#include "tool_window.h"

#include "platform/win32_standin.h"

#include <QSignalSpy>
#include <QTest>

#include <cstdint>

namespace {

constexpr int kDeadline = 10000;

QStringList items(const QComboBox *list)
{
    QStringList texts;
    for (int index = 0; index < list->count(); ++index)
        texts.append(list->itemText(index));
    return texts;
}

QStringList boot_labels(const MyDesigner &window)
{
    return {window.label_device_boot->text(), window.label_device_boot_secure->text(),
            window.label_device_boot_encryption->text(), window.label_device_antirollback->text()};
}

const QStringList kNoDetails{"-", "-", "-", "-"};

// Puts a new USB listing in place; the engine's next scan finds it.
void list_devices(SimulatorFixture &sim, const QList<ListedDevice> &devices)
{
    sim.clear_rules();
    sim.on({"-l"}, SimReply().out(usb_listing(devices)));
    sim.otherwise(SimReply());
}

// The texts that the device list's index changes carry, in order.
class IndexChanges
{
public:
    explicit IndexChanges(QComboBox *list)
    {
        QObject::connect(list, &QComboBox::currentIndexChanged, list,
                         [this, list] { texts.append(list->currentText()); });
    }
    QStringList texts;
};

QByteArray device_change_broadcast()
{
    const std::u16string name = u"\\\\?\\USB#VID_1A86&PID_7523#5&2f3a1c&0&2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
    QByteArray bytes;
    auto put_u32 = [&](std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.append(char(value >> (8 * i)));
    };
    put_u32(std::uint32_t(28 + 2 * (name.size() + 1)));
    put_u32(DBT_DEVTYP_DEVICEINTERFACE);
    put_u32(0);
    bytes.append(QByteArray(16, '\x11'));
    for (const char16_t unit : name + u'\0') {
        bytes.append(char(unit & 0xFF));
        bytes.append(char(unit >> 8));
    }
    return bytes;
}

} // namespace

class TestMyDesignerTick : public QObject
{
    Q_OBJECT

private slots:
    void device_list_shows_the_usb_table_data()
    {
        QTest::addColumn<QList<ListedDevice>>("devices");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("details");
        QTest::newRow("no device") << QList<ListedDevice>() << QStringList() << "设备未连接" << kNoDetails;
        QTest::newRow("two devices, the first shown")
            << QList<ListedDevice>{{"2:1-2", board_fields("0", "0", "1", "2")},
                                   {"1:4", board_fields("1", "1", "0", "1")}}
            << QStringList{"2:1-2", "1:4"} << "设备已连接" << QStringList{"2", "否", "否", "是"};
        QTest::newRow("flags other than 0 are yes")
            << QList<ListedDevice>{{"2:1-2", board_fields("00", "0x0", "yes", "BL2")}} << QStringList{"2:1-2"}
            << "设备已连接" << QStringList{"BL2", "是", "是", "是"};
    }
    // The first tick replaces the form's sample entry with the table.
    void device_list_shows_the_usb_table()
    {
        QFETCH(QList<ListedDevice>, devices);
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        list_devices(fixture.sim, devices);
        MyDesigner &window = fixture.open();
        QCOMPARE(items(window.comboBox_device_list), QStringList{"2:1-2"}); // the form's, until a tick
        QFETCH(QStringList, listed);
        QFETCH(QString, status);
        QFETCH(QStringList, details);
        QTRY_COMPARE_WITH_TIMEOUT(items(window.comboBox_device_list), listed, kDeadline);
        QTRY_COMPARE_WITH_TIMEOUT(window.label_device_status->text(), status, kDeadline);
        QTRY_COMPARE_WITH_TIMEOUT(boot_labels(window), details, kDeadline);
    }

    void missing_field_shows_a_dash_data()
    {
        QTest::addColumn<QByteArrayList>("missing"); // as the tool names them
        QTest::addColumn<QStringList>("details");
        QTest::addColumn<QString>("warning");        // none when empty
        QTest::newRow("Boot stage") << QByteArrayList{"Boot stage"} << QStringList{"-", "否", "否", "是"}
                                    << R"(device 2:1-2 reports no "Boot stage": shown as "-")";
        QTest::newRow("Secure boot") << QByteArrayList{"Secure boot"} << QStringList{"2", "-", "否", "是"}
                                     << R"(device 2:1-2 reports no "Secure boot": shown as "-")";
        QTest::newRow("Encrypt boot") << QByteArrayList{"Encrypt boot"} << QStringList{"2", "否", "-", "是"}
                                      << R"(device 2:1-2 reports no "Encrypt boot": shown as "-")";
        // Named as the window reads it.
        QTest::newRow("Anti-rollback") << QByteArrayList{"Anti-rollback"} << QStringList{"2", "否", "否", "-"}
                                       << R"(device 2:1-2 reports no "Antirollback": shown as "-")";
        QTest::newRow("two fields, in the labels' order")
            << QByteArrayList{"Anti-rollback", "Secure boot"} << QStringList{"2", "-", "否", "-"}
            << R"(device 2:1-2 reports no "Secure boot", "Antirollback": shown as "-")";
        QTest::newRow("every field") << QByteArrayList{"Boot stage", "Secure boot", "Encrypt boot", "Anti-rollback"}
                                     << kNoDetails
                                     << R"(device 2:1-2 reports no "Boot stage", "Secure boot", "Encrypt boot", )"
                                        R"("Antirollback": shown as "-")";
        QTest::newRow("none") << QByteArrayList() << QStringList{"2", "否", "否", "是"} << "";
    }
    // A tool that prints a field less must not end the window: the field
    // shows "-", one warning says so, and the ticks go on, the burn status
    // included.
    void missing_field_shows_a_dash()
    {
        QFETCH(QByteArrayList, missing);
        QFETCH(QStringList, details);
        QFETCH(QString, warning);
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        list_devices(fixture.sim, {{"2:1-2", without(board_fields(), missing)}});
        fixture.sim.on({"-p", "**"}, SimReply().out("Progress: %42.00\n").wait_for("end"));
        LogRecorder log;
        MyDesigner &window = fixture.open();
        QTRY_COMPARE_WITH_TIMEOUT(boot_labels(window), details, kDeadline);

        window.chip_burn->burn_img("2:1-2", std::nullopt, "demo.img");
        QTRY_COMPARE_WITH_TIMEOUT(window.pushButton_burn_download->text(), QString("Write to boot (42.0 %)"),
                                  kDeadline);
        fixture.sim.release("end");
        QTRY_COMPARE_WITH_TIMEOUT(window.pushButton_burn_download->text(), QString("Finished - Success"),
                                  kDeadline);
        QVERIFY(window.isVisible());
        QCOMPARE(log.matching(spdlog::level::err, "Error catch!").size(), 0);
        QCOMPARE(boot_labels(window), details);
        QCOMPARE(log.lines(spdlog::level::warn),
                 warning.isEmpty() ? QStringList() : QStringList{"main:__device_changed | " + warning});
    }

    void refill_keeps_the_selection_data()
    {
        QTest::addColumn<QList<ListedDevice>>("after");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("changes"); // the list's text at each index change
        QTest::newRow("a device arrives") << QList<ListedDevice>{{"2:1-2"}, {"1:4"}, {"3:7"}} << "1:4"
                                          << QStringList{"", "2:1-2", "1:4"};
        QTest::newRow("the selection is first now")
            << QList<ListedDevice>{{"1:4"}, {"2:1-2"}, {"3:7"}} << "1:4" << QStringList{"", "1:4"};
        QTest::newRow("the selection is gone") << QList<ListedDevice>{{"2:1-2"}, {"3:7"}} << "2:1-2"
                                               << QStringList{"", "2:1-2"};
        QTest::newRow("every device gone") << QList<ListedDevice>() << "" << QStringList{""};
    }
    void refill_keeps_the_selection()
    {
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        list_devices(fixture.sim, {{"2:1-2"}, {"1:4"}});
        MyDesigner &window = fixture.open();
        QTRY_COMPARE_WITH_TIMEOUT(items(window.comboBox_device_list), (QStringList{"2:1-2", "1:4"}), kDeadline);
        window.comboBox_device_list->setCurrentIndex(1); // the user picks the second device

        QFETCH(QList<ListedDevice>, after);
        QFETCH(QString, current);
        QFETCH(QStringList, changes);
        IndexChanges seen(window.comboBox_device_list);
        list_devices(fixture.sim, after);
        QStringList keys;
        for (const ListedDevice &device : after)
            keys.append(device.key);
        QTRY_COMPARE_WITH_TIMEOUT(items(window.comboBox_device_list), keys, kDeadline);
        QCOMPARE(window.comboBox_device_list->currentText(), current);
        QCOMPARE(window.label_device_status->text(), QString(after.isEmpty() ? "设备未连接" : "设备已连接"));
        QCOMPARE(seen.texts, changes);
    }

    void picked_device_shows_its_details_data()
    {
        QTest::addColumn<bool>("by_popup"); // else the list's current index is set
        QTest::newRow("current index set") << false;
        QTest::newRow("chosen in the pop-up") << true;
    }
    // The boot details follow the device list's entry at once, from the
    // engine's table as it stands: no tool run, no refill of the list, no
    // burn.
    void picked_device_shows_its_details()
    {
        QFETCH(bool, by_popup);
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        list_devices(fixture.sim, {{"2:1-2", board_fields("0", "0", "1", "2")}, {"1:4", board_fields("1", "1", "0", "1")}});
        MyDesigner &window = fixture.open();
        const QStringList listed{"2:1-2", "1:4"};
        const QStringList first_details{"2", "否", "否", "是"};
        const QStringList second_details{"1", "是", "是", "否"};
        QTRY_COMPARE_WITH_TIMEOUT(items(window.comboBox_device_list), listed, kDeadline);
        QTRY_COMPARE_WITH_TIMEOUT(boot_labels(window), first_details, kDeadline);
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        IndexChanges seen(window.comboBox_device_list);
        auto pick = [&](const QString &key) {
            if (by_popup)
                return ToolWindow::choose(window.comboBox_device_list, key);
            window.comboBox_device_list->setCurrentIndex(window.comboBox_device_list->findText(key));
            return window.comboBox_device_list->currentText() == key;
        };
        QVERIFY(pick("1:4"));
        QCOMPARE(boot_labels(window), second_details);
        QVERIFY(pick("2:1-2"));
        QCOMPARE(boot_labels(window), first_details);
        QVERIFY(pick("1:4"));
        QCOMPARE(boot_labels(window), second_details);

        QCOMPARE(seen.texts, (QStringList{"1:4", "2:1-2", "1:4"})); // the list was never refilled
        QCOMPARE(items(window.comboBox_device_list), listed);
        QCOMPARE(window.label_device_status->text(), QString("设备已连接"));
        QCOMPARE(fixture.sim.commands(), QList<QStringList>());
    }

    // The shown board is drawn again at every refill of the list and every
    // index change; the log hears of its lacking report when it is first
    // shown, and again only after it left the table and came back, or when it
    // lacks other fields.
    void lacking_report_is_logged_once()
    {
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        const ListedDevice lacking{"2:1-2", without(board_fields(), {"Secure boot"})};
        const ListedDevice whole{"1:4", board_fields("1", "1", "0", "1")};
        const QStringList lacking_details{"2", "-", "否", "是"};
        const QStringList whole_details{"1", "是", "是", "否"};
        const QString told = R"(main:__device_changed | device 2:1-2 reports no "Secure boot": shown as "-")";
        list_devices(fixture.sim, {lacking});
        LogRecorder log;
        MyDesigner &window = fixture.open();
        QTRY_COMPARE_WITH_TIMEOUT(boot_labels(window), lacking_details, kDeadline);
        QCOMPARE(log.lines(spdlog::level::warn), QStringList{told});

        // Refills of the same table, and scans that find it unchanged.
        IndexChanges seen(window.comboBox_device_list);
        for (int refill = 1; refill <= 3; ++refill) {
            window.chip_burn->set_burn_method(ChipBurn::METHOD_USB);
            QTRY_VERIFY_WITH_TIMEOUT(seen.texts.size() >= 2 * refill, kDeadline);
        }
        const int scans = fixture.sim.runs_of("-l");
        QTRY_VERIFY_WITH_TIMEOUT(fixture.sim.runs_of("-l") >= scans + 2, kDeadline);
        QCOMPARE(log.lines(spdlog::level::warn), QStringList{told});

        // Another board arrives; the user picks it and goes back.
        list_devices(fixture.sim, {lacking, whole});
        QTRY_COMPARE_WITH_TIMEOUT(items(window.comboBox_device_list), (QStringList{"2:1-2", "1:4"}), kDeadline);
        window.comboBox_device_list->setCurrentIndex(1);
        QCOMPARE(boot_labels(window), whole_details);
        window.comboBox_device_list->setCurrentIndex(0);
        QCOMPARE(boot_labels(window), lacking_details);
        QCOMPARE(log.lines(spdlog::level::warn), QStringList{told});

        // It leaves and comes back: the refill draws it on its way to the
        // kept selection.
        list_devices(fixture.sim, {whole});
        QTRY_COMPARE_WITH_TIMEOUT(items(window.comboBox_device_list), QStringList{"1:4"}, kDeadline);
        list_devices(fixture.sim, {lacking, whole});
        QTRY_COMPARE_WITH_TIMEOUT(items(window.comboBox_device_list), (QStringList{"2:1-2", "1:4"}), kDeadline);
        QCOMPARE(window.comboBox_device_list->currentText(), QString("1:4"));
        QCOMPARE(log.lines(spdlog::level::warn), (QStringList{told, told}));

        // Same devices, so no refill: the new report shows at the next pick.
        list_devices(fixture.sim, {{"2:1-2", without(board_fields(), {"Boot stage", "Secure boot"})}, whole});
        QTRY_VERIFY_WITH_TIMEOUT(!window.chip_burn->get_device_info().value("2:1-2").contains("Boot stage"),
                                 kDeadline);
        window.comboBox_device_list->setCurrentIndex(0);
        QCOMPARE(boot_labels(window), (QStringList{"-", "-", "否", "是"}));
        QCOMPARE(log.lines(spdlog::level::warn),
                 (QStringList{told, told,
                              R"(main:__device_changed | device 2:1-2 reports no "Boot stage", "Secure boot": )"
                              R"(shown as "-")"}));
    }

    // In UART mode the poll's redraw shows the port's report, under the
    // port's name. A query empties the table before it asks, so a port whose
    // details went away meanwhile is told of again.
    void lacking_uart_report_is_logged_once()
    {
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        const QByteArray report = "Device with port COM3\n- Boot stage : 1\n- Secure boot : 1\n- Anti-rollback : 0\n";
        fixture.sim.on({"-u", "COM3", "-l"}, {SimReply().out(report), SimReply().wait_for("answer").out(report)});
        LogRecorder log;
        MyDesigner &window = fixture.open();
        window.comboBox_method_list->set_port_enumerator([] { return QStringList{"COM3"}; });
        window.comboBox_method_list->update_ports();
        window.comboBox_method_list->setCurrentText("COM3");
        window.chip_burn->set_burn_method(ChipBurn::METHOD_UART);
        window.chip_burn->detect_uart_device_info("COM3");
        const QStringList details{"1", "是", "-", "否"};
        const QString told = R"(main:__update_device_info | device COM3 reports no "Encrypt boot": shown as "-")";
        QTRY_COMPARE_WITH_TIMEOUT(boot_labels(window), details, kDeadline);
        QCOMPARE(log.lines(spdlog::level::warn), QStringList{told});

        // A USB board arriving has the poll redraw the port's details.
        fixture.sim.on({"-l"}, SimReply().out(usb_listing({{"2:1-2"}})));
        QTRY_COMPARE_WITH_TIMEOUT(log.matching(spdlog::level::info, "device info: ").size(), 1, kDeadline);
        QSignalSpy ticks(&window.timer, &QTimer::timeout);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 2, kDeadline);
        QCOMPARE(boot_labels(window), details);
        QCOMPARE(log.lines(spdlog::level::warn), QStringList{told});

        window.chip_burn->detect_uart_device_info("COM3");
        QTRY_COMPARE_WITH_TIMEOUT(boot_labels(window), kNoDetails, kDeadline);
        fixture.sim.release("answer");
        QTRY_COMPARE_WITH_TIMEOUT(boot_labels(window), details, kDeadline);
        QCOMPARE(log.lines(spdlog::level::warn), (QStringList{told, told}));
    }

    void burn_status_on_the_button_data()
    {
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("result");
        QTest::newRow("success") << 0 << "Finished - Success";
        QTest::newRow("failure") << 1 << "Finished - Failed";
    }
    void burn_status_on_the_button()
    {
        QFETCH(int, exit);
        QFETCH(QString, result);
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        // The first scan keeps the worker busy, so the burn request waits.
        fixture.sim.on({"-l"}, SimReply().wait_for("scanned").out(usb_listing({{"2:1-2"}})));
        fixture.sim.on({"-p", "**"}, SimReply()
                                         .wait_for("started")
                                         .out("Upgrade fwc: demo.target.system, size 1048576\n")
                                         .out("Progress: %99.96\n")
                                         .wait_for("written")
                                         .exit(exit));
        MyDesigner &window = fixture.open();
        QPushButton *button = window.pushButton_burn_download;

        window.chip_burn->burn_img("2:1-2", std::nullopt, "demo.img");
        QSignalSpy ticks(&window.timer, &QTimer::timeout);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, kDeadline);
        QVERIFY(window.chip_burn->get_burn_status().first); // pending, not yet started
        QCOMPARE(button->text(), QString("Download/烧录"));
        QVERIFY(button->isEnabled());
        QVERIFY(window.label_img_path->isEnabled());

        fixture.sim.release("scanned");
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), QString("Write to boot (0.0 %)"), kDeadline);
        QVERIFY(!button->isEnabled());
        QVERIFY(!window.label_img_path->isEnabled());
        // The rest of the window stays usable during a burn.
        QVERIFY(window.checkBox_burn_rebooot->isEnabled());
        QVERIFY(window.comboBox_device_list->isEnabled());
        QVERIFY(window.table_img_partition->isEnabled());

        fixture.sim.release("started");
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), QString("Write to system (100.0 %)"), kDeadline);
        fixture.sim.release("written");
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), result, kDeadline);
        QVERIFY(button->isEnabled());
        QVERIFY(window.label_img_path->isEnabled());
    }

    void progress_text_rounds_half_to_even_data()
    {
        QTest::addColumn<QByteArray>("progress");
        QTest::addColumn<QString>("text");
        QTest::newRow("a tie goes down to even") << QByteArray("0.25") << "Write to boot (0.2 %)";
        QTest::newRow("a tie goes up to even") << QByteArray("0.75") << "Write to boot (0.8 %)";
        QTest::newRow("below a tie") << QByteArray("12.05") << "Write to boot (12.1 %)"; // 12.050000000000000711
    }
    void progress_text_rounds_half_to_even()
    {
        QFETCH(QByteArray, progress);
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        fixture.sim.on({"-p", "**"}, SimReply().out("Progress: %" + progress + "\n").wait_for("end"));
        MyDesigner &window = fixture.open();
        window.chip_burn->burn_img("2:1-2", std::nullopt, "demo.img");
        QFETCH(QString, text);
        QTRY_COMPARE_WITH_TIMEOUT(window.pushButton_burn_download->text(), text, kDeadline);
        fixture.sim.release("end");
    }

    void query_label_follows_the_query_data()
    {
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("result");
        QTest::newRow("a device answers") << 0 << "查询成功";
        QTest::newRow("no device answers") << 1 << "查询失败";
    }
    void query_label_follows_the_query()
    {
        QFETCH(int, exit);
        QFETCH(QString, result);
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        fixture.sim.on({"-u", "COM3", "-l"},
                       SimReply().wait_for("answer").out("Device with port COM3\n- Anti-rollback : 0\n").exit(exit));
        MyDesigner &window = fixture.open();
        ClickableLabel *label = window.label_uart_device_update;
        QCOMPARE(label->text(), QString("点击查询设备"));
        window.chip_burn->detect_uart_device_info("COM3");
        // Written while hidden too, so UART mode shows the state at once.
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), QString("查询中..."), kDeadline);
        QVERIFY(label->isHidden());
        fixture.sim.release("answer");
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), result, kDeadline);
        window.chip_burn->set_burn_method(ChipBurn::METHOD_UART);
        window.chip_burn->set_burn_method(ChipBurn::METHOD_USB); // leaving USB cleared the state
        window.chip_burn->set_burn_method(ChipBurn::METHOD_UART);
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), QString("点击查询设备"), kDeadline);
    }

    // In UART mode the details show only while the connection list's text
    // is the port name that the tool printed.
    void uart_mode_shows_the_queried_port()
    {
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        list_devices(fixture.sim, {{"2:1-2"}});
        fixture.sim.on({"-u", "COM3", "-l"}, SimReply().out("Device with port COM3\n- Boot stage : 1\n"
                                                            "- Secure boot : 1\n- Encrypt boot : 0\n"
                                                            "- Anti-rollback : 0\n"));
        fixture.sim.on({"-u", "COM4", "-l"}, SimReply().out("Device with port ttyS4\n- Boot stage : 1\n"
                                                            "- Anti-rollback : 0\n"));
        MyDesigner &window = fixture.open();
        QTRY_COMPARE_WITH_TIMEOUT(items(window.comboBox_device_list), QStringList{"2:1-2"}, kDeadline);
        window.comboBox_method_list->set_port_enumerator([] { return QStringList{"COM3", "COM4"}; });
        window.comboBox_method_list->update_ports();
        window.comboBox_method_list->setCurrentText("COM3");
        window.chip_burn->set_burn_method(ChipBurn::METHOD_UART);
        QTRY_COMPARE_WITH_TIMEOUT(boot_labels(window), kNoDetails, kDeadline);
        QTRY_COMPARE_WITH_TIMEOUT(items(window.comboBox_device_list), QStringList(), kDeadline);
        const QString status = window.label_device_status->text();

        window.chip_burn->detect_uart_device_info("COM3");
        QTRY_COMPARE_WITH_TIMEOUT(boot_labels(window), (QStringList{"1", "是", "否", "否"}), kDeadline);
        QCOMPARE(window.label_device_status->text(), status); // only USB mode sets it

        // Another port chosen: its own query state, the old details gone.
        window.comboBox_method_list->setCurrentText("COM4");
        window.chip_burn->set_burn_method(ChipBurn::METHOD_UART);
        QTRY_COMPARE_WITH_TIMEOUT(boot_labels(window), kNoDetails, kDeadline);
        window.chip_burn->detect_uart_device_info("COM4");
        QTRY_COMPARE_WITH_TIMEOUT(window.label_uart_device_update->text(), QString("查询成功"), kDeadline);
        QCOMPARE(boot_labels(window), kNoDetails); // the tool named the port otherwise
    }

    void hot_plug_asks_for_a_rescan_data()
    {
        QTest::addColumn<int>("event");
        QTest::addColumn<QString>("line");
        QTest::newRow("arrival") << DBT_DEVICEARRIVAL << "usb device update -> in";
        QTest::newRow("removal") << DBT_DEVICEREMOVECOMPLETE << "usb device update -> out";
    }
    // The hook sits on the window's own native handle; its callback logs and
    // asks the engine for a rescan, whose result a later tick shows.
    void hot_plug_asks_for_a_rescan()
    {
        QFETCH(int, event);
        QFETCH(QString, line);
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        MyDesigner &window = fixture.open();
        const auto handle = reinterpret_cast<win32::HWND>(window.winId());
        QCOMPARE(win32::standin::registrations().back().recipient, static_cast<win32::HANDLE>(handle));
        QTRY_COMPARE_WITH_TIMEOUT(items(window.comboBox_device_list), QStringList(), kDeadline);

        list_devices(fixture.sim, {{"2:1-2"}});
        LogRecorder log;
        const QByteArray broadcast = device_change_broadcast();
        win32::standin::dispatch(handle, WM_DEVICECHANGE, win32::WPARAM(event),
                                 reinterpret_cast<win32::LPARAM>(broadcast.constData()));
        const auto lines = log.matching(spdlog::level::debug, "usb device update -> ");
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].message, line);
        QCOMPARE(lines[0].function, QString("_in_usb_hot_plug"));
        QTRY_COMPARE_WITH_TIMEOUT(items(window.comboBox_device_list), QStringList{"2:1-2"}, kDeadline);
    }

    // A device message that reaches the window while it is being destroyed,
    // its engine already gone, calls nobody.
    void hot_plug_while_the_window_goes_calls_nobody()
    {
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        MyDesigner &window = fixture.open();
        const auto handle = reinterpret_cast<win32::HWND>(window.winId());
        const QByteArray broadcast = device_change_broadcast();
        // Children go with the window's base classes, after its own members
        // and before its native window.
        auto *late = new QObject(&window);
        bool delivered = false;
        QObject::connect(late, &QObject::destroyed, [&] {
            win32::standin::dispatch(handle, WM_DEVICECHANGE, win32::WPARAM(DBT_DEVICEARRIVAL),
                                     reinterpret_cast<win32::LPARAM>(broadcast.constData()));
            delivered = true;
        });
        LogRecorder log;
        fixture.window.reset();
        QVERIFY(delivered);
        QCOMPARE(log.matching(spdlog::level::debug, "usb device update -> ").size(), 0);
        QCOMPARE(log.matching(spdlog::level::err, "").size(), 0);
    }
};

QTEST_MAIN(TestMyDesignerTick)
#include "tst_my_designer_tick.moc"

// The connection list and the serial-port query, on the whole window with
// the board simulator playing the upgrade tool: choices made in the
// connection list's pop-up, presses on the query label.

#include "log_recorder.h"
#include "tool_window.h"

#include <QTest>

namespace {

const QString kPort = "/dev/ttyUSB0";
const QString kOtherPort = "/dev/ttyUSB1";
const QStringList kNoInformation = {"-", "-", "-", "-"};

// Which of the six widgets the switch drives can be seen, as one text:
// baud caption, baud list, query label | device caption, connection label,
// device list.
QString shown(ToolWindow &tool)
{
    QString result;
    for (QWidget *widget : {static_cast<QWidget *>(tool.baud_name()), static_cast<QWidget *>(tool.baud_list()),
                            static_cast<QWidget *>(tool.query_label())})
        result += widget->isVisible() ? "+" : "-";
    result += "|";
    for (QWidget *widget : {static_cast<QWidget *>(tool.select_device_name()),
                            static_cast<QWidget *>(tool.device_status()), static_cast<QWidget *>(tool.device_list())})
        result += widget->isVisible() ? "+" : "-";
    return result;
}

const QString kUsbLayout = "---|+++";
const QString kSerialLayout = "+++|---";

QList<QStringList> queries(const ToolWindow &tool)
{
    QList<QStringList> result;
    for (const QStringList &args : tool.commands())
        if (args.value(0) == "-u" && args.value(2) == "-l")
            result.append(args);
    return result;
}

} // namespace

class TestBurnConnection : public QObject
{
    Q_OBJECT

    // A window with one USB board "2:1-2", two serial ports present and the
    // saved image described.
    static void open(ToolWindow &tool)
    {
        QVERIFY2(tool.ready(), qPrintable(tool.error()));
        tool.sim.on({"-l"}, SimReply().out(reports::usb({{"2:1-2", "3", "1", "1", "1"}})));
        tool.sim.on({"-i", "*"}, SimReply().out(reports::image({{"boot", 2048}})));
        tool.sim.on({"-p", "**"}, reports::burn({"boot"}));
        tool.sim.on({"shcmd", "reset"}, SimReply());
        tool.save_settings("{\"image_path\": \"" + tool.image_path().toUtf8() + "\"}");
        tool.start({kPort, kOtherPort});
        QTRY_COMPARE(tool.device_status()->text(), QString("设备已连接"));
        QTRY_COMPARE(tool.boot_information(), (QStringList{"3", "是", "是", "是"}));
    }

private slots:
    // A port in the list switches the device area to the serial port, with
    // the options disabled as they stand; "USB" switches it back.
    void choosing_a_port_and_usb_again()
    {
        ToolWindow tool;
        open(tool);
        QCOMPARE(shown(tool), kUsbLayout);
        ToolWindow::click(tool.reboot());
        const QByteArray settings = tool.settings_file();

        QVERIFY(ToolWindow::choose(tool.method_list(), kPort));
        QCOMPARE(shown(tool), kSerialLayout);
        QVERIFY(!tool.reboot()->isEnabled());
        QVERIFY(!tool.auto_download()->isEnabled());
        QCOMPARE(tool.reboot()->checkState(), Qt::Checked);
        QCOMPARE(tool.auto_download()->checkState(), Qt::Unchecked);
        QTRY_COMPARE(tool.boot_information(), kNoInformation);
        QCOMPARE(tool.query_label()->text(), QString("点击查询设备"));
        QCOMPARE(tool.device_list()->count(), 0);

        QVERIFY(ToolWindow::choose(tool.method_list(), "USB"));
        QCOMPARE(shown(tool), kUsbLayout);
        QVERIFY(tool.reboot()->isEnabled());
        QVERIFY(tool.auto_download()->isEnabled());
        QCOMPARE(tool.reboot()->checkState(), Qt::Checked);
        QTRY_COMPARE(tool.boot_information(), (QStringList{"3", "是", "是", "是"}));
        QCOMPARE(tool.device_list()->currentText(), QString("2:1-2"));
        QCOMPARE(tool.settings_file(), settings); // the switch stores nothing
    }

    // The query goes out for the port the list shows; its state shows on the
    // label at the next ticks, and the board's details when the tool names
    // the same port.
    void query_shows_the_ports_board()
    {
        LogRecorder log;
        ToolWindow tool;
        open(tool);
        tool.sim.on({"-u", kPort, "-l"},
                    SimReply().wait_for("answer").out(reports::uart({kPort, "2", "0", "1", "0"})));
        QVERIFY(ToolWindow::choose(tool.method_list(), kPort));
        ToolWindow::click(tool.query_label());
        QTRY_COMPARE(tool.query_label()->text(), QString("查询中..."));
        QCOMPARE(log.matching(spdlog::level::info, "Start detect device info, current device ").size(), 1);
        QCOMPARE(log.matching(spdlog::level::info, "Start detect device info, current device ").first().message,
                 "Start detect device info, current device " + kPort);
        tool.sim.release("answer");
        QTRY_COMPARE(tool.query_label()->text(), QString("查询成功"));
        QTRY_COMPARE(tool.boot_information(), (QStringList{"2", "否", "是", "否"}));
        QCOMPARE(queries(tool), (QList<QStringList>{{"-u", kPort, "-l"}}));

        // Another port: its board is not known, the last result stays shown.
        QVERIFY(ToolWindow::choose(tool.method_list(), kOtherPort));
        QTRY_COMPARE(tool.boot_information(), kNoInformation);
        QVERIFY(tool.ticks(2));
        QCOMPARE(tool.query_label()->text(), QString("查询成功"));
        // The same port again: the details go until the next query.
        QVERIFY(ToolWindow::choose(tool.method_list(), kPort));
        QVERIFY(tool.ticks(2));
        QCOMPARE(tool.boot_information(), kNoInformation);
        QCOMPARE(tool.query_label()->text(), QString("查询成功"));
    }

    void query_without_the_ports_board_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("label");
        QTest::newRow("tool fails") << QByteArray("no device\n") << 1 << "查询失败";
        QTest::newRow("no device named") << QByteArray("- Boot stage : 2\n- Anti-rollback : 0\n") << 0 << "查询失败";
        QTest::newRow("another name for the port") << reports::uart({"ttyUSB0"}) << 0 << "查询成功";
    }
    void query_without_the_ports_board()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, exit);
        ToolWindow tool;
        open(tool);
        tool.sim.on({"-u", kPort, "-l"}, SimReply().out(answer).exit(exit));
        QVERIFY(ToolWindow::choose(tool.method_list(), kPort));
        ToolWindow::click(tool.query_label());
        QFETCH(QString, label);
        QTRY_COMPARE(tool.query_label()->text(), label);
        QVERIFY(tool.ticks(2));
        QCOMPARE(tool.boot_information(), kNoInformation);
    }

    // Presses while a query is pending are logged; the engine drops them.
    void presses_while_a_query_is_pending()
    {
        LogRecorder log;
        ToolWindow tool;
        open(tool);
        tool.sim.on({"-u", kPort, "-l"}, SimReply().wait_for("answer").out(reports::uart({kPort})));
        QVERIFY(ToolWindow::choose(tool.method_list(), kPort));
        for (int press = 0; press < 3; ++press)
            ToolWindow::click(tool.query_label());
        QTRY_COMPARE(queries(tool).size(), 1);
        tool.sim.release("answer");
        QTRY_COMPARE(tool.query_label()->text(), QString("查询成功"));
        QVERIFY(tool.settle());
        QCOMPARE(queries(tool).size(), 1);
        QCOMPARE(log.matching(spdlog::level::info, "Start detect device info, current device ").size(), 3);
    }

    // A result outlives a switch to USB; the next choice made in USB mode
    // clears it.
    void query_state_after_usb()
    {
        ToolWindow tool;
        open(tool);
        tool.sim.on({"-u", kPort, "-l"}, SimReply().out(reports::uart({kPort})));
        QVERIFY(ToolWindow::choose(tool.method_list(), kPort));
        ToolWindow::click(tool.query_label());
        QTRY_COMPARE(tool.query_label()->text(), QString("查询成功"));
        QVERIFY(ToolWindow::choose(tool.method_list(), "USB"));
        QVERIFY(tool.ticks(2));
        QCOMPARE(tool.query_label()->text(), QString("查询成功"));
        QVERIFY(ToolWindow::choose(tool.method_list(), kPort));
        QTRY_COMPARE(tool.query_label()->text(), QString("点击查询设备"));
    }

    // Over a serial port the burn goes to the port the list shows, at the
    // baud chosen, whether or not it was queried; no reset follows.
    void serial_burn()
    {
        LogRecorder log;
        ToolWindow tool;
        open(tool);
        ToolWindow::click(tool.reboot());
        QVERIFY(ToolWindow::choose(tool.method_list(), kOtherPort));
        QVERIFY(ToolWindow::choose(tool.baud_list(), "921600"));
        ToolWindow::click(tool.download());
        QTRY_COMPARE(tool.download()->text(), QString("Finished - Success"));
        QVERIFY(tool.settle()); // a reset would have run by now
        QList<QStringList> after_start = tool.commands();
        after_start.removeFirst(); // the description of the saved image
        QCOMPARE(after_start,
                 (QList<QStringList>{{"-p", "-u", kOtherPort, "-b", "921600", "image", tool.image_path()}}));
        QCOMPARE(log.matching(spdlog::level::info, "start burn, skip: ").size(), 1);
    }

    // The chosen port is gone when the list is next opened: the list falls
    // back to "USB" while the window stays on the serial port, and a burn
    // then goes to a port named "USB"; the next choice ends it.
    void port_gone_while_chosen()
    {
        ToolWindow tool;
        open(tool);
        QVERIFY(ToolWindow::choose(tool.method_list(), kPort));
        tool.serial_ports = {kOtherPort};
        ToolWindow::open_and_dismiss(tool.method_list());
        QCOMPARE(tool.method_list()->currentText(), QString("USB"));
        QCOMPARE(shown(tool), kSerialLayout);
        ToolWindow::click(tool.download());
        QTRY_COMPARE(tool.download()->text(), QString("Finished - Success"));
        QCOMPARE(tool.commands().last(), (QStringList{"-p", "-u", "USB", "-b", "2000000", "image", tool.image_path()}));
        QVERIFY(ToolWindow::choose(tool.method_list(), "USB"));
        QCOMPARE(shown(tool), kUsbLayout);
    }

    // Automatic download needs USB: on a serial port no change starts a
    // burn; back on USB the refill burns the first listed board.
    void automatic_download_waits_for_usb()
    {
        LogRecorder log;
        ToolWindow tool;
        open(tool);
        ToolWindow::click(tool.auto_download());
        QVERIFY(ToolWindow::choose(tool.method_list(), kPort));
        QVERIFY(tool.settle());
        QVERIFY(log.matching(spdlog::level::info, "start burn, skip: ").isEmpty());

        QVERIFY(ToolWindow::choose(tool.method_list(), "USB"));
        QTRY_COMPARE(tool.download()->text(), QString("Finished - Success"));
        QCOMPARE(tool.commands().last(), (QStringList{"-p", "-d", "2:1-2", "image", tool.image_path()}));
        QCOMPARE(log.matching(spdlog::level::info, "TovrimexBurn auto burn by boot").size(), 1);
    }

    // Choosing "USB" again in USB mode redraws the list and so asks for an
    // automatic burn too.
    void usb_chosen_again_with_automatic_download()
    {
        ToolWindow tool;
        open(tool);
        ToolWindow::click(tool.auto_download());
        QVERIFY(tool.settle());
        QVERIFY(tool.commands().size() == 1); // the description only
        QVERIFY(ToolWindow::choose(tool.method_list(), "USB"));
        QCOMPARE(shown(tool), kUsbLayout);
        QTRY_COMPARE(tool.download()->text(), QString("Finished - Success"));
        QCOMPARE(tool.commands().last(), (QStringList{"-p", "-d", "2:1-2", "image", tool.image_path()}));
    }
};

QTEST_MAIN(TestBurnConnection)
#include "tst_burn_connection.moc"

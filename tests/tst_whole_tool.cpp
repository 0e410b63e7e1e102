// The tool as a user uses it, from choosing an image to a finished burn, on
// the whole window with the board simulator playing the upgrade tool in a
// temporary base folder. Each test is one user's session: drops, clicks, key
// presses and pop-up choices only.

#include "log_recorder.h"
#include "tool_window.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <optional>

namespace {

const QString kPort = "/dev/ttyUSB0";

QList<QStringList> burns_and_resets(const ToolWindow &tool)
{
    QList<QStringList> result;
    for (const QStringList &args : tool.commands())
        if (args.value(0) == "-p" || args.value(0) == "shcmd")
            result.append(args);
    return result;
}

QStringList partition_rows(QTableWidget *table)
{
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *size = table->item(row, 1);
        rows.append(table->item(row, 0)->text() + (size ? " " + size->text() : QString()));
    }
    return rows;
}

} // namespace

class TestWholeTool : public QObject
{
    Q_OBJECT

    QTemporaryDir home;
    QDir desktop;
    // What one session of every kind of run logged (logged_session()).
    std::optional<QList<LogRecorder::Entry>> session_log;

    static void install_image(ToolWindow &tool, const QString &path)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        tool.sim.on({"-i", path}, SimReply().out(reports::image({{"boot", 2048}, {"system", 10485760}})));
    }

private slots:
    // A home of the test's own, whose desktop the file dialog opens on.
    void initTestCase()
    {
        QVERIFY(home.isValid());
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
        QVERIFY(QDir().mkpath(home.filePath("Desktop")));
        desktop.setPath(home.filePath("Desktop"));
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), desktop.path());
    }

    void cleanup() { MyDesigner::exec_file_dialog = nullptr; }

    // One session with a run of every kind, failures included: a listing
    // that fails and then finds a board, Download without an image, an
    // image dropped and burned, an automatic burn when a second board comes,
    // and a serial-port query that fails and then finds the board.
    void logged_session()
    {
        LogRecorder log;
        ToolWindow tool;
        QVERIFY2(tool.ready(), qPrintable(tool.error()));
        tool.sim.on({"-l"}, {SimReply().exit(1), SimReply().out(reports::usb({{"2:1-2"}}))});
        install_image(tool, tool.image_path());
        tool.sim.on({"-p", "**"}, reports::burn({"boot", "system"}));
        tool.sim.on({"-u", kPort, "-l"}, {SimReply().exit(1), SimReply().out(reports::uart({kPort}))});
        tool.start({kPort});
        QTRY_COMPARE(tool.device_status()->text(), QString("设备已连接"));

        tool.click(tool.download());
        tool.drop_on_image({tool.image_path()});
        tool.click(tool.download());
        QTRY_COMPARE(log.matching(spdlog::level::info, "burn img finish").size(), 1);

        tool.click(tool.auto_download());
        tool.sim.clear_rules();
        tool.sim.on({"-l"}, SimReply().out(reports::usb({{"2:1-2"}, {"3:1"}})));
        tool.sim.on({"-p", "**"}, reports::burn({"boot", "system"}));
        tool.sim.on({"-u", kPort, "-l"}, {SimReply().exit(1), SimReply().out(reports::uart({kPort}))});
        QTRY_COMPARE(log.matching(spdlog::level::info, "burn img finish").size(), 2);

        QVERIFY(ToolWindow::choose(tool.method_list(), kPort));
        tool.click(tool.query_label());
        QTRY_COMPARE(tool.query_label()->text(), QString("查询失败"));
        tool.click(tool.query_label());
        QTRY_COMPARE(tool.query_label()->text(), QString("查询成功"));
        tool.stop();
        session_log = log.entries();
    }

    // A first start: an image dropped on the window is described, the board
    // shows with its boot information, and Download writes it with the
    // progress on the button.
    void drop_an_image_and_burn_it()
    {
        ToolWindow tool;
        QVERIFY2(tool.ready(), qPrintable(tool.error()));
        tool.sim.on({"-l"}, SimReply().out(reports::usb({{"2:1-2", "BL2", "1", "0", "1"}})));
        install_image(tool, tool.image_path());
        tool.sim.on({"-p", "**"}, SimReply()
                                      .out("Upgrade fwc: image.target.boot, size 2048\n")
                                      .out("Progress: %99.96\n")
                                      .wait_for("boot written")
                                      .out("Upgrade fwc: image.target.system, size 10485760\n")
                                      .out("Progress: %42.50\n")
                                      .wait_for("half way")
                                      .out("Progress: %100.00\n"));
        tool.start();
        QCOMPARE(tool.image_label()->text(), QString("拖动文件到这 或者 点击添加文件"));
        QTRY_COMPARE(tool.device_status()->text(), QString("设备已连接"));
        QCOMPARE(tool.device_list()->currentText(), QString("2:1-2"));
        QCOMPARE(tool.boot_information(), (QStringList{"BL2", "是", "否", "是"}));

        tool.drop_on_image({tool.image_path()});
        QCOMPARE(tool.image_label()->text(), tool.image_path());
        QCOMPARE(tool.soc()->text(), QString("chipA"));
        QCOMPARE(partition_rows(tool.partitions()), (QStringList{"全选", "boot 2.0 KB", "system 10.2 MB"}));

        tool.click(tool.download());
        QTRY_COMPARE(tool.download()->text(), QString("Write to boot (100.0 %)"));
        QVERIFY(!tool.download()->isEnabled());
        QVERIFY(!tool.image_label()->isEnabled());
        tool.sim.release("boot written");
        QTRY_COMPARE(tool.download()->text(), QString("Write to system (42.5 %)"));
        tool.sim.release("half way");
        QTRY_COMPARE(tool.download()->text(), QString("Finished - Success"));
        QVERIFY(tool.download()->isEnabled());
        QVERIFY(tool.image_label()->isEnabled());
        QCOMPARE(burns_and_resets(tool), (QList<QStringList>{{"-p", "-d", "2:1-2", "image", tool.image_path()}}));
        QCOMPARE(tool.settings_file(),
                 "{\"burn_auto_download\": false, \"image_path\": \"" + tool.image_path().toUtf8() + "\"}");
    }

    // The image chosen in the file dialog, typed into its name field; the
    // board reset after the burn when the option is ticked, and the options
    // and the image kept for the next start, automatic download excepted.
    void choose_an_image_burn_reset_and_start_again()
    {
        ToolWindow tool;
        QVERIFY2(tool.ready(), qPrintable(tool.error()));
        tool.sim.on({"-l"}, SimReply().out(reports::usb({{"2:1-2"}})));
        const QString image = desktop.filePath("chosen.img");
        install_image(tool, image);
        tool.sim.on({"-p", "**"}, reports::burn({"boot", "system"}));
        tool.sim.on({"shcmd", "reset"}, SimReply());
        // The user types the file's name into the dialog, which opens on the
        // desktop, and presses Return (once more when the name completion's
        // list took the first).
        MyDesigner::exec_file_dialog = [](QFileDialog &dialog) {
            QTimer::singleShot(0, &dialog, [&dialog] {
                QLineEdit *name = dialog.findChild<QLineEdit *>("fileNameEdit");
                if (!name) {
                    dialog.reject();
                    return;
                }
                QTest::keyClicks(name, "chosen.img");
                for (int press = 0; press < 3 && dialog.isVisible(); ++press)
                    QTest::keyClick(name, Qt::Key_Return);
                if (dialog.isVisible())
                    dialog.reject();
            });
            return dialog.exec();
        };
        tool.start();
        QTRY_COMPARE(tool.device_status()->text(), QString("设备已连接"));
        tool.click(tool.image_label());
        QCOMPARE(tool.image_label()->text(), image);
        QCOMPARE(tool.partitions()->rowCount(), 3);

        tool.click(tool.reboot());
        tool.click(tool.auto_download());
        tool.click_partition(2);
        tool.click(tool.download());
        QTRY_COMPARE(tool.download()->text(), QString("Finished - Success"));
        QTRY_COMPARE(burns_and_resets(tool).size(), 2);
        QCOMPARE(burns_and_resets(tool), (QList<QStringList>{{"-p", "-d", "2:1-2", "-s", "system,", "image", image},
                                                             {"shcmd", "reset"}}));

        tool.stop();
        tool.sim.clear_records();
        tool.start();
        QCOMPARE(tool.image_label()->text(), image);
        QCOMPARE(tool.soc()->text(), QString("chipA"));
        QCOMPARE(tool.reboot()->checkState(), Qt::Checked);
        QCOMPARE(tool.auto_download()->checkState(), Qt::Unchecked);
        QCOMPARE(tool.settings_file(), "{\"burn_auto_download\": false, \"image_path\": \"" + image.toUtf8()
                                           + "\", \"burn_reboot\": 1}");
        QCOMPARE(tool.commands(), (QList<QStringList>{{"-i", image}}));
    }

    // A burn that fails says so on the button; the window stays usable, and
    // the reset that was asked for runs all the same.
    void failed_burn_and_a_second_try()
    {
        LogRecorder log;
        ToolWindow tool;
        QVERIFY2(tool.ready(), qPrintable(tool.error()));
        tool.sim.on({"-l"}, SimReply().out(reports::usb({{"2:1-2"}})));
        install_image(tool, tool.image_path());
        tool.sim.on({"-p", "**"}, {reports::burn({"boot"}, 1), reports::burn({"boot", "system"})});
        tool.sim.on({"shcmd", "reset"}, SimReply());
        tool.save_settings("{\"image_path\": \"" + tool.image_path().toUtf8() + "\", \"burn_reboot\": 1}");
        tool.start();
        QTRY_COMPARE(tool.device_status()->text(), QString("设备已连接"));

        tool.click(tool.download());
        QTRY_COMPARE(tool.download()->text(), QString("Finished - Failed"));
        QVERIFY(tool.download()->isEnabled());
        QVERIFY(tool.image_label()->isEnabled());
        QCOMPARE(log.matching(spdlog::level::err, "burn img failed").size(), 1);
        QTRY_COMPARE(burns_and_resets(tool).size(), 2);

        tool.click(tool.download());
        QTRY_COMPARE(tool.download()->text(), QString("Finished - Success"));
        QTRY_COMPARE(burns_and_resets(tool).size(), 4);
        const QStringList burn = {"-p", "-d", "2:1-2", "image", tool.image_path()};
        QCOMPARE(burns_and_resets(tool), (QList<QStringList>{burn, {"shcmd", "reset"}, burn, {"shcmd", "reset"}}));
    }

    // Every line names the module and the operation that wrote it, the
    // operation by its own name, leading underscores and all.
    void log_lines_name_their_operation_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("message");    // the start of the message
        QTest::addColumn<QStringList>("written"); // "module:function" of each entry, in no order

        const QString engine = "libs.chip_burn:";
        using spdlog::level::debug;
        using spdlog::level::err;
        using spdlog::level::info;
        QTest::newRow("saved image") << int(info) << "config: " << QStringList{"main:MyDesigner"};
        QTest::newRow("tool run") << int(debug) << "exec command: " << QStringList{engine + "upgcmd_exec"};
        QTest::newRow("listing and query failed")
            << int(err) << "exec cmd -l failed"
            << QStringList{engine + "__update_device_info", engine + "__update_device_uart_info"};
        QTest::newRow("board arrived") << int(info) << "device info: " << QStringList{engine + "__daemon_task"};
        QTest::newRow("image described") << int(info) << "image path: " << QStringList{"main:__img_path_change"};
        QTest::newRow("no image to burn") << int(err) << "Not select valid image" << QStringList{"main:__start_burn"};
        QTest::newRow("burn asked") << int(info) << "start burn, skip: " << QStringList{"main:__start_burn"};
        QTest::newRow("automatic burn") << int(info) << "TovrimexBurn auto burn by boot"
                                        << QStringList{"main:__device_changed"};
        QTest::newRow("burn command") << int(debug) << "exec command [" << QStringList{engine + "__write_img_task"};
        QTest::newRow("burn output") << int(debug) << "Upgrade fwc: " << QStringList{engine + "__write_img_task"};
        QTest::newRow("burn partition") << int(debug) << "name: " << QStringList{engine + "__write_img_task"};
        QTest::newRow("burn progress") << int(debug) << "progress: " << QStringList{engine + "__write_img_task"};
        QTest::newRow("burn finished") << int(info) << "burn img finish" << QStringList{engine + "__write_img_task"};
        QTest::newRow("query asked") << int(info) << "Start detect device info, current device "
                                     << QStringList{"main:__detect_uart_device_info"};
        QTest::newRow("port answered") << int(info) << "{'" + kPort + "': "
                                       << QStringList{engine + "__update_device_uart_info"};
    }
    void log_lines_name_their_operation()
    {
        if (!session_log) {
            logged_session();
            if (QTest::currentTestFailed())
                return;
        }
        QFETCH(int, level);
        QFETCH(QString, message);
        QFETCH(QStringList, written);
        QStringList found;
        for (const LogRecorder::Entry &entry : *session_log) {
            const QString where = entry.module + ":" + entry.function;
            if (entry.level == level && entry.message.startsWith(message) && !found.contains(where))
                found.append(where);
        }
        found.sort();
        written.sort();
        QCOMPARE(found, written);
    }

    // A board on a serial port: chosen in the connection list, queried, and
    // burned at the chosen baud.
    void burn_over_a_serial_port()
    {
        ToolWindow tool;
        QVERIFY2(tool.ready(), qPrintable(tool.error()));
        tool.sim.on({"-l"}, SimReply());
        install_image(tool, tool.image_path());
        tool.sim.on({"-u", kPort, "-l"}, SimReply().out(reports::uart({kPort, "BL1", "0", "0", "0"})));
        tool.sim.on({"-p", "**"}, reports::burn({"boot", "system"}));
        tool.save_settings("{\"image_path\": \"" + tool.image_path().toUtf8() + "\"}");
        tool.start({kPort});
        QTRY_COMPARE(tool.device_list()->count(), 0);

        QVERIFY(ToolWindow::choose(tool.method_list(), kPort));
        QTRY_COMPARE(tool.query_label()->text(), QString("点击查询设备"));
        tool.click(tool.query_label());
        QTRY_COMPARE(tool.query_label()->text(), QString("查询成功"));
        QTRY_COMPARE(tool.boot_information(), (QStringList{"BL1", "否", "否", "否"}));
        QVERIFY(ToolWindow::choose(tool.baud_list(), "115200"));
        tool.click(tool.download());
        QTRY_COMPARE(tool.download()->text(), QString("Finished - Success"));
        QCOMPARE(tool.commands().last(), (QStringList{"-p", "-u", kPort, "-b", "115200", "image", tool.image_path()}));
    }
};

QTEST_MAIN(TestWholeTool)
#include "tst_whole_tool.moc"

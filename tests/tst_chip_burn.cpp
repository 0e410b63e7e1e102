/*
 * Tests the ChipBurn engine from two sides: at rest, through a subclass whose worker never runs,
 * and at work, with a simulator answering in place of the upgrade tool. Requests go in through the
 * engine's public methods, the worker turns them into tool runs, and the results are polled from
 * its getters. The simulator and its rules have to be set up before the engine is constructed,
 * because the worker scans for devices at once. Reading the device flag clears it, so tests that
 * wait for it collect it across reads. The last tests run the engine in a separate host process to
 * see how that process ends while a tool is running.
 */
#include "libs/chip_burn.h"
#include "libs/tool_process.h"
#include "log_recorder.h"
#include "simulator_fixture.h"

#include <QProcess>
#include <QTest>

#include <algorithm>

namespace {

// The devices are deliberately not in sorted order: the table keeps the order of the report,
// "2:1-2" first, while the log prints its sets sorted, with "1:4" first.
const QByteArray kTwoDevices = "upgcmd device list\n"
                               "Bus:Port 2:1-2\n"
                               "  - Boot stage : 2\n"
                               "  - Secure boot : 0\n"
                               "  - Encrypt boot : 0\n"
                               "  - Anti-rollback : 1\n"
                               "\n"
                               "Bus:Port 1:4\n"
                               "  - Boot stage : 1\n"
                               "  - Secure boot : 1\n"
                               "  - Encrypt boot : 0\n"
                               "  - Anti-rollback : 0\n";

// Gives the first device of kTwoDevices with a boot stage of choice. With "2" it differs from that
// report only by the missing "1:4"; with another value the key stays and a detail changes.
QByteArray one_device(const QByteArray &boot_stage)
{
    return "Bus:Port 2:1-2\n  - Boot stage : " + boot_stage
           + "\n  - Secure boot : 0\n  - Encrypt boot : 0\n  - Anti-rollback : 1\n";
}

// Describes one component. Its name image.target.boot files it under type "target" and partition
// "boot", and its size 0x800 is read as 2048 bytes.
const QByteArray kImageReport = "Image header:\n"
                                "  platform : chipA\n"
                                "  product : board-x\n"
                                "  version : 1.2.3\n"
                                "  media type : spi nand\n"
                                "FWC Info 0:\n"
                                "    magic : META\n"
                                "    name : image.target.boot\n"
                                "    partition : boot\n"
                                "    offset : 0x400\n"
                                "    size : 0x800\n"
                                "    CRC : 0x5a3\n"
                                "    RAM : 0x0\n"
                                "    Attributes : required;burn\n";

// An engine whose worker never runs: what the operations queue stays there.
class IdleEngine : public ChipBurn
{
public:
    // The tag selects the constructor that starts no worker, so nothing takes records from the
    // queue or changes the state while a test looks at it.
    IdleEngine() : ChipBurn(NoWorker{}) {}
    std::vector<ChipBurnCommand> queued() const { return _queue.pending(); }
    bool rescan_requested() const { return scan_sem; }
};

// A running engine that lets a test queue records of its own.
class OpenEngine : public ChipBurn
{
public:
    // Goes straight to the queue, past the checks of the public operations, so that a test can add
    // records which those operations would never create.
    void put(ChipBurnCommand command) { _queue.put(std::move(command)); }
};

// A running engine whose queue a test can look into.
class WatchedEngine : public ChipBurn
{
public:
    // Counts the burns still waiting. One that the worker has already taken is not included, so 0
    // does not mean that no burn is running.
    int queued_burns() const
    {
        const std::vector<ChipBurnCommand> pending = _queue.pending();
        // The kind is optional, and an empty optional never equals a string, so a record without
        // one is simply not counted.
        return int(std::count_if(pending.begin(), pending.end(),
                                 [](const ChipBurnCommand &record) { return record.cmd == QString("burn_img"); }));
    }
};

QStringList kinds(const std::vector<ChipBurnCommand> &records)
{
    QStringList result;
    for (const ChipBurnCommand &record : records)
        result.append(record.cmd.value_or("<none>"));
    return result;
}

} // namespace

class TestChipBurn : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test and each data row, failed ones included. The setting is shared by the
    // whole process, so the 500 ms that one test uses would otherwise stay in force for those that
    // follow.
    void cleanup() { ToolRun::set_output_after_exit_for_tests(std::chrono::seconds(3)); }

    // ---- state and operations, without a worker

    void new_engine()
    {
        IdleEngine engine;
        // Two reads in a row show the rule that many tests below depend on: a new engine has the
        // flag raised, and reading it clears it.
        QVERIFY(engine.device_info_is_update());
        QVERIFY(!engine.device_info_is_update());
        QVERIFY(engine.get_device_info().empty());
        const auto [pending, status] = engine.get_burn_status();
        QVERIFY(!pending);
        QVERIFY(!status);
        QCOMPARE(engine.get_uart_detect_status(), ChipBurn::DETECT_IDLE);
        QVERIFY(engine.in_usb_burn_method());
        QVERIFY(engine.get_img_info().empty());
        QVERIFY(engine.rescan_requested()); // the first turn scans
    }

    void burn_request_queues_once_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QStringList>("queued");
        QTest::newRow("usb with reset") << ChipBurn::METHOD_USB << true << QStringList{"burn_img", "reset"};
        QTest::newRow("usb without reset") << ChipBurn::METHOD_USB << false << QStringList{"burn_img"};
        // On the serial port the wish for a reset is dropped when the request is queued, so only
        // the burn is left.
        QTest::newRow("serial port with reset") << ChipBurn::METHOD_UART << true << QStringList{"burn_img"};
    }
    void burn_request_queues_once()
    {
        QFETCH(int, method);
        QFETCH(bool, reset);
        IdleEngine engine;
        engine.set_burn_method(method);
        engine.burn_img("2:1-2", std::nullopt, "a.img", QString("boot,"), reset);
        // Differs from the first request in each argument, so the checks below would notice if it
        // replaced the waiting record or changed any part of it.
        engine.burn_img("1:4", QString("115200"), "b.img", std::nullopt, true); // pending: ignored
        QTEST(kinds(engine.queued()), "queued");
        const ChipBurnCommand burn = engine.queued().front();
        QCOMPARE(burn.bus_id, QString("2:1-2"));
        QVERIFY(!burn.baud);
        QCOMPARE(burn.img_path, QString("a.img"));
        QCOMPARE(burn.skip_partition, std::optional<QString>("boot,"));
        const auto [pending, status] = engine.get_burn_status();
        QVERIFY(pending);
        QVERIFY(!status); // the previous (here: no) status until the worker starts
    }

    void method_switch_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("query_state");
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("state_after");
        QTest::addColumn<bool>("usb_after");
        // The one row in which the query state goes back to idle: only the change from USB to the
        // port starts afresh, while the other switches keep the last result.
        QTest::newRow("usb to port resets") << ChipBurn::METHOD_USB << ChipBurn::DETECT_FAILED << ChipBurn::METHOD_UART
                                            << ChipBurn::DETECT_IDLE << false;
        QTest::newRow("port to port keeps") << ChipBurn::METHOD_UART << ChipBurn::DETECT_SUCCESS << ChipBurn::METHOD_UART
                                            << ChipBurn::DETECT_SUCCESS << false;
        QTest::newRow("port to usb keeps") << ChipBurn::METHOD_UART << ChipBurn::DETECT_FAILED << ChipBurn::METHOD_USB
                                           << ChipBurn::DETECT_FAILED << true;
        // The method is compared with the USB value alone, so 2 is treated like the serial port
        // and not rejected.
        QTest::newRow("any other value is the port") << ChipBurn::METHOD_USB << ChipBurn::DETECT_IDLE << 2
                                                     << ChipBurn::DETECT_IDLE << false;
    }
    void method_switch()
    {
        QFETCH(int, before);
        QFETCH(int, query_state);
        QFETCH(int, method);
        // Sets the protected members directly. With no worker running, a finished query could not
        // be reached through the public methods.
        struct Engine : IdleEngine
        {
            void prepare(int method, int state)
            {
                _burn_method = method;
                _detect_uart_status = state;
                DeviceDetail detail;
                detail["Boot stage"] = "2";
                // An entry is needed beforehand; otherwise the table found empty at the end would
                // prove nothing.
                _uart_device_info["COM3"] = detail;
            }
        } engine;
        engine.prepare(before, query_state);
        // Clears the flag that construction raised, so that the check after the switch sees the
        // switch's own signal.
        engine.device_info_is_update();
        engine.set_burn_method(method);
        QTEST(engine.get_uart_detect_status(), "state_after");
        QTEST(engine.in_usb_burn_method(), "usb_after");
        QVERIFY(engine.device_info_is_update());
        // get_device_info() answers for the method in force. After a row that ends on USB, the
        // port has to be selected again before its table can be read.
        engine.set_burn_method(ChipBurn::METHOD_UART);
        QVERIFY(engine.get_device_info().empty()); // the port's table went with the switch
    }

    void serial_query_queues_once()
    {
        IdleEngine engine;
        // The first request sets the state to DETECTING, and while it lasts further requests are
        // ignored, for the same port as well as for another one. That leaves one record, for
        // "COM3".
        engine.detect_uart_device_info("COM3");
        engine.detect_uart_device_info("COM3");
        engine.detect_uart_device_info("COM4");
        QCOMPARE(kinds(engine.queued()), QStringList{"uart_info"});
        QCOMPARE(engine.queued().front().serial_num, QString("COM3"));
        QCOMPARE(engine.get_uart_detect_status(), ChipBurn::DETECTING);
    }

    // ---- the worker on the simulator

    void first_scan_fills_the_table_then_raises_the_flag()
    {
        SimulatorFixture sim;
        QVERIFY2(sim.ready(), qPrintable(sim.error()));
        sim.use_as_prj_path();
        // Holds the listing back, which gives the test a moment in which the tool has been started
        // but the table is still empty.
        sim.on({"-l"}, SimReply().wait_for("listed").out(kTwoDevices));
        LogRecorder log;
        ChipBurn engine;
        QVERIFY(engine.device_info_is_update()); // the constructor's
        // The flag is checked only once the tool is known to be running, so the next line shows
        // that starting a scan does not raise it.
        QTRY_COMPARE(sim.records().size(), 1);
        QVERIFY(!engine.device_info_is_update());
        sim.release("listed");
        // QTRY evaluates its condition once more after it held: the flag,
        // cleared by every read, is gathered on the way.
        bool raised = false;
        QTRY_VERIFY((raised = raised || engine.device_info_is_update()));
        // Read as soon as the flag is seen. The table is filled before the flag goes up, so
        // whoever sees the flag finds the new devices.
        const DeviceTable table = engine.get_device_info();
        QCOMPARE(table.keys(), (std::vector<QString>{"2:1-2", "1:4"}));
        // The tool prints "Anti-rollback"; the parser also stores the value under the spelling
        // without the hyphen.
        QCOMPARE(table.value("2:1-2").value("Antirollback"), QString("1"));
        const auto lines = log.matching(spdlog::level::info, "device info: ");
        QCOMPARE(lines.size(), 1);
        // The printed table is the one before the scan, hence empty here, and the two sets name
        // what the scan added and removed.
        QCOMPARE(lines.first().message, QString("device info: {}, new_device: {'1:4', '2:1-2'}, out_device: set()"));
        QCOMPARE(lines.first().module, QString("libs.chip_burn"));
        QCOMPARE(lines.first().function, QString("__daemon_task"));
    }

    void same_keys_replace_details_quietly()
    {
        SimulatorFixture sim;
        QVERIFY2(sim.ready(), qPrintable(sim.error()));
        sim.use_as_prj_path();
        // The replies are handed out in turn: the first listing reports stage 2 and the next one
        // stage 3, for the same device key.
        sim.on({"-l"}, {SimReply().out(one_device("2")), SimReply().out(one_device("3"))});
        LogRecorder log;
        ChipBurn engine;
        QTRY_COMPARE(engine.get_device_info().value("2:1-2").value("Boot stage"), QString("2"));
        // Takes away the signal of the first scan, so that the flag read at the end can only come
        // from the second one.
        engine.device_info_is_update();
        engine.notify_usb_device_update();
        QTRY_COMPARE(engine.get_device_info().value("2:1-2").value("Boot stage"), QString("3"));
        QVERIFY(!engine.device_info_is_update());
        // The single line belongs to the first scan. A log entry and a signal need a change in the
        // set of keys; a changed detail replaces the old one without either.
        QCOMPARE(log.matching(spdlog::level::info, "device info: ").size(), 1);
    }

    void devices_leaving_are_logged_and_flagged()
    {
        SimulatorFixture sim;
        QVERIFY2(sim.ready(), qPrintable(sim.error()));
        sim.use_as_prj_path();
        sim.on({"-l"}, {SimReply().out(kTwoDevices), SimReply().out(one_device("2"))});
        LogRecorder log;
        ChipBurn engine;
        // Both sizes are awaited in turn, so the test has seen the full table before the device
        // left and not only the final state.
        QTRY_COMPARE(engine.get_device_info().size(), std::size_t(2));
        QTRY_COMPARE(engine.get_device_info().size(), std::size_t(1));
        QVERIFY(engine.device_info_is_update());
        const auto lines = log.matching(spdlog::level::info, "device info: ");
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.last().message.endsWith(", new_device: set(), out_device: {'1:4'}"),
                 qPrintable(lines.last().message));
        QVERIFY(lines.last().message.startsWith("device info: {'2:1-2': {'Boot stage': '2', "));
    }

    // A failed listing keeps the devices known so far and says so once per
    // failure; the worker goes on serving.
    void failed_listing_keeps_the_table()
    {
        SimulatorFixture sim;
        QVERIFY2(sim.ready(), qPrintable(sim.error()));
        sim.use_as_prj_path();
        // The failing listing prints two complete devices before it exits with 1. The table
        // staying at one device shows that the output of a failed run is not used.
        sim.on({"-l"}, {SimReply().out(one_device("2")), SimReply().out(kTwoDevices).exit(1)});
        sim.on({"-u", "COM3", "-l"}, SimReply().exit(1));
        LogRecorder log;
        ChipBurn engine;
        QTRY_COMPARE(engine.get_device_info().size(), std::size_t(1));
        engine.device_info_is_update();
        QTRY_VERIFY(!log.matching(spdlog::level::err, "exec cmd -l failed").isEmpty());
        QCOMPARE(engine.get_device_info().size(), std::size_t(1));
        QVERIFY(!engine.device_info_is_update());
        // A serial query serves as the sign of life. Only the worker can bring its state to
        // DETECT_FAILED, so the failed listing before it did not end the worker.
        engine.set_burn_method(ChipBurn::METHOD_UART);
        engine.detect_uart_device_info("COM3");
        QTRY_COMPARE(engine.get_uart_detect_status(), ChipBurn::DETECT_FAILED);
    }

    void periodic_scans_without_requests()
    {
#ifdef _WIN32
        QSKIP("only requests lead to scans on Windows");
#endif
        SimulatorFixture sim;
        QVERIFY2(sim.ready(), qPrintable(sim.error()));
        sim.use_as_prj_path();
        sim.on({"-l"}, SimReply().out(one_device("2")));
        ChipBurn engine;
        // The first scan belongs to the start of the engine. The further ones come without a call
        // from the test, so three listings prove that the worker scans on its own.
        QTRY_VERIFY_WITH_TIMEOUT(sim.listings() >= 3, 10000);
    }

    void records_of_other_kinds_are_dropped()
    {
        SimulatorFixture sim;
        QVERIFY2(sim.ready(), qPrintable(sim.error()));
        sim.use_as_prj_path();
        sim.on({"-l"}, SimReply());
        sim.on({"-u", "**"}, SimReply().out("Device with port COM3\n- Boot stage : 2\n- Anti-rollback : 0\n"));
        OpenEngine engine;
        ChipBurnCommand other;
        // Neither this kind nor a missing one is known to the worker. Both records are queued
        // ahead of the query, so its success shows that they were passed over, and the command
        // list shows that they led to no tool run.
        other.cmd = QString("format");
        engine.put(other);
        engine.put(ChipBurnCommand{}); // no "cmd" at all
        engine.set_burn_method(ChipBurn::METHOD_UART);
        engine.detect_uart_device_info("COM3");
        QTRY_COMPARE(engine.get_uart_detect_status(), ChipBurn::DETECT_SUCCESS);
        QCOMPARE(sim.commands(), (QList<QStringList>{{"-u", "COM3", "-l"}}));
    }

    // ---- the burn run

    void burn_arguments_data()
    {
        QTest::addColumn<QString>("bus_id");
        QTest::addColumn<QString>("baud");
        QTest::addColumn<bool>("with_baud");
        QTest::addColumn<QString>("skip");
        QTest::addColumn<QStringList>("args");
        // Blanks, quotes and the characters &, % and ^ mean something to command shells. The path
        // has to reach the tool as one unchanged argument.
        const QString image = R"(C:\img dir\a "b" & 50% ^x.img)";
        QTest::newRow("usb") << "2:1-2" << "" << false << "" << QStringList{"-p", "-d", "2:1-2", "image", image};
        QTest::newRow("usb with skip") << "2:1-2" << "" << false << "a,b,"
                                       << QStringList{"-p", "-d", "2:1-2", "-s", "a,b,", "image", image};
        QTest::newRow("serial port") << "/dev/ttyUSB0" << "115200" << true << "boot,"
                                     << QStringList{"-p", "-u", "/dev/ttyUSB0", "-b", "115200", "-s", "boot,", "image", image};
        // A baud rate that is present but empty counts as none. The address then goes out with
        // "-d" and not with "-u", and "-b" is left out.
        QTest::newRow("empty baud is no baud") << "2:1-2" << "" << true << ""
                                               << QStringList{"-p", "-d", "2:1-2", "image", image};
        // An empty address without a baud rate drops the device option altogether, and the command
        // goes from "-p" directly to the skip list.
        QTest::newRow("neither") << "" << "" << false << "x," << QStringList{"-p", "-s", "x,", "image", image};
        QTest::newRow("key with blanks") << "2:1 -2 x" << "" << false << ""
                                         << QStringList{"-p", "-d", "2:1 -2 x", "image", image};
    }
    void burn_arguments()
    {
        QFETCH(QString, bus_id);
        QFETCH(QString, baud);
        QFETCH(bool, with_baud);
        QFETCH(QString, skip);
        SimulatorFixture sim;
        QVERIFY2(sim.ready(), qPrintable(sim.error()));
        sim.use_as_prj_path();
        sim.on({"-l"}, SimReply());
        LogRecorder log;
        ChipBurn engine;
        const QString image = R"(C:\img dir\a "b" & 50% ^x.img)";
        // The data tables cannot hold a missing value, so with_baud tells an absent baud rate from
        // an empty one, and an empty skip column stands for no skip list.
        engine.burn_img(bus_id, with_baud ? std::optional<QString>(baud) : std::nullopt, image,
                        skip.isEmpty() ? std::nullopt : std::optional<QString>(skip));
        // Once pending is cleared, the run is over and its arguments are recorded. No "-p" rule is
        // set, as this test looks at the arguments and not at the outcome.
        QTRY_VERIFY(!engine.get_burn_status().first);
        QTEST(sim.commands().value(0), "args");
        const auto debug = log.matching(spdlog::level::debug, "exec command [");
        QCOMPARE(debug.size(), 1);
        QVERIFY(debug.first().message.startsWith("exec command ['"));
    }

    void burn_status_follows_the_output()
    {
        SimulatorFixture sim;
        QVERIFY2(sim.ready(), qPrintable(sim.error()));
        sim.use_as_prj_path();
        sim.on({"-l"}, SimReply());
        // Each gate holds the tool after one step, so the status stays still while it is checked
        // and no intermediate value can be missed.
        sim.on({"-p", "**"}, SimReply()
                                 .wait_for("started")
                                 .out("Upgrade fwc: demo.target.system, size 1048576\n")
                                 .wait_for("component")
                                 .out("Progress: %42.50\n")
                                 .wait_for("progress")
                                 .exit(0));
        LogRecorder log;
        ChipBurn engine;
        engine.burn_img("2:1-2", std::nullopt, "demo.img");
        QTRY_VERIFY(engine.get_burn_status().second.has_value());
        // The status set when the run starts, before the tool has printed anything: partition
        // "boot", size 0 and progress 0 are starting values, not readings.
        QCOMPARE(*engine.get_burn_status().second, (BurnStatus{"downloading", "boot", 0, 0.0}));
        QVERIFY(engine.get_burn_status().first);
        sim.release("started");
        // The partition is the last part of the component's name, so "demo.target.system" is shown
        // as "system".
        QTRY_COMPARE(engine.get_burn_status().second->partition, QString("system"));
        QCOMPARE(engine.get_burn_status().second->partition_size, std::int64_t(1048576));
        sim.release("component");
        QTRY_COMPARE(engine.get_burn_status().second->progress, 42.5);
        sim.release("progress");
        QTRY_VERIFY(!engine.get_burn_status().first);
        // The end replaces the status text only. Partition, size and progress keep what was read
        // last, so a successful burn can finish at 42.5.
        QCOMPARE(*engine.get_burn_status().second, (BurnStatus{"Finished - Success", "system", 1048576, 42.5}));
        QCOMPARE(log.matching(spdlog::level::info, "burn img finish").size(), 1);
        QCOMPARE(log.matching(spdlog::level::debug, "progress: 42.5").size(), 1);
        QCOMPARE(log.matching(spdlog::level::debug, "name: demo.target.system, size: 1048576").size(), 1);
    }

    void burn_outcomes_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("tool"); // what stands at the tool's place: "" the simulator
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("partition");
        QTest::addColumn<double>("progress");
        QTest::newRow("nothing printed") << QByteArray() << 0 << "" << "Finished - Success" << "boot" << 0.0;
        QTest::newRow("exit 1 keeps the last values")
            << QByteArray("Upgrade fwc: a.b.kernel, size 7\nProgress: %99.5\n") << 1 << ""
            << "Finished - Failed" << "kernel" << 99.5;
        QTest::newRow("last line without a line feed") << QByteArray("Progress: %10.00\nProgress: %77.25") << 0
                                                       << "" << "Finished - Success" << "boot" << 77.25;
        // A carriage return does not end a line. The three values arrive as one line, and the
        // first match in it counts, which gives 10 and not 30.
        QTest::newRow("carriage returns make one line")
            << QByteArray("Progress: %10.00\rProgress: %20.00\rProgress: %30.00\r\n") << 0 << ""
            << "Finished - Success" << "boot" << 10.0;
        // The progress pattern needs a decimal point, so "%100" is not recognised and the starting
        // value 0.0 stays.
        QTest::newRow("no point is no progress") << QByteArray("Progress: %100\n") << 0 << ""
                                                 << "Finished - Success" << "boot" << 0.0;
        // Bytes that are not valid UTF-8 do not make the line unreadable: the progress between
        // them is still found.
        QTest::newRow("invalid utf-8 still read") << QByteArray("\xff\xfe Progress: %55.50 \xc3\n") << 0 << ""
                                                  << "Finished - Success" << "boot" << 55.5;
        // NUL bytes are kept as ordinary characters, so the name becomes the seven characters k,
        // e, r, NUL, n, e, l. The literal macro and the explicit length are needed because a plain
        // C string would end at the first NUL.
        QTest::newRow("NUL bytes in and between lines")
            << QByteArrayLiteral("Upgrade fwc: a.b.ker\0nel, size 7\n\0\0\nProgress: %12.50\0 x\n\0") << 0 << ""
            << "Finished - Success" << QString::fromUtf8("ker\0nel", 7) << 12.5;
        // The exit column is 0, yet the burn counts as failed: a tool ended by a signal has not
        // succeeded, whatever it printed before.
        QTest::newRow("ended by a signal") << QByteArray("Upgrade fwc: a.b.kernel, size 7\nProgress: %40.00\n") << 0
                                           << "signal" << "Finished - Failed" << "kernel" << 40.0;
        QTest::newRow("missing tool") << QByteArray() << 0 << "missing" << "Finished - Failed" << "boot" << 0.0;
        // The output given here must never show up. A progress of 0.0 proves that the tool was not
        // started, unlike the row above it with 40.0.
        QTest::newRow("tool without the run bit") << QByteArray("Progress: %40.00\n") << 0 << "no run bit"
                                                  << "Finished - Failed" << "boot" << 0.0;
    }
    void burn_outcomes()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, exit);
        QFETCH(QString, tool);
        SimulatorFixture sim;
        QVERIFY2(sim.ready(), qPrintable(sim.error()));
        sim.use_as_prj_path();
        sim.on({"-l"}, SimReply());
        SimReply burn = SimReply().out(output).exit(exit);
        if (tool == "signal")
            burn.signal("KILL");
        sim.on({"-p", "**"}, burn);
        // Done before the engine exists, so no scan or burn can still meet the working tool.
        if (tool == "missing")
            QVERIFY(QFile::remove(sim.tool_file()));
        if (tool == "no run bit")
            QVERIFY(QFile::setPermissions(sim.tool_file(), QFile::ReadOwner | QFile::WriteOwner));
        LogRecorder log;
        ChipBurn engine;
        engine.burn_img("2:1-2", std::nullopt, "demo.img");
        QTRY_VERIFY(!engine.get_burn_status().first);
        const BurnStatus status = *engine.get_burn_status().second;
        QTEST(status.status, "status");
        QTEST(status.partition, "partition");
        QTEST(status.progress, "progress");
        const bool failed = status.status.endsWith("Failed");
        // Scans fail as well when the tool is missing or cannot run, but they log a different
        // message, so this count covers the burns alone.
        QCOMPARE(log.matching(spdlog::level::err, "burn img failed").size(), failed ? 1 : 0);
        // The worker goes on with the next command.
        engine.burn_img("2:1-2", std::nullopt, "demo.img");
        QTRY_VERIFY(!engine.get_burn_status().first);
        QCOMPARE(log.matching(spdlog::level::err, "burn img failed").size(), failed ? 2 : 0);
    }

    // Requests made all the time, around the ends of many short burns: a burn
    // request that waits in the queue always finds the burn marked pending.
    void burn_stays_pending_while_its_request_waits()
    {
        SimulatorFixture sim;
        QVERIFY2(sim.ready(), qPrintable(sim.error()));
        sim.use_as_prj_path();
        sim.on({"-l"}, SimReply());
        sim.on({"-p", "**"}, SimReply());
        WatchedEngine engine;
        constexpr int kBurns = 30;
        int burns = 0;
        QString broken;
        QDeadlineTimer deadline(120'000);
        QElapsedTimer since_count;
        since_count.start();
        while (broken.isEmpty() && burns < kBurns && !deadline.hasExpired()) {
            // The flag first: once it reads false, every burn accepted before
            // has been taken from the queue.
            const bool pending = engine.get_burn_status().first;
            // Read after the flag on purpose. The other way round, the worker could take the
            // record and finish the burn between the two reads, and the pair would no longer
            // describe one moment.
            const int queued = engine.queued_burns();
            if (!pending && queued > 0)
                broken = QString("not pending with %1 burn request(s) queued").arg(queued);
            else if (queued > 1)
                broken = QString("%1 burn requests queued at once").arg(queued);
            // Asked for on each turn and mostly ignored. This keeps a request arriving just as a
            // burn ends, which is the moment under test.
            engine.burn_img("2:1-2", std::nullopt, "demo.img");
            // The runs are counted only when more than 20 ms have passed, so the turns between
            // consist of nothing but the check and the request.
            if (since_count.elapsed() > 20) {
                burns = sim.runs_of("-p");
                since_count.restart();
            }
        }
        // The count in the loop can be out of date when the loop ends, so it is taken once more
        // before it is judged.
        burns = sim.runs_of("-p");
        QVERIFY2(broken.isEmpty(), qPrintable(QString("after %1 burns: %2").arg(burns).arg(broken)));
        // Catches a loop that ended at its deadline: without enough burns, finding no broken state
        // would say little.
        QVERIFY(burns >= kBurns);
    }

    // The burn run's entries, written from inside its line handling, carry
    // the run's own name.
    void burn_debug_lines_name_the_burn_run()
    {
        SimulatorFixture sim;
        QVERIFY2(sim.ready(), qPrintable(sim.error()));
        sim.use_as_prj_path();
        sim.on({"-l"}, SimReply());
        sim.on({"-p", "**"},
               SimReply().out("Upgrade fwc: demo.target.system, size 1048576\n").out("Progress: %42.50\n").out("other\n"));
        LogRecorder log;
        ChipBurn engine;
        engine.burn_img("2:1-2", std::nullopt, "demo.img");
        QTRY_VERIFY(!engine.get_burn_status().first);
        // Each output line is logged as it came, and recognised lines also give an entry with the
        // values read from them. "other" matches no pattern and appears only in its raw form.
        const QStringList messages{"exec command [",
                                   "Upgrade fwc: demo.target.system, size 1048576",
                                   "name: demo.target.system, size: 1048576",
                                   "Progress: %42.50",
                                   "progress: 42.5",
                                   "other"};
        for (const QString &message : messages) {
            const auto entries = log.matching(spdlog::level::debug, message);
            QVERIFY2(entries.size() == 1, qPrintable(message));
            QCOMPARE(entries[0].module, QString("libs.chip_burn"));
            QCOMPARE(entries[0].function, QString("__write_img_task"));
        }
    }

    void burn_reads_the_output_to_its_end_data()
    {
        QTest::addColumn<bool>("helper_keeps_the_output");

        QTest::newRow("helper prints twice more, then ends") << false;
        QTest::newRow("helper never closes the output") << true;
    }
    // The tool ends while a helper that it started still prints progress: the
    // helper's last progress is shown before the final status. A helper that
    // keeps the output open for good holds the burn only a bounded time.
    void burn_reads_the_output_to_its_end()
    {
#ifndef __linux__
        QSKIP("the simulator starts a child of its own on Linux only");
#endif
        QFETCH(bool, helper_keeps_the_output);
        SimulatorFixture sim;
        QVERIFY2(sim.ready(), qPrintable(sim.error()));
        sim.use_as_prj_path();
        sim.on({"-l"}, SimReply());
        sim.on({"-u", "COM3", "-l"}, SimReply().out("Device with port COM3\n- Boot stage : 2\n"));
        // Prints at about 100 and 200 ms, after the tool itself has ended with 10.00 as its last
        // value. A burn that stopped reading at the tool's exit would never show 99.5.
        SimReply helper = SimReply().sleep(100).out("Progress: %60.00\n").sleep(100).out("Progress: %99.50\n");
        if (helper_keeps_the_output) {
            // Shortens the time for which output is still read after the tool's exit. It has to
            // stay above the roughly 200 ms the helper needs for its last progress, or 99.5 would
            // be lost.
            ToolRun::set_output_after_exit_for_tests(std::chrono::milliseconds(500));
            helper.wait_for("end");
        }
        sim.on({"-p", "**"},
               SimReply().out("Upgrade fwc: demo.target.system, size 1048576\nProgress: %10.00\n").child(helper));
        ChipBurn engine;
        engine.burn_img("2:1-2", std::nullopt, "demo.img");

        // A status read with the flag cleared is the final one.
        QTRY_VERIFY_WITH_TIMEOUT(!engine.get_burn_status().first, 20000);
        QCOMPARE(*engine.get_burn_status().second, (BurnStatus{"Finished - Success", "system", 1048576, 99.5}));
        // The worker is free for the next command.
        engine.set_burn_method(ChipBurn::METHOD_UART);
        engine.detect_uart_device_info("COM3");
        QTRY_COMPARE(engine.get_uart_detect_status(), ChipBurn::DETECT_SUCCESS);
        // Lets the helper that kept the output open finish, so that no process is left behind. In
        // the other row nothing waits for this name.
        sim.release("end");
        QTRY_COMPARE_WITH_TIMEOUT(sim.running_tools(), 0, 10000);
    }

    // ---- serial-port query and image description

    void serial_query_fills_the_port_table()
    {
        SimulatorFixture sim;
        QVERIFY2(sim.ready(), qPrintable(sim.error()));
        sim.use_as_prj_path();
        sim.on({"-l"}, SimReply());
        // The first query is answered once "answer" is released, the second one fails. This lets
        // one test follow the table from empty to filled and back.
        sim.on({"-u", "COM3", "-l"},
               {SimReply().wait_for("answer").out("Device with port COM3\n- Boot stage : 2\n- Anti-rollback : 0\n"),
                SimReply().exit(1)});
        LogRecorder log;
        ChipBurn engine;
        engine.set_burn_method(ChipBurn::METHOD_UART);
        // The switch to the port raised the flag. It is cleared here so that the wait below sees
        // the signal of the query.
        engine.device_info_is_update();
        engine.detect_uart_device_info("COM3");
        QTRY_COMPARE(sim.commands().size(), 1);
        bool raised = false;
        QTRY_VERIFY((raised = raised || engine.device_info_is_update())); // emptied at the start
        QVERIFY(engine.get_device_info().empty());
        QCOMPARE(engine.get_uart_detect_status(), ChipBurn::DETECTING);
        sim.release("answer");
        QTRY_COMPARE(engine.get_uart_detect_status(), ChipBurn::DETECT_SUCCESS);
        // A second signal, after the one for the emptied table. It is already up when the state
        // reads success, so no further wait is needed.
        QVERIFY(engine.device_info_is_update());
        const DeviceTable table = engine.get_device_info();
        QCOMPARE(table.value("COM3").value("Antirollback"), QString("0"));
        const QString printed_table = "{'COM3': {'Boot stage': '2', 'Anti-rollback': '0', 'Antirollback': '0'}}";
        QCOMPARE(log.matching(spdlog::level::info, printed_table).size(), 1);

        // Accepted although the port is the same as before, because the state is no longer
        // DETECTING.
        engine.detect_uart_device_info("COM3"); // now the tool fails
        QTRY_COMPARE(engine.get_uart_detect_status(), ChipBurn::DETECT_FAILED);
        // Differs from a failed USB listing, which keeps its devices: the port's table is emptied
        // when a query starts, and a failure leaves it so.
        QVERIFY(engine.get_device_info().empty());
        QCOMPARE(log.matching(spdlog::level::err, "exec cmd -l failed").size(), 1);
    }

    void image_description_in_the_calling_thread()
    {
        SimulatorFixture sim;
        QVERIFY2(sim.ready(), qPrintable(sim.error()));
        sim.use_as_prj_path();
        sim.on({"-l"}, SimReply());
        sim.on({"-i", "good.img"}, SimReply().out(kImageReport).exit(1)); // the exit status does not count
        // Has a header but no component, which makes it no usable description; the exit status
        // plays no part in that.
        sim.on({"-i", "bad.img"}, SimReply().out("Image header:\n  platform : chipA\n"));
        ChipBurn engine;
        // The result is there when the call returns, so nothing is awaited: the description does
        // not go through the worker's queue.
        std::optional<ImageInfo> described = engine.update_img_info("good.img");
        QVERIFY(described);
        QCOMPARE(described->types.keys(), std::vector<QString>{"target"});
        QCOMPARE(described->types.value("target").value("boot").size, std::uint64_t(2048));
        QCOMPARE(described->info->value("media type"), QString("spi nand"));
        QCOMPARE(engine.get_img_info(), *described);
        described->types["target"]["boot"].size = 1; // a copy: the engine keeps its own
        QCOMPARE(engine.get_img_info().types.value("target").value("boot").size, std::uint64_t(2048));

        QVERIFY(!engine.update_img_info("bad.img"));
        // A failed description also discards the earlier one, so a burn cannot go on with the data
        // of an image that is no longer chosen.
        QVERIFY(engine.get_img_info().empty());
    }

    void copies_share_nothing()
    {
        SimulatorFixture sim;
        QVERIFY2(sim.ready(), qPrintable(sim.error()));
        sim.use_as_prj_path();
        sim.on({"-l"}, SimReply().out(kTwoDevices));
        ChipBurn engine;
        QTRY_COMPARE(engine.get_device_info().size(), std::size_t(2));
        DeviceTable copy = engine.get_device_info();
        // Changes a detail inside an entry and then adds an entry, so that both levels of the copy
        // are shown to be separate from the engine's table.
        copy["2:1-2"]["Boot stage"] = "changed";
        copy["new"] = DeviceDetail();
        QCOMPARE(engine.get_device_info().value("2:1-2").value("Boot stage"), QString("2"));
        QCOMPARE(engine.get_device_info().size(), std::size_t(2));
    }

    // ---- end to end, and the end of the engine

    void scan_burn_and_reset()
    {
        SimulatorFixture sim;
        QVERIFY2(sim.ready(), qPrintable(sim.error()));
        sim.use_as_prj_path();
        sim.on({"-l"}, SimReply().out(kTwoDevices));
        // The pause of 40 ms between steps is long against the polling every millisecond below, so
        // the status of 50.0 can be observed before the next line replaces it.
        sim.on({"-p", "**"}, SimReply()
                                 .pause_between_steps(40)
                                 .out("Upgrade fwc: demo.target.boot, size 2048\n")
                                 .out("Progress: %50.00\n")
                                 .out("Upgrade fwc: demo.target.rootfs, size 4096\n")
                                 .out("Progress: %100.00\n"));
        sim.on({"shcmd", "reset"}, SimReply());
        ChipBurn engine;
        QTRY_COMPARE(engine.get_device_info().size(), std::size_t(2));
        // The table keeps the order of the report, so the key at position 1 is "1:4". The command
        // checked at the end confirms it.
        engine.burn_img(engine.get_device_info().keys().at(1), std::nullopt, "/images/demo.img", QString("misc,"), true);

        QList<BurnStatus> seen;
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            const auto [pending, status] = engine.get_burn_status();
            // Records a status only when it differs from the last one seen, which turns the
            // polling into the sequence of changes.
            if (status && (seen.isEmpty() || seen.last() != *status))
                seen.append(*status);
            // Both parts are needed: the flag is set from the request on, when there is no status
            // yet, and a status with the flag cleared is the final one.
            if (!pending && status)
                break;
            QTest::qWait(1);
        }
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.first(), (BurnStatus{"downloading", "boot", 0, 0.0}));
        QCOMPARE(seen.last(), (BurnStatus{"Finished - Success", "rootfs", 4096, 100.0}));
        QVERIFY(std::any_of(seen.begin(), seen.end(), [](const BurnStatus &s) { return s.progress == 50.0; }));
        // The reset is a record of its own behind the burn, so it may still be running or waiting
        // when the burn's flag clears.
        QTRY_COMPARE(sim.commands().size(), 2);
        QCOMPARE(sim.commands(), (QList<QStringList>{{"-p", "-d", "1:4", "-s", "misc,", "image", "/images/demo.img"},
                                                   {"shcmd", "reset"}}));
    }

    void process_ends_at_once_while_the_engine_is_busy_data()
    {
        QTest::addColumn<QString>("mode");
        // The tool run that must be under way before the host is told to end. Without that, the
        // host might end while its engine was still idle.
        QTest::addColumn<QStringList>("busy_args");
        QTest::newRow("burn") << "burn" << QStringList{"-p", "-d", "2:1-2", "image", "demo.img"};
        QTest::newRow("scan") << "scan" << QStringList{"-l"};
        QTest::newRow("query") << "query" << QStringList{"-u", "COM3", "-l"};
    }
    void process_ends_at_once_while_the_engine_is_busy()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, busy_args);
        SimulatorFixture sim;
        QVERIFY2(sim.ready(), qPrintable(sim.error()));
        // In scan mode the listing itself hangs. In the other modes it returns at once, so that
        // the worker gets past it to the burn or query, which hangs under the rule below.
        sim.on({"-l"}, mode == "scan" ? SimReply().hang() : SimReply());
        sim.otherwise(SimReply().out("Progress: %1.00\n").hang());
        QProcess host;
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The engine lives in the host process, so the simulator's path is passed to it as an
        // argument and not set for this process.
        host.start(QStringLiteral(TOVRIMEX_ENGINE_HOST), {sim.program_path(), mode});
        QVERIFY(host.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(sim.records().contains(busy_args), 10000);
        QElapsedTimer clock;
        clock.start();
        host.write("end\n");
        // The tool hangs and would never return by itself, so ending within the limit shows that
        // the host does not wait for it.
        QVERIFY(host.waitForFinished(10000));
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.exitCode(), 0);
        qInfo("ended %lld ms after it was told", clock.elapsed());
    }

    // A burn left running when its process ends goes on to its own end: its
    // writes into the closed output fail, and nothing stops it.
    void burn_left_running_completes_its_steps()
    {
        SimulatorFixture sim;
        QVERIFY2(sim.ready(), qPrintable(sim.error()));
        sim.on({"-l"}, SimReply());
        // "go" is released only after the host has ended, so the steps behind it write to an
        // output that nobody reads any more. The file made by the last step is the proof that the
        // tool got through them.
        sim.on({"-p", "**"}, SimReply()
                                 .outlive_starter()
                                 .out("Progress: %10.00\n")
                                 .wait_for("go")
                                 .out("Progress: %50.00\n")
                                 .err("Upgrade fwc: demo.target.rootfs, size 4096\n")
                                 .out("Progress: %99.00\n", 1000)
                                 .touch("completed"));
        QProcess host;
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host.start(QStringLiteral(TOVRIMEX_ENGINE_HOST), {sim.program_path(), "burn"});
        QVERIFY(host.waitForStarted());
        // The burn has to be running before the host ends; otherwise there would be nothing left
        // behind to watch.
        QTRY_VERIFY_WITH_TIMEOUT(sim.runs_of("-p") == 1, 10000);
        host.write("end\n");
        QVERIFY(host.waitForFinished(10000));
        QCOMPARE(host.exitCode(), 0);

        sim.release("go");
#ifdef __linux__
        // Ended either way: past its last step, or stopped on the way.
        QTRY_VERIFY_WITH_TIMEOUT(sim.has_file("completed") || sim.running_tools() == 0, 10000);
        QVERIFY(sim.has_file("completed"));
#else
        QTRY_VERIFY_WITH_TIMEOUT(sim.has_file("completed"), 10000);
#endif
    }
};

// The engine is tested without windows, so an application object without a user interface is
// enough, and the tests need no display.
QTEST_GUILESS_MAIN(TestChipBurn)
#include "tst_chip_burn.moc"

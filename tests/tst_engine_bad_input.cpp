// The engine against what its tool and its users may hand it: a burn that
// floods its output, collected runs that never end, an image path with every
// character that a file name may hold, and a device key and a port name with
// blanks. After each, the engine goes on with its next command.

#include "libs/chip_burn.h"
#include "log_recorder.h"
#include "platform/logger.h"
#include "simulator_fixture.h"

#include <QElapsedTimer>
#include <QTest>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const QByteArray kImageReport = "FWC Info 0:\n    magic : META\n    name : image.target.boot\n    partition : boot\n"
                                "    offset : 0x400\n    size : 0x800\n    CRC : 0x5a3\n    RAM : 0x0\n"
                                "    Attributes : required;burn\n";

// While it lives, standard error, where every DEBUG line goes, leads nowhere:
// a burn that prints 50 MB would otherwise put them all into the test's log.
class QuietStandardError
{
public:
    QuietStandardError()
    {
        std::fflush(stderr);
        saved = ::dup(2);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(null, 2);
        ::close(null);
    }
    ~QuietStandardError()
    {
        logging::drain();
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
    }
    QuietStandardError(const QuietStandardError &) = delete;
    QuietStandardError &operator=(const QuietStandardError &) = delete;

private:
    int saved = -1;
};

} // namespace

class TestEngineBadInput : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void burn_that_prints_50_mb_data();
    void burn_that_prints_50_mb();
    void listing_that_never_ends_frees_the_worker();
    void description_that_never_ends_frees_the_caller();
    void image_path_with_every_character_of_a_file_name();
    void device_key_and_port_name_with_blanks();
};

void TestEngineBadInput::cleanup()
{
    ChipBurn::set_collect_timeout_for_tests(60s);
}

void TestEngineBadInput::burn_that_prints_50_mb_data()
{
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<qint64>("repeat");

    QTest::newRow("51,200 lines of 1 KiB") << QByteArray(1023, 'x') + '\n' << qint64(51200);
    QTest::newRow("one line of 50 MiB") << QByteArray(1024, 'x') << qint64(51200);
}

void TestEngineBadInput::burn_that_prints_50_mb()
{
    QFETCH(QByteArray, piece);
    QFETCH(qint64, repeat);
    SimulatorFixture sim;
    QVERIFY2(sim.ready(), qPrintable(sim.error()));
    sim.use_as_prj_path();
    sim.on({"-l"}, SimReply());
    sim.on({"-p", "**"}, SimReply()
                             .out("Upgrade fwc: image.target.rootfs, size 52428800\n")
                             .out(piece, repeat)
                             .out("\nProgress: %63.00\n"));
    ChipBurn engine;
    {
        QuietStandardError quiet;
        engine.burn_img("2:1-2", std::nullopt, "demo.img");
        QTRY_VERIFY_WITH_TIMEOUT(!engine.get_burn_status().first, 120'000);
    }
    QCOMPARE(*engine.get_burn_status().second, (BurnStatus{"Finished - Success", "rootfs", 52428800, 63.0}));
}

// A listing whose tool never ends is cut off at the bound of collected runs;
// the burn queued behind it runs, and the next listing finds the board.
void TestEngineBadInput::listing_that_never_ends_frees_the_worker()
{
    ChipBurn::set_collect_timeout_for_tests(300ms);
    SimulatorFixture sim;
    QVERIFY2(sim.ready(), qPrintable(sim.error()));
    sim.use_as_prj_path();
    sim.on({"-l"}, {SimReply().out("Bus:Port 2:1-2\n").hang(), SimReply().out("Bus:Port 2:1-2\n  - Boot stage : 2\n")});
    sim.on({"-p", "**"}, SimReply().out("Progress: %100.00\n"));
    LogRecorder log;
    ChipBurn engine;
    engine.burn_img("2:1-2", std::nullopt, "demo.img");

    QTRY_VERIFY_WITH_TIMEOUT(!engine.get_burn_status().first, 20'000);
    QCOMPARE(engine.get_burn_status().second->status, QString("Finished - Success"));
    QTRY_VERIFY_WITH_TIMEOUT(engine.get_device_info().contains("2:1-2"), 20'000);
    QCOMPARE(log.matching(spdlog::level::err, "exec command did not end within 300 ms, killed: ").size(), 1);
    QCOMPARE(log.matching(spdlog::level::err, "exec cmd -l failed").size(), 1);
}

// An image description runs in the caller's thread, the window's: a tool that
// never ends must give that thread back, with no description.
void TestEngineBadInput::description_that_never_ends_frees_the_caller()
{
    ChipBurn::set_collect_timeout_for_tests(300ms);
    SimulatorFixture sim;
    QVERIFY2(sim.ready(), qPrintable(sim.error()));
    sim.use_as_prj_path();
    sim.on({"-l"}, SimReply());
    sim.on({"-i", "*"}, {SimReply().out(kImageReport).hang(), SimReply().out(kImageReport)});
    ChipBurn engine;

    QVERIFY(!engine.update_img_info("demo.img"));
    QVERIFY(engine.get_img_info().empty());
    // The next description is as it would have been.
    QVERIFY(engine.update_img_info("demo.img"));
}

// Every character that a file name may hold here (all but "/" and NUL: blanks,
// quotes, the shell's and the command interpreter's signs, control
// characters, a leading dash, Chinese and characters beyond the first plane)
// reaches the tool unchanged: the simulator finds the very file, and a burn
// passes the same path.
void TestEngineBadInput::image_path_with_every_character_of_a_file_name()
{
    SimulatorFixture sim;
    QVERIFY2(sim.ready(), qPrintable(sim.error()));
    sim.use_as_prj_path();
    sim.on({"-l"}, SimReply());
    sim.on_file({"-i", "*"}, 1, ".img", SimReply().out(kImageReport));
    sim.otherwise(SimReply().exit(1));
    QString name = QString::fromUtf8("-x !\"#$%&'()*+,;<=>?@[\\]^_`{|}~ 镜像 \U0001F600 ");
    for (char16_t control = 1; control < 0x20; ++control)
        name += QChar(control);
    name += QString::fromUtf8("\x7f\u00a0\u3000.img");
    const QString folder = sim.base_folder() + QString::fromUtf8("/-d 固件 $(x) %PATH% ^&|");
    QVERIFY(QDir().mkpath(folder));
    const QString image = folder + u'/' + name;
    QFile file(image);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    file.close();

    ChipBurn engine;
    QVERIFY(engine.update_img_info(image));
    engine.burn_img("2:1-2", std::nullopt, image, QString("boot,"));
    QTRY_VERIFY(!engine.get_burn_status().first);

    QCOMPARE(sim.commands(), (QList<QStringList>{{"-i", image}, {"-p", "-d", "2:1-2", "-s", "boot,", "image", image}}));
}

// A device key as the listing prints it, blanks inside included, goes back to
// the tool as one argument; so does a port name with blanks, for the
// serial-port query and for the burn.
void TestEngineBadInput::device_key_and_port_name_with_blanks()
{
    SimulatorFixture sim;
    QVERIFY2(sim.ready(), qPrintable(sim.error()));
    sim.use_as_prj_path();
    sim.on({"-l"}, SimReply().out("Bus:Port  2:1 -2 hub a \t\n  - Boot stage : 2\n"));
    sim.on({"-u", "*", "-l"}, SimReply().out("Device with port USB Serial 3\n- Boot stage : 2\n- Anti-rollback : 0\n"));
    sim.on({"-p", "**"}, SimReply().out("Progress: %100.00\n"));
    ChipBurn engine;
    QTRY_VERIFY(!engine.get_device_info().empty());
    const QString key = engine.get_device_info().begin()->first;
    QCOMPARE(key, QString("2:1 -2 hub a"));
    engine.burn_img(key);
    QTRY_VERIFY(!engine.get_burn_status().first);

    engine.set_burn_method(ChipBurn::METHOD_UART);
    engine.detect_uart_device_info("USB Serial 3");
    QTRY_COMPARE(engine.get_uart_detect_status(), ChipBurn::DETECT_SUCCESS);
    // The report's port name ends at the first blank: the window, which looks
    // the device up by the port it asked for, shows no details for it.
    QVERIFY(engine.get_device_info().contains("USB"));
    engine.burn_img("USB Serial 3", QString("115200"), "demo.img");
    QTRY_VERIFY(!engine.get_burn_status().first);

    QCOMPARE(sim.commands(), (QList<QStringList>{{"-p", "-d", "2:1 -2 hub a", "image", ""},
                                       {"-u", "USB Serial 3", "-l"},
                                       {"-p", "-u", "USB Serial 3", "-b", "115200", "image", "demo.img"}}));
    QCOMPARE(engine.get_burn_status().second->status, QString("Finished - Success"));
}

QTEST_MAIN(TestEngineBadInput)
#include "tst_engine_bad_input.moc"

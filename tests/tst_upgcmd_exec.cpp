// The collected tool run, on the board simulator: what reaches the tool, what
// comes back, and the runs that go wrong.

#include "libs/chip_burn.h"
#include "libs/path.h"
#include "libs/printed.h"
#include "libs/tool_process.h"
#include "log_recorder.h"
#include "simulator_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Restores the current directory when it goes.
class CurrentDirectory
{
public:
    // The old directory is read in the initializer list, before the body changes it; the other way
    // round the destructor would restore the new one.
    explicit CurrentDirectory(const QString &path) : previous(QDir::currentPath()) { QDir::setCurrent(path); }
    // Runs on early returns as well, so a failed QCOMPARE does not leave later tests in the wrong
    // folder.
    ~CurrentDirectory() { QDir::setCurrent(previous); }

private:
    QString previous;
};

} // namespace

// Each test gives the simulator rules for what the tool prints and how it ends, calls
// ChipBurn::upgcmd_exec, then compares the returned pair, the recorded argument lists and the log.
// init() builds a new simulator and makes it the project path; cleanup() resets the two time
// limits and waits for leftover tools before the simulator goes.
class TestUpgcmdExec : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void argumentsReachTheToolUnchanged_data();
    void argumentsReachTheToolUnchanged();
    void debugLineShowsTheArgumentList();
    void toolPathWithABlank();

    void resultAndOutput_data();
    void resultAndOutput();
    void toolEndedBySignal();
    void floodOnEitherStream_data();
    void floodOnEitherStream();
    void toolGetsNoInput();

    void toolThatCannotStart_data();
    void toolThatCannotStart();
    void runThatDoesNotEndIsKilled_data();
    void runThatDoesNotEndIsKilled();

    void outputOfAHelperThatOutlivesTheTool_data();
    void outputOfAHelperThatOutlivesTheTool();
    void helperThatNeverClosesTheOutput();

    void runsFromAPlainThreadBesideAnother();

private:
    // Owned for one test at a time: made in init() and destroyed at the end of cleanup().
    std::unique_ptr<SimulatorFixture> sim;
};

void TestUpgcmdExec::init()
{
    sim = std::make_unique<SimulatorFixture>();
    QVERIFY2(sim->ready(), qPrintable(sim->error()));
    sim->use_as_prj_path();
}

void TestUpgcmdExec::cleanup()
{
    // Some tests shorten these limits to as little as 300 ms. Setting them here, not in the tests,
    // covers tests that return early on a failure.
    ChipBurn::set_collect_timeout_for_tests(60s);
    ToolRun::set_output_after_exit_for_tests(3s);
    // A helper that a tool left behind waits for this before it ends.
    sim->release(QStringLiteral("end"));
#ifdef __linux__
    // Up to ten seconds for helpers to end after the release, so that none is still running when
    // the simulator is destroyed below.
    QTRY_COMPARE_WITH_TIMEOUT(sim->running_tools(), 0, 10000);
#endif
    sim.reset();
}

void TestUpgcmdExec::argumentsReachTheToolUnchanged_data()
{
    // as_text picks the overload: true passes the text column, false the sequence column. The
    // column not used stays empty.
    QTest::addColumn<bool>("as_text");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("sequence");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("text -l") << true << "-l" << QStringList() << QStringList{"-l"};
    QTest::newRow("text shcmd reset") << true << "shcmd reset" << QStringList() << QStringList{"shcmd", "reset"};
    // Any run of blanks, tabs and line ends separates arguments, and runs at either end give no
    // empty argument.
    QTest::newRow("text with white space around and between")
        << true << "  shcmd \t  reset\r\n " << QStringList() << QStringList{"shcmd", "reset"};
    QTest::newRow("serial-port query") << false << QString() << QStringList{"-u", "COM3", "-l"}
                                       << QStringList{"-u", "COM3", "-l"};
    // A raw string, so the backslash and quotes reach the tool as written. The whole path must
    // arrive as one argument, with nothing expanded or split by a command interpreter.
    const QString awkward = R"(C:\my images\a "b" & c %PATH% ^x | <y> 'z' !w.img)";
    QTest::newRow("image path with blanks, quotes, & % ^") << false << QString() << QStringList{"-i", awkward}
                                                           << QStringList{"-i", awkward};
    // On a Windows command line a backslash before a closing quote escapes that quote, so a path
    // with a blank that ends in one is the hard case for quoting.
    QTest::newRow("path ending in a backslash") << false << QString() << QStringList{"-i", R"(C:\a b\)"}
                                                << QStringList{"-i", R"(C:\a b\)"};
    // An empty argument has to keep its place; if it were dropped, the arguments after it would
    // move up by one.
    QTest::newRow("empty element") << false << QString() << QStringList{"-i", ""} << QStringList{"-i", ""};
    QTest::newRow("empty elements between others")
        << false << QString() << QStringList{"-p", "", "image", ""} << QStringList{"-p", "", "image", ""};
    // The text form would split this away to nothing; the list form must hand it over untouched.
    QTest::newRow("element of blanks") << false << QString() << QStringList{"-i", "  "} << QStringList{"-i", "  "};
    QTest::newRow("Chinese path") << false << QString() << QStringList{"-i", "/镜像/固件 1.img"}
                                  << QStringList{"-i", "/镜像/固件 1.img"};
    const QStringList burn{"-p", "-u", "COM3", "-b", "115200", "-s", "a,b,", "image", "/x y/z.img"};
    QTest::newRow("burn line") << false << QString() << burn << burn;
}

void TestUpgcmdExec::argumentsReachTheToolUnchanged()
{
    QFETCH(bool, as_text);
    QFETCH(QString, text);
    QFETCH(QStringList, sequence);
    QFETCH(QStringList, expected);
    // One reply for whatever arguments arrive, so a wrong list shows up in the comparison of
    // records below and not as a run without an answer.
    sim->otherwise(SimReply().out("done\n"));
    LogRecorder log;

    const auto [success, output] = as_text ? ChipBurn::upgcmd_exec(text) : ChipBurn::upgcmd_exec(sequence);

    QVERIFY(success);
    QCOMPARE(output, QStringLiteral("done\n"));
    // Equality with a list of one entry also proves that the tool ran exactly once.
    QCOMPARE(sim->records(), QList<QStringList>{expected});
    const auto lines = log.matching(spdlog::level::debug, "exec command: ");
    QCOMPARE(lines.size(), 1);
    // Built from expected, not sequence, because the text rows leave sequence empty and log the
    // split arguments.
    QCOMPARE(lines[0].message, "exec command: " + printed(QStringList{prj_path().upgcmd()} + expected));
}

void TestUpgcmdExec::debugLineShowsTheArgumentList()
{
    // Started from the base folder, the tool path is the plain relative one.
    CurrentDirectory here(sim->base_folder());
    sim->otherwise(SimReply());
    LogRecorder log;

    // The returned pair is ignored here; the log line and the recorded arguments are what count.
    ChipBurn::upgcmd_exec(QStringLiteral("shcmd reset"));

    const auto lines = log.matching(spdlog::level::debug, "exec command: ");
    QCOMPARE(lines.size(), 1);
    // The tool path as the platform writes it, each backslash doubled in the
    // printed form.
    const QString expected = native_path_rules == PathRules::windows
                                 ? R"(exec command: ['tools\\windows\\upgcmd.exe', 'shcmd', 'reset'])"
                                 : R"(exec command: ['tools/windows/upgcmd.exe', 'shcmd', 'reset'])";
    QCOMPARE(lines[0].message, expected);
    // The record must name the module and function of the runner, not of some helper beneath it.
    QCOMPARE(lines[0].module, QStringLiteral("libs.chip_burn"));
    QCOMPARE(lines[0].function, QStringLiteral("upgcmd_exec"));
    // The outer parentheses keep the macro from taking the commas inside the braces as argument
    // separators.
    QCOMPARE(sim->records(), (QList<QStringList>{{"shcmd", "reset"}}));
}

void TestUpgcmdExec::toolPathWithABlank()
{
    // A second simulator takes over as project path from the one that init() made, this time in a
    // folder whose name holds blanks.
    SimulatorFixture blank(QStringLiteral("tovrimex with blank"));
    QVERIFY2(blank.ready(), qPrintable(blank.error()));
    blank.use_as_prj_path();
    // Guards the test itself: without a blank in the path the runs below would prove nothing.
    QVERIFY(prj_path().upgcmd().contains(QLatin1Char(' ')));
    blank.on({"-l"}, SimReply().out("listing\n"));
    // The star leaves the second argument open; here it is answered for "a b.img".
    blank.on({"-i", "*"}, SimReply().out("image\n"));

    QCOMPARE(ChipBurn::upgcmd_exec(QStringLiteral("-l")), std::make_pair(true, QStringLiteral("listing\n")));
    QCOMPARE(ChipBurn::upgcmd_exec(QStringList{"-i", "a b.img"}), std::make_pair(true, QStringLiteral("image\n")));
    // The blank in the tool path must not shift the arguments, and the blank in "a b.img" must not
    // split it.
    QCOMPARE(blank.records(), (QList<QStringList>{{"-l"}, {"-i", "a b.img"}}));
}

void TestUpgcmdExec::resultAndOutput_data()
{
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("expected");

    const QByteArray listing = "Bus:Port 2:1-2\n  - Boot stage : 2\n";
    QTest::newRow("exit 0, nothing printed") << QByteArray() << QByteArray() << 0 << true << QString();
    QTest::newRow("exit 0 with a report") << listing << QByteArray() << 0 << true << QString::fromLatin1(listing);
    // A failing status turns success to false but leaves the output in place, so callers can still
    // read the report.
    QTest::newRow("exit 1 with a report") << listing << QByteArray() << 1 << false << QString::fromLatin1(listing);
    QTest::newRow("exit 255, nothing printed") << QByteArray() << QByteArray() << 255 << false << QString();
    QTest::newRow("CRLF line ends") << QByteArray("a\r\nb\r\n") << QByteArray() << 0 << true << "a\nb\n";
    // A carriage return on its own counts as a line end, so progress text that overwrites one line
    // comes back as separate lines.
    QTest::newRow("lone CR") << QByteArray("Progress: %1.00\rProgress: %2.00\r") << QByteArray() << 0 << true
                             << "Progress: %1.00\nProgress: %2.00\n";
    // The first CR stands alone and the second pairs with the LF: two line ends, not three and not
    // one.
    QTest::newRow("CR then CRLF") << QByteArray("a\r\r\nb") << QByteArray() << 0 << true << "a\n\nb";
    // LF followed by CR is no pair, so it gives two line ends.
    QTest::newRow("LF then CR") << QByteArray("a\n\rb") << QByteArray() << 0 << true << "a\n\nb";
    QTest::newRow("standard error dropped") << QByteArray("report\n") << QByteArray("warning: noise\n") << 0
                                            << true << "report\n";
    QTest::newRow("only standard error") << QByteArray() << QByteArray("failed\n") << 1 << false << QString();
    QTest::newRow("Chinese") << QByteArray("设备 COM3\n") << QByteArray() << 0 << true << "设备 COM3\n";
    // The length is given because without it the byte array would stop at the NUL and hold only
    // "a".
    QTest::newRow("NUL kept") << QByteArray("a\0b\n", 4) << QByteArray() << 0 << true
                              << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b\n"));
    // The byte 0xff never occurs in UTF-8. It becomes one replacement character, and the text
    // around it survives.
    QTest::newRow("invalid bytes replaced") << QByteArray("ok \xff end\n") << QByteArray() << 0 << true
                                            << QString(QStringLiteral("ok ") + QChar::ReplacementCharacter
                                                       + QStringLiteral(" end\n"));
}

void TestUpgcmdExec::resultAndOutput()
{
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(int, status);
    QFETCH(bool, success);
    QFETCH(QString, expected);
    // Standard error on both sides of the report, so that it cannot slip in
    // before or after it.
    sim->on({"-l"}, SimReply().err(err).out(out).err(err).exit(status));

    const auto result = ChipBurn::upgcmd_exec(QStringLiteral("-l"));

    QCOMPARE(result.first, success);
    QCOMPARE(result.second, expected);
}

void TestUpgcmdExec::toolEndedBySignal()
{
    // Ended by a signal from its own side, the tool counts as failed but its output is kept; a run
    // that the time limit kills returns an empty string instead.
    sim->on({"-l"}, SimReply().out("partial\n").signal("KILL"));

    QCOMPARE(ChipBurn::upgcmd_exec(QStringLiteral("-l")), std::make_pair(false, QStringLiteral("partial\n")));
}

void TestUpgcmdExec::floodOnEitherStream_data()
{
    QTest::addColumn<qint64>("err_lines");
    QTest::addColumn<qint64>("out_lines");

    // 1 KiB lines: 51,200 of them make 50 MiB, far beyond what a pipe holds.
    QTest::newRow("50 MiB on standard error, then the report") << qint64(51200) << qint64(0);
    QTest::newRow("50 MiB on standard output") << qint64(0) << qint64(51200);
    // 25,600 lines of 1,024 bytes on each stream. A runner that reads one stream to its end before
    // the other would block here: the tool stalls on the full pipe that nobody empties.
    QTest::newRow("25 MiB on each") << qint64(25600) << qint64(25600);
}

void TestUpgcmdExec::floodOnEitherStream()
{
    QFETCH(qint64, err_lines);
    QFETCH(qint64, out_lines);
    // 1,023 characters and the line feed make exactly 1,024 bytes, which the size check below
    // relies on.
    const QByteArray line = QByteArray(1023, 'x') + '\n';
    SimReply reply;
    // A stream with a count of zero gets no step at all.
    if (err_lines)
        reply.err(line, err_lines);
    if (out_lines)
        reply.out(line, out_lines);
    // The closing line comes after the flood, so it arrives only if the runner kept reading to the
    // end.
    sim->on({"-i", "*"}, reply.out("end\n"));

    const auto [success, output] = ChipBurn::upgcmd_exec(QStringList{"-i", "big.img"});

    QVERIFY(success);
    // The 4 is the length of "end\n". For 51,200 lines that makes 52,428,804 characters; with the
    // flood on standard error only, 4.
    QCOMPARE(output.size(), out_lines * 1024 + 4);
    // With a flood on standard output, the last long line must stand whole before "end"; without
    // one there is no such line to look for.
    QVERIFY(output.endsWith(QStringLiteral("x\nend\n")) || out_lines == 0);
    QVERIFY(output.endsWith(QStringLiteral("end\n")));
}

void TestUpgcmdExec::toolGetsNoInput()
{
    // Were the tool's input left open, it would wait here for good.
    ChipBurn::set_collect_timeout_for_tests(20s);
    // The tool reports how many bytes it read before its input ended. Zero means that the input
    // ended at once with nothing in it.
    sim->on({"-l"}, SimReply().count_stdin());

    QCOMPARE(ChipBurn::upgcmd_exec(QStringLiteral("-l")), std::make_pair(true, QStringLiteral("stdin: 0 bytes\n")));
}

void TestUpgcmdExec::toolThatCannotStart_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("no file") << "missing";
    QTest::newRow("text file marked executable") << "script";
    QTest::newRow("file not marked executable") << "plain";
    QTest::newRow("folder") << "folder";
}

void TestUpgcmdExec::toolThatCannotStart()
{
    QFETCH(QString, kind);
    const QString tool = sim->tool_file();
    // The simulator's tool goes first; each kind except "missing" then puts something else at the
    // same path.
    QVERIFY(QFile::remove(tool));
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(tool));
    } else if (kind != QLatin1String("missing")) {
        // Text that any command interpreter would run; started directly it
        // is no program at all.
        QFile file(tool);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // If an interpreter did run this text, it would leave started.txt in the current
        // directory, which the last check looks for.
        file.write("echo started > started.txt\n");
        // Closed before the run: on Linux a file still open for writing cannot be executed, and
        // the start would fail for that reason instead of the one under test.
        file.close();
        // The executable text gets past the permission check and fails because it is no program;
        // the plain file fails on the permission.
        if (kind == QLatin1String("script"))
            QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
        else
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }
    LogRecorder log;

    // Starts as the opposite of the expected result, so the comparison passes only if the runner
    // really returned false and an empty string.
    std::pair<bool, QString> result{true, QStringLiteral("unset")};
    try {
        result = ChipBurn::upgcmd_exec(QStringList{"-u", "COM3", "-l"});
    } catch (...) {
        QFAIL("the runner threw");
    }

    QCOMPARE(result, std::make_pair(false, QString()));
    // The command is logged even when the tool never starts.
    QCOMPARE(log.matching(spdlog::level::debug, "exec command: ").size(), 1);
    QVERIFY(!QFile::exists(QStringLiteral("started.txt")));
}

void TestUpgcmdExec::runThatDoesNotEndIsKilled_data()
{
    QTest::addColumn<bool>("keeps_printing");

    QTest::newRow("hangs after its report") << false;
    // Steady output must not extend the limit; a runner that started its clock anew at each line
    // would go on here.
    QTest::newRow("keeps printing") << true;
}

void TestUpgcmdExec::runThatDoesNotEndIsKilled()
{
    QFETCH(bool, keeps_printing);
    ChipBurn::set_collect_timeout_for_tests(300ms);
    SimReply reply;
    if (keeps_printing) {
        // 3,000 lines at 20 ms apart take about a minute, far beyond the 300 ms limit, so only the
        // kill can end the run in time.
        reply.pause_between_steps(20);
        for (int i = 0; i < 3000; ++i)
            reply.out("Bus:Port 1:4\n");
    } else {
        reply.out("Bus:Port 1:4\n").hang();
    }
    sim->on({"-l"}, reply);
    LogRecorder log;
    QElapsedTimer clock;
    clock.start();

    const auto result = ChipBurn::upgcmd_exec(QStringLiteral("-l"));

    // The lower bound shows that the run was given its full time before it was killed.
    QVERIFY(clock.elapsed() >= 300);
    // What the tool printed before the kill is thrown away, so a cut-off report cannot be taken
    // for a whole one.
    QCOMPARE(result, std::make_pair(false, QString()));
    const auto errors = log.matching(spdlog::level::err, QString());
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors[0].message, "exec command did not end within 300 ms, killed: "
                                    + printed(QStringList{prj_path().upgcmd(), "-l"}));
    QCOMPARE(errors[0].function, QStringLiteral("upgcmd_exec"));
#ifdef __linux__
    // Checked without waiting: the killed tool must already be gone when the runner returns.
    QCOMPARE(sim->running_tools(), 0);
#endif
    // The runner is fine for the next run.
    sim->clear_rules();
    // The old rule answers the same argument, so it is cleared before this one is set.
    sim->on({"-l"}, SimReply().out("again\n"));
    QCOMPARE(ChipBurn::upgcmd_exec(QStringLiteral("-l")), std::make_pair(true, QStringLiteral("again\n")));
}

void TestUpgcmdExec::outputOfAHelperThatOutlivesTheTool_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("success");

    QTest::newRow("tool exits with 0") << 0 << true;
    QTest::newRow("tool exits with 1") << 1 << false;
}

// A helper that the tool started goes on writing after the tool itself has
// ended: its lines are part of the report, and the tool's own status counts.
void TestUpgcmdExec::outputOfAHelperThatOutlivesTheTool()
{
#ifndef __linux__
    QSKIP("the simulator starts a child of its own on Linux only");
#endif
    QFETCH(int, status);
    QFETCH(bool, success);
    // The pauses of 100 ms make the helper write after the tool's end. Its CRLF is converted and
    // its standard error dropped as for the tool itself, and its status 7 must not replace the
    // tool's.
    const SimReply helper = SimReply()
                                .sleep(100)
                                .out("  - Boot stage : 2\r\n")
                                .err("noise\n")
                                .sleep(100)
                                .out("  - Secure boot : 0\n")
                                .exit(7);
    sim->on({"-l"}, SimReply().out("Bus:Port 2:1-2\n").child(helper).exit(status));

    const auto result = ChipBurn::upgcmd_exec(QStringLiteral("-l"));

    QCOMPARE(result, std::make_pair(success, QStringLiteral("Bus:Port 2:1-2\n  - Boot stage : 2\n  - Secure boot : 0\n")));
}

// A helper that keeps the output open for good: reading ends a bounded time
// after the tool's own end, with what came until then.
void TestUpgcmdExec::helperThatNeverClosesTheOutput()
{
#ifndef __linux__
    QSKIP("the simulator starts a child of its own on Linux only");
#endif
    ToolRun::set_output_after_exit_for_tests(300ms);
    // Nothing in this test releases "end"; cleanup() does, so the helper holds the output open
    // through all the checks.
    sim->on({"-l"}, SimReply().out("Bus:Port 2:1-2\n").child(SimReply().out("  - Boot stage : 2\n").wait_for("end")));
    LogRecorder log;
    QElapsedTimer clock;
    clock.start();

    const auto result = ChipBurn::upgcmd_exec(QStringLiteral("-l"));

    // The helper's open output makes the runner wait the whole 300 ms after the tool's own exit.
    QVERIFY(clock.elapsed() >= 300);
    // Still a success, because the tool exited with 0; the helper's line came before the limit and
    // is kept.
    QCOMPARE(result, std::make_pair(true, QStringLiteral("Bus:Port 2:1-2\n  - Boot stage : 2\n")));
    // Giving up on the output is no error, unlike a run that hits the collect limit, which logs
    // one.
    QCOMPARE(log.matching(spdlog::level::err, QString()).size(), 0);
    QCOMPARE(sim->running_tools(), 1); // the helper, still waiting
}

void TestUpgcmdExec::runsFromAPlainThreadBesideAnother()
{
    sim->on({"-u", "COM3", "-l"}, SimReply().wait_for("go").out("Device with port COM3\n"));
    sim->on({"-i", "*"}, SimReply().out("image report\n"));
    // Written by the worker and read here only after join(), so it needs no lock.
    std::pair<bool, QString> from_thread;
    std::thread worker([&] { from_thread = ChipBurn::upgcmd_exec(QStringList{"-u", "COM3", "-l"}); });
    // The worker's tool is running, and stays so until released: a run in
    // this thread meanwhile proves that the two do not wait for each other.
    QTRY_COMPARE_WITH_TIMEOUT(sim->records().size(), 1, 10000);

    // If runs were serialized this call would wait for the worker's tool, which waits for "go",
    // and that is released only on the next line.
    const auto here = ChipBurn::upgcmd_exec(QStringList{"-i", "a.img"});
    sim->release(QStringLiteral("go"));
    worker.join();

    QCOMPARE(here, std::make_pair(true, QStringLiteral("image report\n")));
    QCOMPARE(from_thread, std::make_pair(true, QStringLiteral("Device with port COM3\n")));
    // The records are in order of start: the worker's tool first, though it finished last.
    QCOMPARE(sim->records(), (QList<QStringList>{{"-u", "COM3", "-l"}, {"-i", "a.img"}}));
}

QTEST_MAIN(TestUpgcmdExec)
#include "tst_upgcmd_exec.moc"

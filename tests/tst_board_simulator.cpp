// The board simulator itself, for what the later tests lean on: choosing the
// reply, replies in turn, streamed output over time, output that outlives the
// tool, the descriptors it holds, and a record that stays whole when runs
// overlap.

#include "libs/tool_process.h"
#include "simulator_fixture.h"

#include <QProcess>
#include <QtTest>

#include <memory>
#include <vector>

// Scripts the simulated tool with rules and replies, runs it as a real process and compares what
// comes back: output, exit status, marker files and recorded argument lists. QtTest calls init()
// before each test function and data row, so a test starts with a new fixture and has to set its
// rules before it starts the tool. Tests that need only the finished result use QProcess, mostly
// through run(); those that act while output is arriving use ToolRun and its callback.
class TestBoardSimulator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ruleChoice_data();
    void ruleChoice();
    void repliesInTurnLastRepeats();
    void fileRuleAsksForAnExistingFile_data();
    void fileRuleAsksForAnExistingFile();
    void mergedOutputFollowsTheTool();
    void childWritesOnceTheToolHasEnded();
    void descriptorsReportWhatTheToolHolds();
    void overlappingRunsKeepTheRecordWhole();

private:
    // The defaults describe a failed run: a tool that did not finish gives -1 and CrashExit, so it
    // cannot pass for an expected status such as 0 or 4.
    struct Run
    {
        int status = -1;
        QProcess::ExitStatus how = QProcess::CrashExit;
        QByteArray out;
        QByteArray err;
    };
    Run run(const QStringList &args);

    // Set only between init() and cleanup(). The tests use it unchecked, because QtTest does not
    // run the test function when init() fails.
    std::unique_ptr<SimulatorFixture> sim;
};

void TestBoardSimulator::init()
{
    sim = std::make_unique<SimulatorFixture>();
    QVERIFY2(sim->ready(), qPrintable(sim->error()));
}

void TestBoardSimulator::cleanup()
{
    sim.reset();
}

TestBoardSimulator::Run TestBoardSimulator::run(const QStringList &args)
{
    QProcess process;
    process.start(sim->tool_file(), args);
    Run result;
    // False on a timeout and also when the tool could not be started; the destructor of QProcess
    // then kills a tool that is still running.
    if (!process.waitForFinished(30000))
        return result;
    result.status = process.exitCode();
    result.how = process.exitStatus();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

void TestBoardSimulator::ruleChoice_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<int>("status");

    QTest::newRow("exact") << QStringList{"-l"} << QByteArray("listing") << 0;
    QTest::newRow("one wildcard") << QStringList{"-u", "COM7", "-l"} << QByteArray("uart") << 0;
    // The ** takes two arguments here, -d and 2:1-2, and six in the next row; the * after image
    // takes just the file name.
    QTest::newRow("run wildcard, USB burn") << QStringList{"-p", "-d", "2:1-2", "image", "a.img"}
                                            << QByteArray("burn") << 0;
    QTest::newRow("run wildcard, UART burn with skip")
        << QStringList{"-p", "-u", "COM3", "-b", "115200", "-s", "a,", "image", "a.img"} << QByteArray("burn") << 0;
    QTest::newRow("earlier rule wins") << QStringList{"-i", "special.img"} << QByteArray("special") << 0;
    QTest::newRow("later rule") << QStringList{"-i", "other.img"} << QByteArray("image") << 1;
    QTest::newRow("no rule: otherwise") << QStringList{"shcmd", "reset"} << QByteArray("otherwise") << 4;
    // The * has to take exactly one argument. Nothing is left for it between -u and -l, so the
    // three-part rule does not match.
    QTest::newRow("one wildcard is one argument") << QStringList{"-u", "-l"} << QByteArray("otherwise") << 4;
}

void TestBoardSimulator::ruleChoice()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    QFETCH(int, status);
    sim->on({"-l"}, SimReply().out("listing"));
    sim->on({"-u", "*", "-l"}, SimReply().out("uart"));
    sim->on({"-p", "**", "image", "*"}, SimReply().out("burn"));
    // Has to be set before the rule below, whose * matches special.img too; the other way round
    // that row would get image and status 1.
    sim->on({"-i", "special.img"}, SimReply().out("special"));
    sim->on({"-i", "*"}, SimReply().out("image").exit(1));
    sim->otherwise(SimReply().out("otherwise").exit(4));

    const Run result = run(args);

    QCOMPARE(result.how, QProcess::NormalExit);
    QCOMPARE(result.out, out);
    QCOMPARE(result.status, status);
    QCOMPARE(sim->records(), QList<QStringList>{args});
}

void TestBoardSimulator::repliesInTurnLastRepeats()
{
    sim->on({"-l"}, {SimReply().out("none"), SimReply().out("one"), SimReply().out("two").exit(1)});

    QCOMPARE(run({"-l"}).out, QByteArray("none"));
    QCOMPARE(run({"-x"}).status, 2); // no rule and no otherwise: counted nowhere
    QCOMPARE(run({"-l"}).out, QByteArray("one"));
    const Run third = run({"-l"});
    QCOMPARE(third.out, QByteArray("two"));
    QCOMPARE(third.status, 1);
    QCOMPARE(run({"-l"}).out, QByteArray("two"));
    QVERIFY(run({"-x"}).err.contains("no rule"));

    // The turns go with the record: once it is cleared, the rule starts again at its first reply,
    // here none instead of two.
    sim->clear_records();
    QCOMPARE(run({"-l"}).out, QByteArray("none"));
}

void TestBoardSimulator::fileRuleAsksForAnExistingFile_data()
{
    QTest::addColumn<QString>("path"); // relative to the base folder
    QTest::addColumn<bool>("make_it");
    QTest::addColumn<QByteArray>("out");

    QTest::newRow("existing image") << "demo.img" << true << QByteArray("described");
    QTest::newRow("missing image") << "gone.img" << false << QByteArray("no file");
    QTest::newRow("existing, other ending") << "notes.txt" << true << QByteArray("no file");
    QTest::newRow("ending only in part") << "demo.img.bak" << true << QByteArray("no file");
    // The slash makes the test create a folder and is cut off before the call, so the argument
    // does end in .img and only its being a folder rules it out.
    QTest::newRow("a folder named like an image") << "folder.img/" << true << QByteArray("no file");
    QTest::newRow("blanks and signs") << "my \"new\" & 50% image.img" << true << QByteArray("described");
}

void TestBoardSimulator::fileRuleAsksForAnExistingFile()
{
    QFETCH(QString, path);
    QFETCH(bool, make_it);
    QFETCH(QByteArray, out);
    const QString full = QDir(sim->base_folder()).filePath(path);
    if (make_it && path.endsWith(u'/'))
        QVERIFY(QDir().mkpath(full));
    else if (make_it)
        QVERIFY(QFile(full).open(QIODevice::WriteOnly));
    // The 1 is the position of the path, counted from 0 where -i stands. Without an existing .img
    // file there, the rule is passed over and otherwise answers.
    sim->on_file({"-i", "*"}, 1, ".img", SimReply().out("described"));
    sim->otherwise(SimReply().out("no file").exit(1));

    QProcess process;
    process.setWorkingDirectory(sim->base_folder()); // the rule looks from the tool's current folder
    process.start(sim->tool_file(), {"-i", path.endsWith(u'/') ? path.chopped(1) : path});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.readAllStandardOutput(), out);
    QCOMPARE(sim->records().size(), 1);
}

void TestBoardSimulator::mergedOutputFollowsTheTool()
{
    // What a burn sees: both streams in one pipe, in the order written, while
    // the tool is still at work.
    sim->on({"-p", "**"}, SimReply()
                              .out("Progress: %10.00\n")
                              .err("Upgrade fwc: demo.target.system, size 1048576\n")
                              .wait_for("go")
                              .out("Progress: %99.50\r\n")
                              .signal("TERM"));
    ToolRun run;
    QVERIFY(run.start({sim->tool_file(), "-p", "-d", "2:1-2", "image", "a b.img"}, ToolOutput::Merged));

    QByteArray seen;
    QByteArray before_go;
    // Pieces may be cut anywhere, so they are joined and judged by their line ends. The third line
    // cannot come before the release, so a count of 2 means exactly the first two lines.
    const ToolRun::End end = run.read_to_end([&](const QByteArray &piece) {
        seen += piece;
        // The tool waits until released: these lines came while it ran.
        if (before_go.isEmpty() && seen.count('\n') == 2) {
            before_go = seen;
            sim->release(QStringLiteral("go"));
        }
    });

    // Finished tells that the output was read to its end, not that the tool did well: it ended on
    // TERM, which succeeded() reports below.
    QCOMPARE(end, ToolRun::End::Finished);
    QCOMPARE(before_go, QByteArray("Progress: %10.00\nUpgrade fwc: demo.target.system, size 1048576\n"));
    QCOMPARE(seen, QByteArray("Progress: %10.00\nUpgrade fwc: demo.target.system, size 1048576\n"
                              "Progress: %99.50\r\n"));
    QVERIFY(!run.succeeded());
    QCOMPARE(sim->records(), (QList<QStringList>{{"-p", "-d", "2:1-2", "image", "a b.img"}}));
}

void TestBoardSimulator::childWritesOnceTheToolHasEnded()
{
#ifndef __linux__
    QSKIP("the simulator starts a child of its own on Linux only");
#endif
    sim->on({"-l"}, SimReply()
                        .out("tool\n")
                        .child(SimReply().out("helper 1\n").out("helper 2\n").touch("helper-done").exit(5))
                        .touch("tool-done")
                        .exit(3));
    ToolRun run;
    QVERIFY(run.start({sim->tool_file(), "-l"}, ToolOutput::Separate));

    QByteArray seen;
    // Turns false for good if a helper piece arrives before tool-done exists. Without any helper
    // output it would stay true, so the comparison of seen is needed as well.
    bool tool_done_first = true;
    const ToolRun::End end = run.read_to_end([&](const QByteArray &piece) {
        if (piece.contains("helper"))
            tool_done_first = tool_done_first && sim->has_file("tool-done");
        seen += piece;
    });

    QCOMPARE(end, ToolRun::End::Finished);
    // Reading has to go on after the tool's own exit, or the two helper lines would be lost.
    QCOMPARE(seen, QByteArray("tool\nhelper 1\nhelper 2\n"));
    QVERIFY(tool_done_first);
    QVERIFY(sim->has_file("helper-done"));
    QCOMPARE(sim->records(), QList<QStringList>{{"-l"}});
}

void TestBoardSimulator::descriptorsReportWhatTheToolHolds()
{
#ifndef __linux__
    QSKIP("the descriptors are listed from /proc");
#endif
    sim->on({"-l"}, SimReply().report_descriptors("fds.json"));
    QProcess process;
    // Gives descriptor 0 a target known beforehand; by default QProcess would connect a pipe there
    // too.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(sim->tool_file(), {"-l"});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);

    const QMap<int, QString> held = sim->descriptors("fds.json");
    QCOMPARE(held.value(0), QString("/dev/null"));
    QVERIFY2(held.value(1).startsWith("pipe:["), qPrintable(held.value(1)));
    QVERIFY2(held.value(2).startsWith("pipe:["), qPrintable(held.value(2)));
    // Making the list uses /proc and the report file. Neither may be reported as held by the tool,
    // or a check for stray descriptors would find the simulator's own.
    for (const QString &target : held)
        QVERIFY2(!target.contains("/proc/") && !target.contains("fds.json"), qPrintable(target));
}

void TestBoardSimulator::overlappingRunsKeepTheRecordWhole()
{
    // Keep this at 10 or less: outputs and records are sorted as text, where 10 comes before 2,
    // but the expected lists are built in number order.
    constexpr int kRuns = 8;
    QList<SimReply> replies;
    for (int i = 0; i < kRuns; ++i)
        replies.append(SimReply().out(QByteArray::number(i)));
    sim->on({"-l", "*"}, replies);

    std::vector<std::unique_ptr<QProcess>> processes;
    // All are started before the first is waited for; waiting inside this loop would run them one
    // after another.
    for (int i = 0; i < kRuns; ++i) {
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->start(sim->tool_file(), {"-l", QString::number(i)});
    }
    QList<QByteArray> outputs;
    for (auto &process : processes) {
        QVERIFY(process->waitForFinished(30000));
        outputs.append(process->readAllStandardOutput());
    }

    // Each run took its own turn, and each left exactly its own line.
    std::sort(outputs.begin(), outputs.end());
    // Which process got which turn is open, hence the sorting. Two runs sharing a turn would give
    // 0, 0, 2 and so on, and fail.
    QList<QByteArray> turns;
    for (int i = 0; i < kRuns; ++i)
        turns.append(QByteArray::number(i));
    QCOMPARE(outputs, turns);
    QList<QStringList> records = sim->records();
    std::sort(records.begin(), records.end());
    QList<QStringList> expected;
    for (int i = 0; i < kRuns; ++i)
        expected.append({"-l", QString::number(i)});
    QCOMPARE(records, expected);
}

QTEST_MAIN(TestBoardSimulator)
#include "tst_board_simulator.moc"

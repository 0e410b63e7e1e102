// What the engine holds of the system after many runs of the tool: every
// burn, reset, listing and image description must give back its pipes, its
// child process and any thread it used. The same counts over 1,000 burns are
// figures of bench/burn_series_bench.

#include "libs/chip_burn.h"
#include "process_counts.h"
#include "simulator_fixture.h"

#include <QTest>

class TestEngineResources : public QObject
{
    Q_OBJECT

private slots:
    void counts_come_back_after_many_burns();
};

namespace {

// The counts while no tool runs. The worker lists the devices twice a second,
// so a reading may catch a listing under way; only a reading without a child
// process is taken, which leaves at most the pipes of a listing about to start.
ProcessCounts quiet_counts()
{
    ProcessCounts counts = process_counts::now();
    QDeadlineTimer deadline(10'000);
    while (counts.children != 0 && !deadline.hasExpired()) {
        QTest::qWait(5);
        counts = process_counts::now();
    }
    return counts;
}

} // namespace

void TestEngineResources::counts_come_back_after_many_burns()
{
#ifndef __linux__
    QSKIP("the counts are read from /proc");
#endif
    SimulatorFixture sim;
    QVERIFY2(sim.ready(), qPrintable(sim.error()));
    sim.use_as_prj_path();
    sim.on({"-l"}, SimReply().out("Bus:Port 2:1-2\n  - Boot stage : 2\n"));
    sim.on({"-i", "*"}, SimReply().out("FWC Info 0:\n magic : META\n name : a.target.boot\n partition : boot\n"
                                       " offset : 0\n size : 800\n CRC : 0\n RAM : 0\n Attributes : burn\n"));
    sim.on({"-p", "**"}, SimReply().out("Upgrade fwc: a.target.boot, size 2048\nProgress: %50.00\n"
                                        "Progress: %100.00\n"));
    sim.on({"shcmd", "reset"}, SimReply());

    ChipBurn engine;
    const auto burn_once = [&engine] {
        engine.burn_img("2:1-2", std::nullopt, "a.img", std::nullopt, true);
        QTRY_VERIFY_WITH_TIMEOUT(!engine.get_burn_status().first, 10'000);
        QCOMPARE(engine.get_burn_status().second->status, QString("Finished - Success"));
        QVERIFY(engine.update_img_info("a.img"));
    };
    // The first runs set up what stays for the whole process (the logger's
    // and the process machinery's own state).
    burn_once();
    if (QTest::currentTestFailed())
        return;
    const ProcessCounts before = quiet_counts();
    QCOMPARE(before.children, 0);

    for (int burn = 0; burn < 50; ++burn) {
        burn_once();
        if (QTest::currentTestFailed())
            return;
    }
    // The last reset may still be running.
    ProcessCounts after = process_counts::now();
    for (QDeadlineTimer deadline(10'000); !after.within(before) && !deadline.hasExpired();
         after = process_counts::now())
        QTest::qWait(10);
    QVERIFY2(after.within(before), qPrintable(QStringLiteral("before: %1; after: %2").arg(before.text(), after.text())));
}

QTEST_MAIN(TestEngineResources)
#include "tst_engine_resources.moc"

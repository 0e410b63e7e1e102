// 1,000 burns in a row on the board simulator, each with a few progress and
// component lines: the file handles, threads and child processes of the
// process before and after (each should come back to where it was), and the
// time per burn beside a plain start and wait of the same tool (the floor).
// tests/tst_engine_resources checks the counts over 50 burns.
//
//   build/bench/burn_series_bench [burns]        (standard error goes to /dev/null)

#include "libs/chip_burn.h"
#include "tests/process_counts.h"
#include "tests/simulator_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <cstdio>

namespace {

void wait_for_the_burn(const ChipBurn &engine)
{
    while (engine.get_burn_status().first)
        QThread::usleep(200);
}

// The counts while no tool runs (the worker lists the devices twice a second).
ProcessCounts quiet_counts()
{
    ProcessCounts counts = process_counts::now();
    const QDeadlineTimer deadline(10'000);
    while (counts.children != 0 && !deadline.hasExpired()) {
        QThread::msleep(2);
        counts = process_counts::now();
    }
    return counts;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int burns = argc > 1 ? QByteArray(argv[1]).toInt() : 1'000;
    std::freopen("/dev/null", "w", stderr);

    SimulatorFixture sim;
    if (!sim.ready()) {
        std::printf("cannot set up the simulator: %s\n", qPrintable(sim.error()));
        return 1;
    }
    sim.use_as_prj_path();
    sim.on({"-l"}, SimReply().out("Bus:Port 2:1-2\n  - Boot stage : 2\n"));
    sim.on({"-p", "**"}, SimReply().out("Upgrade fwc: demo.target.boot, size 2048\nProgress: %50.00\n"
                                        "Upgrade fwc: demo.target.system, size 1048576\nProgress: %100.00\n"));

    // The floor: the same tool started and waited for, as many times.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < burns; ++i) {
        QProcess plain;
        plain.setProcessChannelMode(QProcess::MergedChannels);
        plain.start(sim.tool_file(), {"-p", "-d", "2:1-2", "image", "demo.img"});
        plain.waitForFinished(-1);
        plain.readAll();
    }
    const double floor_ms = double(clock.nsecsElapsed()) / 1e6 / burns;

    ChipBurn engine;
    engine.burn_img("2:1-2", std::nullopt, "demo.img");
    wait_for_the_burn(engine);
    const ProcessCounts before = quiet_counts();
    const long rss_before = process_counts::resident_kb();

    int failed = 0;
    clock.restart();
    for (int i = 0; i < burns; ++i) {
        engine.burn_img("2:1-2", std::nullopt, "demo.img");
        wait_for_the_burn(engine);
        if (engine.get_burn_status().second->status != QLatin1String("Finished - Success"))
            ++failed;
    }
    const double burn_ms = double(clock.nsecsElapsed()) / 1e6 / burns;
    const ProcessCounts after = quiet_counts();
    const long rss_after = process_counts::resident_kb();

    std::printf("burns: %d, failed: %d\n", burns, failed);
    std::printf("before: %s\n", qPrintable(before.text()));
    std::printf("after:  %s\n", qPrintable(after.text()));
    std::printf("resident memory: %ld kB before, %ld kB after; %.2fx\n", rss_before, rss_after,
                rss_before > 0 ? double(rss_after) / double(rss_before) : 0.0);
    std::printf("per burn: %.1f ms; plain start and wait: %.1f ms; %.2fx (a burn waits for the worker's 50 ms turn)\n",
                burn_ms, floor_ms, burn_ms / floor_ms);
    return 0;
}

// How late the window's 100 ms tick runs while a burn prints 1,000,000 lines
// as fast as the tool can: a 100 ms timer beside the window's own measures how
// far each tick comes after the one before minus 100 ms (median and 99th
// percentile), during the burn and, as the floor, while the window is idle.
//
//   build/bench/tick_bench [lines]        (standard error goes to /dev/null)

#include "tests/designer_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Lateness
{
    double median = 0;
    double p99 = 0;
    std::size_t ticks = 0;
};

// Runs the event loop until `done` holds (or `at_most` ms pass) and gives how
// late a 100 ms timer's ticks came meanwhile.
template <typename Done>
Lateness measure(Done done, int at_most)
{
    std::vector<double> late;
    QElapsedTimer clock;
    clock.start();
    qint64 previous = clock.nsecsElapsed();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        late.push_back(std::max(0.0, double(now - previous) / 1e6 - 100.0));
        previous = now;
    });
    probe.start(100);
    while (!done() && clock.elapsed() < at_most)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    probe.stop();
    Lateness result;
    result.ticks = late.size();
    if (late.empty())
        return result;
    std::sort(late.begin(), late.end());
    result.median = late[late.size() / 2];
    result.p99 = late[std::size_t(double(late.size() - 1) * 0.99)];
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 lines = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1'000'000;
    std::freopen("/dev/null", "w", stderr);

    DesignerFixture fixture;
    if (!fixture.ready()) {
        std::printf("cannot set up the simulator: %s\n", qPrintable(fixture.error()));
        return 1;
    }
    fixture.sim.on({"-l"}, SimReply().out("Bus:Port 2:1-2\n  - Boot stage : 2\n  - Secure boot : 0\n"
                                          "  - Encrypt boot : 0\n  - Anti-rollback : 0\n"));
    fixture.sim.on({"-p", "**"},
                   SimReply().out("Progress: %42.50\nUpgrade fwc: demo.target.system, size 1048576\n", lines / 2));
    MyDesigner &window = fixture.open();

    QElapsedTimer idle_clock;
    idle_clock.start();
    const Lateness idle = measure([&] { return idle_clock.elapsed() > 3000; }, 3000);

    window.chip_burn->burn_img("2:1-2", std::nullopt, "demo.img");
    const Lateness burning = measure([&] { return !window.chip_burn->get_burn_status().first; }, 600'000);

    std::printf("idle window: %zu ticks, late by median %.2f ms, p99 %.2f ms\n", idle.ticks, idle.median, idle.p99);
    std::printf("burn of %lld lines: %zu ticks, late by median %.2f ms, p99 %.2f ms\n", lines, burning.ticks,
                burning.median, burning.p99);
    std::printf("tick lateness during the burn: median %.2f ms over the idle floor, p99 %.2f ms over it\n",
                burning.median - idle.median, burning.p99 - idle.p99);
    return 0;
}

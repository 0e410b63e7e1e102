// A storm of device-change announcements: notify_usb_device_update is called
// 10,000 times within about a second on a running engine whose tool is the
// board simulator, as a hub full of boards plugging in and out would have the
// window do. The figures: how many listings ("-l" runs) the storm cost, beside
// the listings of a quiet stretch of the same length (the floor: the periodic
// scans alone), and the resident memory before and after.
//
//   build/bench/hotplug_bench [announcements] [milliseconds]   (standard error goes to /dev/null)

#include "libs/chip_burn.h"
#include "tests/process_counts.h"
#include "tests/simulator_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Waits until no listing has started for a while, so that a count taken
// next does not fall in the middle of one.
void settle(const SimulatorFixture &sim, std::chrono::milliseconds quiet)
{
    int seen = sim.listings();
    QElapsedTimer since_change;
    since_change.start();
    while (since_change.elapsed() < quiet.count()) {
        QThread::msleep(5);
        const int now = sim.listings();
        if (now != seen) {
            seen = now;
            since_change.restart();
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int announcements = argc > 1 ? QByteArray(argv[1]).toInt() : 10'000;
    const int span_ms = argc > 2 ? QByteArray(argv[2]).toInt() : 1'000;
    std::freopen("/dev/null", "w", stderr);

    SimulatorFixture sim;
    if (!sim.ready()) {
        std::printf("cannot set up the simulator: %s\n", qPrintable(sim.error()));
        return 1;
    }
    sim.use_as_prj_path();
    sim.on({"-l"}, SimReply().out("Bus:Port 2:1-2\n  - Boot stage : 2\n  - Secure boot : 0\n"
                                  "  - Encrypt boot : 0\n  - Anti-rollback : 1\n"));

    ChipBurn engine;
    // The first scan, and what stays set up after it.
    while (sim.listings() == 0)
        QThread::msleep(5);
    settle(sim, std::chrono::milliseconds(100));

    // The floor: what the same stretch of time costs with no announcement.
    // The worker lists the devices twice a second by itself on this system.
    const int quiet_before = sim.listings();
    QThread::msleep(ulong(span_ms));
    const int quiet_scans = sim.listings() - quiet_before;

    const long rss_before = process_counts::resident_kb();
    const int storm_before = sim.listings();
    QElapsedTimer clock;
    clock.start();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < announcements; ++i) {
        // Spread evenly over the span; a late call goes at once.
        const auto due = start + std::chrono::microseconds(std::int64_t(span_ms) * 1000 * i / announcements);
        while (std::chrono::steady_clock::now() < due)
            std::this_thread::yield();
        engine.notify_usb_device_update();
    }
    const qint64 storm_ms = clock.elapsed();
    // Listings that the storm asked for and that start after its end still
    // count: at most one more, since the requests merge.
    settle(sim, std::chrono::milliseconds(100));
    const int storm_scans = sim.listings() - storm_before;
    const long rss_after = process_counts::resident_kb();

    std::printf("announcements: %d within %lld ms\n", announcements, storm_ms);
    std::printf("listings: %d during the storm and after it; %d in a quiet %d ms (the floor); %.2fx\n", storm_scans,
                quiet_scans, span_ms, quiet_scans > 0 ? double(storm_scans) / quiet_scans : 0.0);
    std::printf("listings per announcement: %.4f; one listing every %.0f ms (a worker turn is 50 ms and a listing)\n",
                double(storm_scans) / std::max(1, announcements), double(storm_ms) / std::max(1, storm_scans));
    std::printf("resident memory: %ld kB before, %ld kB after; %.2fx\n", rss_before, rss_after,
                rss_before > 0 ? double(rss_after) / double(rss_before) : 0.0);
    return 0;
}

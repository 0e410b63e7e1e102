// How fast the engine follows a burn's output: the simulator prints 1,000,000
// progress and component lines as fast as it can, and the figure is the burn
// run's lines per second beside a plain QProcess read of the same output, line
// by line, with no parsing and no logging (the floor).
//
//   build/bench/burn_bench [lines]        (standard error goes to /dev/null)

#include "libs/chip_burn.h"
#include "tests/simulator_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 lines = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1'000'000;
    std::freopen("/dev/null", "w", stderr);

    SimulatorFixture sim;
    if (!sim.ready()) {
        std::printf("cannot set up the simulator: %s\n", qPrintable(sim.error()));
        return 1;
    }
    sim.use_as_prj_path();
    sim.on({"-l"}, SimReply());
    sim.on({"-p", "**"},
           SimReply().out("Progress: %42.50\nUpgrade fwc: demo.target.system, size 1048576\n", lines / 2));

    // The floor: the same tool, the same output, read line by line.
    QElapsedTimer clock;
    clock.start();
    QProcess plain;
    plain.setProcessChannelMode(QProcess::MergedChannels);
    plain.start(sim.tool_file(), {"-p", "-d", "2:1-2", "image", "demo.img"});
    plain.waitForStarted();
    qint64 read = 0;
    while (plain.state() != QProcess::NotRunning || plain.bytesAvailable() > 0) {
        while (plain.canReadLine()) {
            plain.readLine();
            ++read;
        }
        if (plain.state() == QProcess::NotRunning) {
            if (!plain.readAll().isEmpty())
                ++read;
            break;
        }
        plain.waitForReadyRead(50);
    }
    const double floor_seconds = double(clock.nsecsElapsed()) / 1e9;

    ChipBurn engine;
    clock.restart();
    engine.burn_img("2:1-2", std::nullopt, "demo.img");
    while (engine.get_burn_status().first)
        QThread::msleep(1);
    const double burn_seconds = double(clock.nsecsElapsed()) / 1e9;

    std::printf("lines: %lld (plain read saw %lld)\n", lines, read);
    std::printf("burn run: %.0f lines/s; plain read: %.0f lines/s; burn run: %.2fx\n", double(lines) / burn_seconds,
                double(lines) / floor_seconds, burn_seconds / floor_seconds);
    return 0;
}

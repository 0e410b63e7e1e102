// What one INFO call costs its caller, and how fast the writer thread gets
// entries into the file compared with plain fwrite calls of the same bytes.
//
//   build/bench/log_bench [entries-per-thread]

#include "platform/logger.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr char kLogModule[] = "bench.log";

using Clock = std::chrono::steady_clock;

std::vector<double> caller_costs(int entries)
{
    std::vector<double> costs;
    costs.reserve(std::size_t(entries));
    for (int i = 0; i < entries; ++i) {
        const auto start = Clock::now();
        LOG_INFO("burn line: Upgrade fwc: demo.target.system, size 1048576 Progress: %42.50");
        costs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    }
    return costs;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::size_t(p * double(values.size() - 1))];
}

} // namespace

int main(int argc, char **argv)
{
    const int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    std::freopen("/dev/null", "w", stderr); // the standard error output is not what is measured
    logging::add_file_sink(dir.path() + "/logs");

    std::vector<double> first, second;
    const auto start = Clock::now();
    std::thread a([&] { first = caller_costs(entries); });
    std::thread b([&] { second = caller_costs(entries); });
    a.join();
    b.join();
    logging::drain();
    const double logged = std::chrono::duration<double>(Clock::now() - start).count();

    first.insert(first.end(), second.begin(), second.end());
    const double total = 2.0 * entries;

    // The floor: the same bytes, one fwrite and fflush each, to the same disk.
    const std::string line = "2026-01-01 00:00:00.000 | INFO     | bench.log:caller_costs:27 - burn line: Upgrade fwc: "
                             "demo.target.system, size 1048576 Progress: %42.50\r\n";
    std::FILE *plain = std::fopen((dir.path() + "/plain.txt").toLocal8Bit().constData(), "ab");
    const auto floor_start = Clock::now();
    for (int i = 0; i < int(total); ++i) {
        std::fwrite(line.data(), 1, line.size(), plain);
        std::fflush(plain);
    }
    const double floor = std::chrono::duration<double>(Clock::now() - floor_start).count();
    std::fclose(plain);

    std::printf("INFO call, caller side, 2 threads: median %.0f ns, p99 %.0f ns\n", percentile(first, 0.5),
                percentile(first, 0.99));
    std::printf("writer: %.0f entries/s; plain fwrite: %.0f entries/s; log file: %.2fx\n", total / logged,
                total / floor, logged / floor);
    logging::shutdown();
    return 0;
}

// Start-up time of the tool, from the start of its process to its main
// window being shown (first expose or paint under the offscreen platform),
// beside the same figure for a program of ours that shows an empty
// QMainWindow; medians of repeated starts, and the peak resident memory of
// both.
//
//   build/bench/startup_bench [starts]
//
// The tool is started as bench/startup_probe: the program's own start routine
// and main window, reporting the moment of the first show. It runs from a
// temporary base folder whose upgrade tool is the board simulator, reporting
// no device.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Run
{
    double shown_ms;   // from just before the process was made to its first show
    double peak_rss_mb;
};

// Starts `program` (its standard output in a pipe), reads its "shown" line
// and waits for its end.
std::optional<Run> run_once(const std::string &program)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char *argv[] = {const_cast<char *>(program.c_str()), nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    if (spawned != 0) {
        close(pipe_ends[0]);
        return std::nullopt;
    }

    std::string output;
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0)
            output.append(buffer, std::size_t(got));
    close(pipe_ends[0]);

    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    const std::size_t at = output.find("shown ");
    if (at == std::string::npos)
        return std::nullopt;
    const long long shown_ns = std::atoll(output.c_str() + at + 6);
    const long long start_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
    return Run{double(shown_ns - start_ns) / 1e6, double(usage.ru_maxrss) / 1024.0};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

    QTemporaryDir base;
    QTemporaryDir runtime;
    if (!base.isValid() || !runtime.isValid())
        return 1;
    chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    QDir().mkpath(base.filePath("tools/windows"));
    QFile::copy(QStringLiteral(TOVRIMEX_SIMULATOR), base.filePath("tools/windows/upgcmd.exe"));
    QFile scenario(base.filePath("tools/windows/board_scenario.json"));
    if (scenario.open(QIODevice::WriteOnly))
        scenario.write(R"({"rules": [], "otherwise": {}})");
    scenario.close();
    // The program finds its folders from its own path: it runs as a link in
    // the base folder. The floor runs from there too, for the same file cache.
    const std::string tool = QFile::encodeName(base.filePath("tovrimex-downloader")).toStdString();
    const std::string floor = QFile::encodeName(base.filePath("startup_floor")).toStdString();
    QFile::link(QStringLiteral(TOVRIMEX_STARTUP_PROBE), QString::fromStdString(tool));
    QFile::link(QStringLiteral(TOVRIMEX_STARTUP_FLOOR), QString::fromStdString(floor));

    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()).constData(), 1);

    // One start of each first, unmeasured: it fills the file cache.
    run_once(tool);
    run_once(floor);
    std::vector<double> tool_ms, floor_ms, tool_rss, floor_rss;
    for (int round = 0; round < starts; ++round) {
        const std::optional<Run> a = run_once(tool);
        const std::optional<Run> b = run_once(floor);
        if (!a || !b) {
            std::fprintf(stderr, "a start failed (%s)\n", !a ? "tool" : "empty window");
            return 1;
        }
        tool_ms.push_back(a->shown_ms);
        floor_ms.push_back(b->shown_ms);
        tool_rss.push_back(a->peak_rss_mb);
        floor_rss.push_back(b->peak_rss_mb);
    }

    const double tool_time = median(tool_ms);
    const double floor_time = median(floor_ms);
    const double tool_peak = *std::max_element(tool_rss.begin(), tool_rss.end());
    const double floor_peak = *std::max_element(floor_rss.begin(), floor_rss.end());
    std::printf("start-up: %.2fx (tool %.1f ms, empty window %.1f ms; median of %d starts each)\n",
                tool_time / floor_time, tool_time, floor_time, starts);
    std::printf("peak resident memory: tool %.1f MB, empty window %.1f MB (%.2fx)\n", tool_peak, floor_peak,
                tool_peak / floor_peak);
    return 0;
}

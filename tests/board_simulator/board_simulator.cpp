// board_simulator: plays the upgrade tool for the tests. Installed as
// tools/windows/upgcmd.exe under a test's base folder, it answers each command
// line as a scenario file says (tests/simulator_fixture.h writes one).
//
// Scenario: $TOVRIMEX_SIM_SCENARIO, or else "board_scenario.json" beside the
// program. No scenario file means no rules.
//   {
//     "rules": [                     tried in order, the first that matches answers
//       { "args": ["-i", "*"],       "*" is any one argument, "**" any run of them
//                                    (none too); without "args" every line matches
//         "file": {"arg": 1,         and only when argument 1 (from 0) names an existing
//                  "ends_with": ".img"},  file whose name ends so ("ends_with" optional)
//         "reply": REPLY }           or "replies": [REPLY, ...]: the n-th run that
//     ],                             lands on this rule gets the n-th, the last repeats
//     "otherwise": REPLY             when no rule matches; without it: exit 2 and a
//   }                                note on standard error
// REPLY:
//   { "steps": [STEP, ...],          done in order
//     "pause_ms": N,                 pause between two steps
//     "exit": N,                     exit status, 0 by default
//     "signal": "KILL" | N,          end by this signal instead (KILL, TERM, SEGV, ABRT, INT)
//     "hang": true,                  never end after the steps (until killed)
//     "outlive_starter": true }      go on when the process that started it ends; without
//                                    it a run ends with its starter (Linux), so that a
//                                    test that failed leaves nothing behind
// STEP:
//   {"stdout": "text"}, {"stderr": "text"}        UTF-8 text; JSON escapes give \r, \u0000
//   {"stdout_hex": "ff0d0a"}, {"stderr_hex": ..}  raw bytes, blanks allowed between pairs
//     any of these four with "repeat": N          the bytes written N times in a row
//   {"sleep_ms": N}
//   {"wait_file": "name"}     waits until the file exists; relative to the scenario's folder
//   {"stdin": "count"}        reads standard input to its end, prints "stdin: N bytes\n"
//   {"touch": "name"}         makes the file (a marker that the steps got this far);
//                             relative to the scenario's folder
//   {"descriptors": "name"}   writes the descriptors it holds, as a JSON object from
//                             number to what /proc/self/fd names, into the file
//                             (relative to the scenario's folder); Linux only
//   {"child": REPLY}          starts a process of its own that inherits its standard
//                             streams and, once this one has ended, does REPLY:
//                             output that outlives the tool; Linux only
//
// Record: before it answers, the program appends its argument list (without
// the program itself) as one JSON array and a line feed to
// $TOVRIMEX_SIM_RECORD, or else "board_record.jsonl" beside the program. The
// append happens under a lock, so runs at the same time neither mix their
// lines nor miscount the "replies" turns, which are counted from that file.
//
// Exit statuses of its own: 2 no rule, 99 unreadable scenario, 124 a wait
// that gave up after ten minutes.

#include "scenario.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include "platform/windows_headers.h"
#include <shellapi.h>
#else
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Nothing the simulator waits for lasts longer than this: a test that went
// wrong must not leave it running for good.
constexpr auto kLongestWait = std::chrono::minutes(10);

[[noreturn]] void fail(int status, const std::string &why)
{
    std::fprintf(stderr, "board_simulator: %s\n", why.c_str());
    std::fflush(stderr);
    std::exit(status);
}

fs::path own_folder(const char *argv0)
{
#ifdef _WIN32
    (void)argv0;
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, DWORD(std::size(buffer)));
    return fs::path(std::wstring(buffer, length)).parent_path();
#elif defined(__linux__)
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error)
        return self.parent_path();
    return fs::absolute(argv0).parent_path();
#else
    return fs::absolute(argv0).parent_path();
#endif
}

sim::Args own_arguments(int argc, char **argv)
{
    sim::Args args;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(std::size_t(size > 0 ? size - 1 : 0), '\0');
        if (size > 1)
            WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, utf8.data(), size, nullptr, nullptr);
        args.push_back(utf8);
    }
    LocalFree(wide);
#else
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
#endif
    return args;
}

fs::path from_environment(const char *name, const fs::path &fallback)
{
    const char *value = std::getenv(name);
    if (value && *value)
        return fs::path(value);
    return fallback;
}

json load_scenario(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return json::object();
    try {
        return json::parse(in);
    } catch (const std::exception &error) {
        fail(99, "scenario " + file.string() + ": " + error.what());
    }
}

// How many earlier runs in `record` landed on rule `rule`.
std::size_t earlier_runs_of(const std::string &record, const json &scenario, int rule)
{
    std::size_t count = 0;
    std::istringstream lines(record);
    std::string line;
    while (std::getline(lines, line)) {
        const json args = json::parse(line, nullptr, false);
        if (!args.is_array())
            continue;
        sim::Args earlier;
        for (const json &arg : args)
            earlier.push_back(arg.is_string() ? arg.get<std::string>() : std::string());
        if (sim::select_rule(scenario, earlier) == rule)
            ++count;
    }
    return count;
}

// Appends the argument list to the record and returns how many earlier runs
// landed on the same rule, both under the record's lock.
std::size_t record_run(const fs::path &record, const sim::Args &args, const json &scenario, int rule)
{
    const std::string line = json(args).dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    const bool counts = rule >= 0 && scenario.at("rules")[std::size_t(rule)].contains("replies");
    std::size_t earlier = 0;
#ifdef _WIN32
    HANDLE file = CreateFileW(record.wstring().c_str(), GENERIC_READ | FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        fail(99, "cannot open the record " + record.string());
    // A byte far past any end of file serves as the lock, so that the lock
    // never stands in the way of reading the lines themselves.
    OVERLAPPED where{};
    where.OffsetHigh = 0x40000000;
    LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &where);
    if (counts) {
        std::string text;
        char buffer[65536];
        DWORD got = 0;
        while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
            text.append(buffer, got);
        earlier = earlier_runs_of(text, scenario, rule);
    }
    DWORD written = 0;
    WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr);
    UnlockFileEx(file, 0, 1, 0, &where);
    CloseHandle(file);
#else
    const int fd = ::open(record.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        fail(99, "cannot open the record " + record.string());
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    if (counts) {
        std::string text;
        char buffer[65536];
        ssize_t got = 0;
        off_t offset = 0;
        while ((got = ::pread(fd, buffer, sizeof buffer, offset)) > 0) {
            text.append(buffer, std::size_t(got));
            offset += got;
        }
        earlier = earlier_runs_of(text, scenario, rule);
    }
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t wrote = ::write(fd, line.data() + done, line.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        done += std::size_t(wrote);
    }
    ::close(fd); // also lets go of the lock
#endif
    return earlier;
}

std::string from_hex(const std::string &hex)
{
    std::string bytes;
    int high = -1;
    for (const char c : hex) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c == ' ')
            continue;
        else
            fail(99, "not a hexadecimal digit in \"" + hex + "\"");
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(char(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0)
        fail(99, "odd number of hexadecimal digits in \"" + hex + "\"");
    return bytes;
}

void write_all(std::FILE *stream, const std::string &bytes, long long repeat)
{
    // Repeats go out in blocks of about a megabyte: a tool that floods its
    // pipe is the point of some scenarios, a system call per line is not.
    std::string block;
    long long per_block = 1;
    if (!bytes.empty())
        per_block = std::max<long long>(1, (1 << 20) / static_cast<long long>(bytes.size()));
    for (long long done = 0; done < repeat;) {
        const long long now = std::min(per_block, repeat - done);
        if (block.size() != std::size_t(now) * bytes.size()) {
            block.clear();
            for (long long i = 0; i < now; ++i)
                block += bytes;
        }
        std::fwrite(block.data(), 1, block.size(), stream);
        done += now;
    }
    std::fflush(stream);
}

void sleep_ms(long long ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void wait_for_file(const fs::path &file)
{
    const auto give_up = std::chrono::steady_clock::now() + kLongestWait;
    std::error_code error;
    while (!fs::exists(file, error)) {
        if (std::chrono::steady_clock::now() > give_up)
            fail(124, "gave up waiting for " + file.string());
        sleep_ms(10);
    }
}

void count_stdin()
{
    std::size_t total = 0;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        total += got;
    std::fprintf(stdout, "stdin: %zu bytes\n", total);
    std::fflush(stdout);
}

void touch(const fs::path &file)
{
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!out)
        fail(99, "cannot make " + file.string());
}

// Written aside and renamed into place, so that a reader never finds half a
// report.
void write_whole(const fs::path &file, const std::string &text)
{
    fs::path part = file;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            fail(99, "cannot write " + part.string());
    }
    std::error_code error;
    fs::rename(part, file, error);
    if (error)
        fail(99, "cannot rename " + part.string() + ": " + error.message());
}

void report_descriptors(const fs::path &file)
{
#ifdef __linux__
    json listing = json::object();
    DIR *folder = ::opendir("/proc/self/fd");
    if (!folder)
        fail(99, "cannot list /proc/self/fd");
    // The listing's own descriptor is there only while it is read.
    const int own = ::dirfd(folder);
    while (const dirent *entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == std::to_string(own))
            continue;
        std::error_code error;
        const fs::path target = fs::read_symlink(fs::path("/proc/self/fd") / name, error);
        listing[name] = error ? "<unreadable: " + error.message() + ">" : target.string();
    }
    ::closedir(folder);
    write_whole(file, listing.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
#else
    (void)file;
    fail(99, "the \"descriptors\" step lists descriptors on Linux only");
#endif
}

int run_reply(const json &reply, const fs::path &scenario_folder);

void start_child(const json &reply, const fs::path &scenario_folder)
{
#ifdef __linux__
    // Bytes still buffered would otherwise be written by both processes.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t simulator = ::getpid();
    const pid_t child = ::fork();
    if (child < 0)
        fail(99, std::string("cannot start a child: ") + std::strerror(errno));
    if (child > 0)
        return;
    // Once the simulator has ended, another process is this one's parent.
    const auto give_up = std::chrono::steady_clock::now() + kLongestWait;
    while (::getppid() == simulator) {
        if (std::chrono::steady_clock::now() > give_up)
            std::_Exit(124);
        sleep_ms(1);
    }
    const int status = run_reply(reply, scenario_folder);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
#else
    (void)reply;
    (void)scenario_folder;
    fail(99, "the \"child\" step starts a process of its own on Linux only");
#endif
}

void run_step(const json &step, const fs::path &scenario_folder)
{
    const long long repeat = step.value("repeat", 1LL);
    if (step.contains("stdout"))
        write_all(stdout, step.at("stdout").get<std::string>(), repeat);
    else if (step.contains("stderr"))
        write_all(stderr, step.at("stderr").get<std::string>(), repeat);
    else if (step.contains("stdout_hex"))
        write_all(stdout, from_hex(step.at("stdout_hex").get<std::string>()), repeat);
    else if (step.contains("stderr_hex"))
        write_all(stderr, from_hex(step.at("stderr_hex").get<std::string>()), repeat);
    else if (step.contains("sleep_ms"))
        sleep_ms(step.at("sleep_ms").get<long long>());
    else if (step.contains("wait_file"))
        wait_for_file(scenario_folder / fs::path(step.at("wait_file").get<std::string>()));
    else if (step.contains("stdin"))
        count_stdin();
    else if (step.contains("touch"))
        touch(scenario_folder / fs::path(step.at("touch").get<std::string>()));
    else if (step.contains("descriptors"))
        report_descriptors(scenario_folder / fs::path(step.at("descriptors").get<std::string>()));
    else if (step.contains("child"))
        start_child(step.at("child"), scenario_folder);
    else
        fail(99, "unknown step " + step.dump());
}

int signal_number(const json &value)
{
    if (value.is_number_integer())
        return value.get<int>();
    const std::string name = value.get<std::string>();
#ifdef _WIN32
    if (name == "KILL")
        return 9;
    if (name == "TERM")
        return 15;
    if (name == "SEGV")
        return 11;
    if (name == "ABRT")
        return 22;
    if (name == "INT")
        return 2;
#else
    if (name == "KILL")
        return SIGKILL;
    if (name == "TERM")
        return SIGTERM;
    if (name == "SEGV")
        return SIGSEGV;
    if (name == "ABRT")
        return SIGABRT;
    if (name == "INT")
        return SIGINT;
#endif
    fail(99, "unknown signal " + name);
}

[[noreturn]] void end_by_signal(int number)
{
    std::fflush(stdout);
    std::fflush(stderr);
#ifdef _WIN32
    // No signals to end a process by here; an abnormal end is the nearest.
    TerminateProcess(GetCurrentProcess(), 0xC0000000u | unsigned(number));
#else
    std::signal(number, SIG_DFL);
    ::kill(::getpid(), number);
#endif
    std::_Exit(128 + number);
}

[[noreturn]] void hang()
{
    const auto give_up = std::chrono::steady_clock::now() + kLongestWait;
    while (std::chrono::steady_clock::now() < give_up)
        sleep_ms(100);
    fail(124, "hung for ten minutes without being ended");
}

int run_reply(const json &reply, const fs::path &scenario_folder)
{
    const long long pause = reply.value("pause_ms", 0LL);
    const json steps = reply.value("steps", json::array());
    bool first = true;
    for (const json &step : steps) {
        if (!first && pause > 0)
            sleep_ms(pause);
        first = false;
        run_step(step, scenario_folder);
    }
    if (reply.contains("signal"))
        end_by_signal(signal_number(reply.at("signal")));
    if (reply.value("hang", false))
        hang();
    return reply.value("exit", 0);
}

// A run whose starter is gone (a test that failed or was killed) ends too,
// instead of hanging on for the full wait; unless its reply asks to go on.
void end_with_starter_unless(const json &reply)
{
#ifdef __linux__
    if (!reply.value("outlive_starter", false))
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#else
    (void)reply;
#endif
}

} // namespace

int main(int argc, char **argv)
{
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    try {
        const fs::path folder = own_folder(argv[0]);
        const fs::path scenario_file = from_environment("TOVRIMEX_SIM_SCENARIO", folder / "board_scenario.json");
        const fs::path record_file = from_environment("TOVRIMEX_SIM_RECORD", folder / "board_record.jsonl");
        const sim::Args args = own_arguments(argc, argv);
        const json scenario = load_scenario(scenario_file);

        const int rule = sim::select_rule(scenario, args);
        const std::size_t earlier = record_run(record_file, args, scenario, rule);
        const fs::path scenario_folder = scenario_file.parent_path();
        if (rule < 0 && !scenario.contains("otherwise"))
            fail(2, "no rule for " + json(args).dump(-1, ' ', false, json::error_handler_t::replace));
        const json &reply = rule >= 0 ? sim::reply_of(scenario.at("rules")[std::size_t(rule)], earlier)
                                      : scenario.at("otherwise");
        end_with_starter_unless(reply);
        return run_reply(reply, scenario_folder);
    } catch (const std::exception &error) {
        fail(99, std::string("bad scenario: ") + error.what());
    }
}

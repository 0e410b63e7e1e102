// The log file's Windows side: a folder named outside the system's code
// page, UTF-8 with CRLF line ends, and a file that a tool started meanwhile
// (with handle inheritance on, as a program start with bInheritHandles is)
// does not hold, so that a rotation renames it while that tool still runs.
// Another program that holds the file (a second copy, a viewer) makes a
// rotation wait rather than lose entries, a delete of the file is refused
// while it is written, and a file is dated by the creation time that the
// file system keeps for it.

#include "platform/log_file_sink.h"

#include "child_process.h"
#include "open_handles.h"
#include "roles.h"
#include "temporary_folder.h"

#include <doctest/doctest.h>

#include <spdlog/details/log_msg.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>

namespace fs = std::filesystem;

namespace {

// A Chinese folder name, as a user of a Western system may well have.
const std::wstring kFolderName = L"烧录 日志";

// One entry handed straight to the sink, as the writer thread would.
void put(LogFileSink &sink, const std::string &message)
{
    spdlog::details::log_msg msg(spdlog::source_loc{"m", 1, "f"}, "tovrimex", spdlog::level::info, message);
    sink.log(msg);
}

std::vector<fs::path> rotated_files(const fs::path &folder)
{
    std::vector<fs::path> found;
    for (const auto &entry : fs::directory_iterator(folder)) {
        const std::wstring name = entry.path().filename().wstring();
        if (name != L"logs.txt" && name.rfind(L"logs.", 0) == 0)
            found.push_back(entry.path());
    }
    return found;
}

bool ends_with(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A file the test holds through an inheritable handle: what a child that
// inherits handles is sure to hold.
HANDLE open_inheritable(const fs::path &file)
{
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.bInheritHandle = TRUE;
    return CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// File times in the file system's own unit: 100 ns steps since 1601.
using FileTimeTicks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
constexpr std::int64_t kFileTimeOf1970 = 116'444'736'000'000'000;
constexpr std::int64_t kStartedLongAgo = 132'594'268'531'200'000; // 2021-03-05 14:07:33.120 UTC
constexpr std::int64_t kWrittenLater = 132'909'628'531'200'000; // a year on

std::int64_t ticks_of(std::chrono::system_clock::time_point at)
{
    return std::chrono::duration_cast<FileTimeTicks>(at.time_since_epoch()).count() + kFileTimeOf1970;
}

std::int64_t ticks_of(const FILETIME &time)
{
    return std::int64_t((std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

FILETIME file_time(std::int64_t ticks)
{
    FILETIME time;
    time.dwLowDateTime = DWORD(std::uint64_t(ticks) & 0xFFFF'FFFFu);
    time.dwHighDateTime = DWORD(std::uint64_t(ticks) >> 32);
    return time;
}

struct FileTimes
{
    std::int64_t created = 0;
    std::int64_t written = 0;
};

FileTimes times_of(const fs::path &file)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    REQUIRE(GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data));
    return {ticks_of(data.ftCreationTime), ticks_of(data.ftLastWriteTime)};
}

void set_times(const fs::path &file, std::optional<std::int64_t> created, std::optional<std::int64_t> written)
{
    const HANDLE handle = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    REQUIRE(handle != INVALID_HANDLE_VALUE);
    const FILETIME creation = file_time(created.value_or(0));
    const FILETIME last_write = file_time(written.value_or(0));
    CHECK(SetFileTime(handle, created ? &creation : nullptr, nullptr, written ? &last_write : nullptr));
    CloseHandle(handle);
}

// Windows keeps a creation time set on a file; Wine accepts the call and
// keeps nothing, so a check that needs it runs only where it is kept.
bool keeps_set_creation_time(const fs::path &folder)
{
    const fs::path probe = folder / L"creation probe.txt";
    write_bytes(probe, "probe");
    set_times(probe, kStartedLongAgo, std::nullopt);
    const bool kept = times_of(probe).created == kStartedLongAgo;
    fs::remove(probe);
    return kept;
}

// What the code under test writes to standard error while it lives.
class CapturedErrors
{
public:
    explicit CapturedErrors(const fs::path &file) : file(file)
    {
        std::fflush(stderr);
        saved = _dup(_fileno(stderr));
        const int target = _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
        REQUIRE(saved >= 0);
        REQUIRE(target >= 0);
        _dup2(target, _fileno(stderr));
        _close(target);
    }
    ~CapturedErrors() { restore(); }
    CapturedErrors(const CapturedErrors &) = delete;
    CapturedErrors &operator=(const CapturedErrors &) = delete;

    std::string text()
    {
        restore();
        return read_bytes(file);
    }

private:
    void restore()
    {
        if (saved < 0)
            return;
        std::fflush(stderr);
        _dup2(saved, _fileno(stderr));
        _close(saved);
        saved = -1;
    }

    fs::path file;
    int saved = -1;
};

std::size_t occurrences(const std::string &text, const std::string &part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

} // namespace

int role_report_open_files(const std::vector<std::wstring> &arguments)
{
    if (arguments.size() != 5)
        return 2;
    const fs::path log = arguments[0];
    const fs::path control = arguments[1];
    const std::string report = "log " + std::to_string(handles_on(log).size()) + ", control "
                               + std::to_string(handles_on(control).size());
    write_bytes(arguments[2], report);
    const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, arguments[3].c_str());
    const HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, arguments[4].c_str());
    if (ready == nullptr || release == nullptr || !SetEvent(ready))
        return 3;
    // Runs on, as a long burn does, until the test lets it go.
    return WaitForSingleObject(release, 120000) == WAIT_OBJECT_0 ? 0 : 4;
}

TEST_CASE("log file: a folder named outside the code page, UTF-8 with CRLF, appended to across runs")
{
    REQUIRE(outside_code_page(kFolderName));
    TemporaryFolder temporary;
    const fs::path folder = temporary.path() / kFolderName / L"logs";
    {
        LogFileSink sink(folder, 10'000'000);
        put(sink, "earlier run");
    }
    {
        LogFileSink sink(folder, 10'000'000);
        put(sink, "固件 烧录\nsecond line\rcarriage");
    }

    // The folder has its own name, not the 8-bit form of it.
    std::vector<std::wstring> made;
    for (const auto &entry : fs::directory_iterator(temporary.path()))
        made.push_back(entry.path().filename().wstring());
    CHECK(made == std::vector<std::wstring>{kFolderName});
    const std::string text = read_bytes(folder / L"logs.txt");
    INFO(text);
    CHECK(ends_with(text, " | INFO     | m:f:1 - 固件 烧录\r\nsecond line\rcarriage\r\n"));
    CHECK(text.find("earlier run\r\n") != std::string::npos);
    CHECK(std::count(text.begin(), text.end(), '\n') == 3);
    CHECK(text.rfind("\xEF\xBB\xBF", 0) == std::string::npos);
}

TEST_CASE("log file: not inherited by a tool, and renamed by a rotation while that tool runs")
{
    TemporaryFolder temporary;
    const fs::path folder = temporary.path() / kFolderName / L"logs";
    const fs::path log = folder / L"logs.txt";
    LogFileSink sink(folder, 2000);
    put(sink, "first entry");

    const std::vector<HANDLE> own = handles_on(log);
    REQUIRE(own.size() == 1);
    DWORD flags = 0;
    REQUIRE(GetHandleInformation(own[0], &flags));
    CHECK((flags & HANDLE_FLAG_INHERIT) == 0);

    const fs::path control = temporary.path() / L"inherited.txt";
    const HANDLE control_handle = open_inheritable(control);
    REQUIRE(control_handle != INVALID_HANDLE_VALUE);
    const std::wstring ready_name = unique_object_name(L"files-reported");
    const std::wstring release_name = unique_object_name(L"tool-may-end");
    const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str());
    const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, release_name.c_str());
    REQUIRE(ready != nullptr);
    REQUIRE(release != nullptr);
    const fs::path report = temporary.path() / L"report.txt";

    ChildProcess tool(own_program(),
                      {L"--role=report-open-files", log.wstring(), control.wstring(), report.wstring(), ready_name,
                       release_name},
                      true);
    REQUIRE_MESSAGE(tool.started(), "CreateProcessW failed: " << tool.start_error());
    REQUIRE(WaitForSingleObject(ready, 30000) == WAIT_OBJECT_0);
    // It holds what it was handed (so it did inherit), but not the log.
    CHECK(read_bytes(report) == "log 0, control 1");

    REQUIRE(tool.running());
    put(sink, std::string(3000, 'x')); // past the limit: the file is rotated first
    CHECK(tool.running());
    const std::vector<fs::path> rotated = rotated_files(folder);
    REQUIRE(rotated.size() == 1);
    CHECK(ends_with(read_bytes(rotated[0]), "first entry\r\n"));
    const std::string current = read_bytes(log);
    CHECK(current.find("first entry") == std::string::npos);
    CHECK(ends_with(current, std::string(3000, 'x') + "\r\n"));

    SetEvent(release);
    CHECK(tool.wait() == std::optional<DWORD>(0));
    CloseHandle(control_handle);
    CloseHandle(ready);
    CloseHandle(release);
}

TEST_CASE("log file: a rotation waits while another sink holds the file, and both go on writing")
{
    TemporaryFolder temporary;
    const fs::path folder = temporary.path() / L"logs";
    const fs::path log = folder / L"logs.txt";
    CapturedErrors errors(temporary.path() / L"errors.txt");
    // Each sink counts the file's size from its own start: the entries are
    // sized so that the first calls for a rotation and the second never does.
    const std::string filler(1000, 'f');
    const std::string large(1000, 'x');
    LogFileSink first(folder, 2000);
    put(first, "first, before");
    put(first, filler);
    std::vector<std::string> entries{"first, before", filler};
    {
        // As a refused second copy holds the file while its warning shows.
        LogFileSink second(folder, 2000);
        put(second, "second, before");
        put(first, large); // past the first's limit while the second holds the file
        put(second, "second, after");
        put(first, "first, after");
        entries.insert(entries.end(), {"second, before", large, "second, after", "first, after"});
        CHECK(rotated_files(folder).empty());
        const std::string current = read_bytes(log);
        INFO("logs.txt: " << current);
        for (const std::string &entry : entries)
            CHECK_MESSAGE(occurrences(current, entry) == 1, entry.substr(0, 20));
        CHECK(ends_with(current, "first, after\r\n"));
    }
    // Once the second copy has gone, the next entry rotates the file.
    put(first, "first, later");
    const std::string reported = errors.text();
    CHECK_MESSAGE(reported.empty(), reported);
    const std::vector<fs::path> rotated = rotated_files(folder);
    REQUIRE(rotated.size() == 1);
    const std::string old_text = read_bytes(rotated[0]);
    INFO("rotated: " << old_text);
    for (const std::string &entry : entries)
        CHECK_MESSAGE(occurrences(old_text, entry) == 1, entry.substr(0, 20));
    CHECK(ends_with(old_text, "first, after\r\n"));
    CHECK(ends_with(read_bytes(log), " - first, later\r\n"));
    CHECK(occurrences(read_bytes(log), " | INFO     | ") == 1);
}

TEST_CASE("log file: a program that follows the file as it grows loses no entry, and the rotation comes after it")
{
    TemporaryFolder temporary;
    const fs::path folder = temporary.path() / L"logs";
    const fs::path log = folder / L"logs.txt";
    CapturedErrors errors(temporary.path() / L"errors.txt");
    LogFileSink sink(folder, 2000);
    put(sink, "before the viewer");
    std::vector<std::string> entries{"before the viewer"};
    // A viewer reads the file as it grows and lets others read and write it,
    // but not rename or delete it.
    const HANDLE viewer = CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    REQUIRE(viewer != INVALID_HANDLE_VALUE);
    for (int i = 1; i <= 5; ++i) {
        entries.push_back("held " + std::to_string(i) + " " + std::string(600, 'h'));
        put(sink, entries.back()); // from the third on, each calls for a rotation
    }
    CHECK(rotated_files(folder).empty());
    {
        const std::string current = read_bytes(log);
        INFO("logs.txt: " << current);
        for (const std::string &entry : entries)
            CHECK_MESSAGE(occurrences(current, entry) == 1, entry.substr(0, 10));
    }

    CloseHandle(viewer);
    put(sink, "after the viewer");
    const std::string reported = errors.text();
    CHECK_MESSAGE(reported.empty(), reported);
    const std::vector<fs::path> rotated = rotated_files(folder);
    REQUIRE(rotated.size() == 1);
    const std::string old_text = read_bytes(rotated[0]);
    const std::string current = read_bytes(log);
    INFO("rotated: " << old_text);
    INFO("logs.txt: " << current);
    entries.push_back("after the viewer");
    for (const std::string &entry : entries)
        CHECK_MESSAGE(occurrences(old_text, entry) + occurrences(current, entry) == 1, entry.substr(0, 10));
    CHECK(ends_with(old_text, std::string(600, 'h') + "\r\n"));
    CHECK(ends_with(current, " - after the viewer\r\n"));
}

TEST_CASE("log file: a delete of the file while the sink writes it loses no later entry")
{
    TemporaryFolder temporary;
    const fs::path folder = temporary.path() / L"logs";
    const fs::path log = folder / L"logs.txt";
    CapturedErrors errors(temporary.path() / L"errors.txt");
    {
        LogFileSink sink(folder, 10'000'000);
        put(sink, "before the delete");
        // Refused while the program runs, as for any running program's log.
        CHECK_FALSE(DeleteFileW(log.c_str()));
        for (const char *entry : {"after, one", "after, two", "after, three"})
            put(sink, entry);
    }
    const std::string reported = errors.text();
    CHECK_MESSAGE(reported.empty(), reported);
    std::string on_disk;
    for (const auto &entry : fs::directory_iterator(folder))
        on_disk += read_bytes(entry.path());
    INFO("on disk: " << on_disk);
    for (const char *entry : {"after, one", "after, two", "after, three"})
        CHECK_MESSAGE(occurrences(on_disk, std::string(" - ") + entry + "\r\n") == 1, entry);
}

TEST_CASE("log file: a found file is dated by its creation time, not its last write")
{
    TemporaryFolder temporary;
    const fs::path folder = temporary.path() / L"logs";
    const fs::path log = folder / L"logs.txt";
    fs::create_directories(folder);
    write_bytes(log, "earlier run\r\n");
    set_times(log, kStartedLongAgo, kWrittenLater);
    const FileTimes found = times_of(log);
    REQUIRE(found.written == kWrittenLater);
    if (found.created == found.written)
        MESSAGE("this file system shows the last write as the creation time: the two are not told apart here");

    LogFileSink sink(folder, 10'000'000);
    CHECK(ticks_of(sink.started_at()) == found.created);
    CHECK(times_of(log).created == found.created);
}

TEST_CASE("log file: a file the sink makes is dated by the moment it made it")
{
    TemporaryFolder temporary;
    const fs::path folder = temporary.path() / L"logs";
    const fs::path log = folder / L"logs.txt";
    // A file of an earlier run, started long ago. The system hands its
    // creation time to a file made under its name soon after it was renamed.
    // Its size lets one entry of 1000 characters rotate it, and the next
    // entry after that go into the new file.
    fs::create_directories(folder);
    write_bytes(log, std::string(1500, 'e') + "\r\n");
    set_times(log, kStartedLongAgo, std::nullopt);

    std::optional<LogFileSink> sink;
    std::chrono::system_clock::time_point before;
    SUBCASE("at the start, in place of a file renamed away")
    {
        fs::rename(log, folder / L"kept aside.txt");
        before = std::chrono::system_clock::now();
        sink.emplace(folder, 2000);
    }
    SUBCASE("by a rotation")
    {
        sink.emplace(folder, 2000);
        before = std::chrono::system_clock::now();
        put(*sink, std::string(1000, 'x'));
        REQUIRE(rotated_files(folder).size() == 1);
    }
    const auto after = std::chrono::system_clock::now();
    const auto started = sink->started_at();
    CHECK(before <= started);
    CHECK(started <= after);
    put(*sink, "goes on");
    REQUIRE(rotated_files(folder).size() <= 1);
    CHECK(ends_with(read_bytes(log), "goes on\r\n"));

    if (!keeps_set_creation_time(temporary.path())) {
        MESSAGE("this file system keeps no creation time set on a file: only the sink's own date is checked");
        return;
    }
    CHECK(times_of(log).created == ticks_of(started));
    // The next start names this file's rotation as this run would have.
    sink.reset();
    LogFileSink next(folder, 10'000'000);
    CHECK(ticks_of(next.started_at()) == ticks_of(started));
}

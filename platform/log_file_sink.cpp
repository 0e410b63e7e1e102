#include "platform/log_file_sink.h"

#include "platform/line_formatter.h"

#include <spdlog/details/log_msg.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include "platform/windows_headers.h"

#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace {

#ifdef _WIN32
int errno_of(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    default:
        return EIO;
    }
}
#endif

// Every tool the program starts would otherwise hold the file as long as it
// runs: on Windows that handle keeps a rotation from renaming the file, so
// the log would grow past its limit during a long burn.
std::FILE *open_for_append(const std::filesystem::path &path)
{
#ifdef _WIN32
    // The C runtime's own open makes an inheritable handle; this one is not
    // (no security attributes). With the right to append only, and none to
    // write at a place of its own, the system puts every write at the end in
    // one step: a refused second copy that logs meanwhile cannot land an
    // entry on one of ours, as the runtime's seek-then-write could. The right
    // to set the file's times stays (see date_creation). Others may read and
    // write the file, but not delete or rename it while it is written: what
    // was written after a delete would reach no disk, and a rename refused
    // to us only makes the rotation wait (see rotate).
    const HANDLE handle = CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errno_of(GetLastError());
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE *file = _fdopen(descriptor, "ab");
    if (!file)
        _close(descriptor);
    return file;
#else
    return std::fopen(path.c_str(), "abe");
#endif
}

// Whether the open file has lost its last name. Windows refuses a delete
// while the sink holds the file (see open_for_append); a POSIX system never
// does, and every entry written after it would reach no disk.
bool lost_its_name([[maybe_unused]] std::FILE *file)
{
#ifdef _WIN32
    return false;
#else
    struct stat status {};
    return fstat(fileno(file), &status) == 0 && status.st_nlink == 0;
#endif
}

// A path in a message: UTF-8 on every system (Windows' 8-bit form of a
// path would fail on a folder named outside its code page).
std::string shown(const std::filesystem::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

#ifdef _WIN32
// A FILETIME counts 100 ns steps from 1601, the system clock counts from 1970.
using FileTimeTicks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
constexpr std::int64_t kFileTimeOf1970 = 116'444'736'000'000'000;

std::chrono::system_clock::time_point from_file_time(const FILETIME &time)
{
    using namespace std::chrono;
    const auto ticks = std::int64_t((std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    return system_clock::time_point(duration_cast<system_clock::duration>(FileTimeTicks(ticks - kFileTimeOf1970)));
}

FILETIME to_file_time(std::chrono::system_clock::time_point at)
{
    using namespace std::chrono;
    const auto ticks = std::uint64_t(duration_cast<FileTimeTicks>(at.time_since_epoch()).count() + kFileTimeOf1970);
    FILETIME time;
    time.dwLowDateTime = DWORD(ticks & 0xFFFF'FFFFu);
    time.dwHighDateTime = DWORD(ticks >> 32);
    return time;
}
#endif

// When a file already on disk was started. On Windows its creation time
// tells, which the sink set itself on every file it made (see
// date_creation). Linux keeps no settable creation time, so a file that the
// sink made itself is dated by the sink (see open_file); for one found on disk
// the file system's birth time serves where it has one, else the last
// modification.
std::chrono::system_clock::time_point start_of_existing(const std::filesystem::path &path)
{
    using namespace std::chrono;
#ifdef _WIN32
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return from_file_time(data.ftCreationTime);
#else
#if defined(__linux__) && defined(STATX_BTIME)
    struct statx info {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) == 0) {
        const auto &stamp = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
        return system_clock::time_point(duration_cast<system_clock::duration>(
            seconds(stamp.tv_sec) + nanoseconds(stamp.tv_nsec)));
    }
#endif
    struct stat status {};
    if (stat(path.c_str(), &status) == 0)
        return system_clock::time_point(duration_cast<system_clock::duration>(
            seconds(status.st_mtim.tv_sec) + nanoseconds(status.st_mtim.tv_nsec)));
#endif
    return system_clock::now();
}

// Gives a file that the sink has just made `at` as its creation time, so that
// the next start, which reads it back, names the file's rotation as this run
// would. The system's own date will not do on Windows: NTFS hands a file made
// within seconds of a rename under the old name that file's creation time, so
// the file after a rotation would be dated like the one before it. Where the
// time cannot be set, the file keeps the system's date and logging goes on.
void date_creation([[maybe_unused]] std::FILE *file, [[maybe_unused]] std::chrono::system_clock::time_point at)
{
#ifdef _WIN32
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE)
        return;
    const FILETIME created = to_file_time(at);
    SetFileTime(handle, &created, nullptr, nullptr);
#endif
}

std::size_t characters(const char *begin, const char *end)
{
    // Counted as code points, as a text of the message would be: UTF-8
    // continuation bytes do not start a character.
    std::size_t count = 0;
    for (const char *p = begin; p != end; ++p)
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80)
            ++count;
    return count;
}

} // namespace

LogFileSink::LogFileSink(const std::filesystem::path &folder_path, std::uint64_t limit_bytes)
    : folder(folder_path), limit(limit_bytes)
{
    formatter_ = std::make_unique<LineFormatter>();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw std::runtime_error("cannot create the log folder " + shown(folder) + ": " + error.message());
    path = folder / "logs.txt";
    std::string reason;
    if (!open_file(&reason))
        throw std::runtime_error(reason);
}

LogFileSink::~LogFileSink()
{
    if (file)
        std::fclose(file);
}

bool LogFileSink::open_file(std::string *reason, std::optional<std::chrono::system_clock::time_point> known_start)
{
    std::error_code error;
    const bool existed = std::filesystem::exists(path, error);
    file = open_for_append(path);
    if (!file) {
        *reason = "cannot open the log file " + shown(path) + ": " + std::strerror(errno);
        return false;
    }
    const auto found_size = std::filesystem::file_size(path, error);
    size = error ? 0 : found_size;
    if (existed) {
        started = known_start ? *known_start : start_of_existing(path);
    } else {
        started = std::chrono::system_clock::now();
        date_creation(file, started);
    }
    return true;
}

std::string LogFileSink::rotated_name(std::chrono::system_clock::time_point at, int collision)
{
    using namespace std::chrono;
    const std::time_t seconds = system_clock::to_time_t(time_point_cast<system_clock::duration>(at));
    auto micros = duration_cast<microseconds>(at.time_since_epoch()).count() % 1000000;
    if (micros < 0)
        micros += 1000000;
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    std::string name = "logs." + std::string(stamp) + "_" + fmt::format("{:06}", micros);
    if (collision > 0)
        name += "." + std::to_string(collision + 1);
    return name + ".txt";
}

bool LogFileSink::rotate(std::string *reason)
{
    std::fclose(file);
    file = nullptr;
    std::error_code error;
    for (int collision = 0;; ++collision) {
        const auto target = folder / rotated_name(started, collision);
        if (std::filesystem::exists(target, error))
            continue;
        std::filesystem::rename(path, target, error);
        break;
    }
    // On Windows another program that holds the file without delete sharing
    // (one that follows the log as it grows, a virus scanner) refuses the
    // rename. The entry goes on into the file as it is, still started when it
    // was, and a later entry tries the rotation again.
    if (error)
        return open_file(reason, started);
    // The name is free: a fresh logs.txt, started now.
    return open_file(reason);
}

void LogFileSink::report_lost(const std::string &reason, const spdlog::memory_buf_t &entry)
{
    std::fprintf(stderr, "log file: %s; entry lost: %.*s", reason.c_str(), int(entry.size()), entry.data());
    std::fflush(stderr);
}

void LogFileSink::sink_it_(const spdlog::details::log_msg &msg)
{
    spdlog::memory_buf_t entry;
    formatter_->format(msg, entry);
    std::string reason;
    // A file deleted meanwhile gives way to a new logs.txt.
    if (file && lost_its_name(file)) {
        std::fclose(file);
        file = nullptr;
    }
    if (!file && !open_file(&reason)) {
        report_lost(reason, entry);
        return;
    }
    const std::uint64_t length = characters(entry.data(), entry.data() + entry.size());
    if (size + length > limit && !rotate(&reason)) {
        report_lost(reason, entry);
        return;
    }
    std::string bytes;
    bytes.reserve(entry.size() + 16);
    for (const char c : entry) {
        if (c == '\n')
            bytes.push_back('\r');
        bytes.push_back(c);
    }
    const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    const bool flushed = std::fflush(file) == 0;
    size += written;
    if (written != bytes.size() || !flushed)
        report_lost(std::string("cannot write the log file: ") + std::strerror(errno), entry);
}

void LogFileSink::flush_()
{
    if (file)
        std::fflush(file);
}

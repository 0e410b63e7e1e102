#pragma once

#include <spdlog/sinks/base_sink.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>

class QString;

// The log file "logs.txt": appended to, UTF-8, every line feed written as a
// carriage return and a line feed, each entry flushed at once. When an entry
// would take the file past `limit` bytes the file is renamed after the moment
// it was started (logs.2024-03-05_14-07-33_120000.txt, then .2, .3 ... for
// names already taken) and a fresh logs.txt takes the entry; while another
// program keeps the file from being renamed, the entry goes on into it and a
// later entry tries again.
class LogFileSink final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    // Creates `folder` with its parents and opens the file; throws
    // std::runtime_error with the reason when either fails.
    LogFileSink(const std::filesystem::path &folder, std::uint64_t limit);
    // The same for a folder given as Qt text (platform/log_file_sink_qt.cpp):
    // the sink itself needs no Qt, so that it builds where there is none.
    LogFileSink(const QString &folder, std::uint64_t limit);
    ~LogFileSink() override;

    std::filesystem::path file_path() const { return path; }
    // When the current file was started: the name its rotation will take.
    std::chrono::system_clock::time_point started_at() const { return started; }

    // The rotated name for a file started at `started`, as a bare file name
    // with `collision` counting the names already taken (0 for none).
    static std::string rotated_name(std::chrono::system_clock::time_point started, int collision);

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override;
    void flush_() override;

private:
    // Opens logs.txt, made anew when missing; a file found there is taken as
    // started at `known_start` when given, else as the file system dates it.
    bool open_file(std::string *reason,
                   std::optional<std::chrono::system_clock::time_point> known_start = std::nullopt);
    bool rotate(std::string *reason);
    void report_lost(const std::string &reason, const spdlog::memory_buf_t &entry);

    std::filesystem::path folder;
    std::filesystem::path path;
    std::uint64_t limit;
    std::FILE *file = nullptr;
    std::uint64_t size = 0;
    std::chrono::system_clock::time_point started;
};

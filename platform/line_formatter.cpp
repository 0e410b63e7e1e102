#include "platform/line_formatter.h"

#include <spdlog/details/log_msg.h>

#include <chrono>
#include <ctime>
#include <iterator>

const char *level_name(spdlog::level::level_enum level)
{
    switch (level) {
    case spdlog::level::trace: return "TRACE";
    case spdlog::level::debug: return "DEBUG";
    case spdlog::level::info: return "INFO";
    case spdlog::level::warn: return "WARNING";
    case spdlog::level::err: return "ERROR";
    case spdlog::level::critical: return "CRITICAL";
    default: return "";
    }
}

void LineFormatter::format(const spdlog::details::log_msg &msg, spdlog::memory_buf_t &dest)
{
    using namespace std::chrono;
    const auto since_epoch = msg.time.time_since_epoch();
    const std::time_t seconds = duration_cast<std::chrono::seconds>(since_epoch).count();
    // Cut, not rounded: 14:07:33.1209 is .120.
    auto millis = duration_cast<milliseconds>(since_epoch).count() % 1000;
    if (millis < 0)
        millis += 1000;
    // The broken-down local time changes once a second; a burn logs thousands
    // of lines in that time, and converting each anew costs more than the rest
    // of the line. Each formatter is used by one writer at a time.
    if (seconds != cached_second) {
#ifdef _WIN32
        localtime_s(&cached_local, &seconds);
#else
        localtime_r(&seconds, &cached_local);
#endif
        cached_second = seconds;
    }
    const std::tm &local = cached_local;
    fmt::format_to(std::back_inserter(dest), "{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03} | {:<8} | {}:{}:{} - ",
                   local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                   local.tm_sec, millis, level_name(msg.level), msg.source.filename ? msg.source.filename : "",
                   msg.source.funcname ? msg.source.funcname : "", msg.source.line);
    dest.append(msg.payload.begin(), msg.payload.end());
    dest.push_back('\n');
}

std::unique_ptr<spdlog::formatter> LineFormatter::clone() const
{
    return std::make_unique<LineFormatter>();
}

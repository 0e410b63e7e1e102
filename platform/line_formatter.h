#pragma once

#include <spdlog/formatter.h>

#include <ctime>

// One entry of the log: "2024-03-05 14:07:33.120 | INFO     | module:function:42 - message\n".
// The module travels in the entry's source file name, so that every line names
// the module of the code rather than a file of the build.
class LineFormatter final : public spdlog::formatter
{
public:
    void format(const spdlog::details::log_msg &msg, spdlog::memory_buf_t &dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;

private:
    std::time_t cached_second = -1;
    std::tm cached_local{};
};

const char *level_name(spdlog::level::level_enum level);

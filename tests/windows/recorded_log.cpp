/*
 * Appends each log call, its strings copied, to one list built on first use and handed out by
 * reference.
 */
#include "recorded_log.h"

#include "platform/log_call.h"

std::vector<LoggedEntry> &logged_entries()
{
    static std::vector<LoggedEntry> entries;
    return entries;
}

void logging::write(spdlog::level::level_enum level, const char *module, const char *function, int,
                    std::string_view message)
{
    logged_entries().push_back({module, function, level, std::string(message)});
}

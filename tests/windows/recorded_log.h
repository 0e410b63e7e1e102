#pragma once

// What the units under test logged: this program's own definition of the
// logging call (platform/log_call.h) keeps every entry here instead of
// writing it anywhere.

#include <spdlog/common.h>

#include <string>
#include <vector>

struct LoggedEntry
{
    std::string module;
    std::string function;
    spdlog::level::level_enum level;
    std::string message;
};

std::vector<LoggedEntry> &logged_entries();

#pragma once

// The logging call itself, without Qt: what a unit needs that logs ready-made
// UTF-8 text and nothing else. platform/logger.h adds the set-up of the
// outputs and the call for QString messages; the logger defines write()
// below, and a program that builds such a unit without the logger (the
// Windows test program) links a definition of its own.
//
//     namespace { constexpr char kLogModule[] = "libs.configs"; }
//     LOG_INFO(message);

#include <spdlog/common.h>

#include <string_view>

namespace logging {

void write(spdlog::level::level_enum level, const char *module, const char *function, int line,
           std::string_view message);
inline void write(spdlog::level::level_enum level, const char *module, const char *function, int line,
                  const char *message)
{
    write(level, module, function, line, std::string_view(message));
}

} // namespace logging

#define LOG_DEBUG(message) ::logging::write(spdlog::level::debug, kLogModule, __func__, __LINE__, (message))
#define LOG_INFO(message) ::logging::write(spdlog::level::info, kLogModule, __func__, __LINE__, (message))
#define LOG_WARNING(message) ::logging::write(spdlog::level::warn, kLogModule, __func__, __LINE__, (message))
#define LOG_ERROR(message) ::logging::write(spdlog::level::err, kLogModule, __func__, __LINE__, (message))

// The same with the function field given: for an operation whose name C++
// reserves as an identifier ("__daemon_task" is written, though the function
// is daemon_task()), and inside a lambda, where __func__ reads "operator()".
#define LOG_DEBUG_IN(function, message) ::logging::write(spdlog::level::debug, kLogModule, (function), __LINE__, (message))
#define LOG_INFO_IN(function, message) ::logging::write(spdlog::level::info, kLogModule, (function), __LINE__, (message))
#define LOG_WARNING_IN(function, message) ::logging::write(spdlog::level::warn, kLogModule, (function), __LINE__, (message))
#define LOG_ERROR_IN(function, message) ::logging::write(spdlog::level::err, kLogModule, (function), __LINE__, (message))

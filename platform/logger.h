#pragma once

// The one process-wide levelled logger. Every source file that logs names its
// module once:
//
//     namespace { constexpr char kLogModule[] = "libs.configs"; }
//
// and then writes LOG_INFO(message), where message is a QString or UTF-8 text.
// A call formats nothing itself: the entry, stamped with the time of the call,
// goes to a queue that one writer thread empties into every output.

#include "platform/log_call.h"

#include <QString>

#include <spdlog/common.h>

#include <cstdint>
#include <string_view>

namespace logging {

// Step 2 of the start-up: the logger with standard error as its only output
// (DEBUG and up). A logging call made before this brings it up by itself.
void init();

// Step 5 of the start-up: adds the file "logs.txt" in `folder` (created with
// its parents), INFO and up, rotated past `limit` bytes. Throws
// std::runtime_error with the reason when the folder or the file cannot be
// made.
void add_file_sink(const QString &folder, std::uint64_t limit = 10'000'000);

// Writes every queued entry and closes the outputs. Safe to call more than
// once; it also runs by itself at the normal end of the process. Entries
// logged afterwards go straight to standard error.
void shutdown();

// Waits until the writer thread has written everything queued so far (tests
// and the exit paths use it).
void drain();

// Extra outputs beside standard error and the file (tests record entries
// through one).
void add_sink(const spdlog::sink_ptr &sink);
void remove_sink(const spdlog::sink_ptr &sink);

// Beside the calls of platform/log_call.h, which take UTF-8 text: the same
// for a QString message.
void write(spdlog::level::level_enum level, const char *module, const char *function, int line,
           const QString &message);

} // namespace logging

#pragma once

// Text files of the program are read in the system's 8-bit (ANSI) code page
// on Windows. A byte sequence that is no character there makes the whole
// text unusable, as invalid UTF-8 does elsewhere: a lenient decoding would
// put U+FFFD in its place and take the file as good.

#ifdef _WIN32

#include <optional>
#include <string>
#include <string_view>

// `bytes` decoded in the system's ANSI code page and written as UTF-8; no
// value when any of it is not valid text in that code page.
std::optional<std::string> utf8_from_ansi_code_page(std::string_view bytes);

#endif

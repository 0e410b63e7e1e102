#pragma once

// The program path written first on the command line that started the
// process, from the wide command line. Windows hands argv[0] to the program
// through its 8-bit code page, where a folder named outside that code page
// (Chinese on a Western system) turns into "?"; the wide command line keeps
// every character. Elsewhere argv[0] is the system's own bytes and serves as
// it is.

#ifdef _WIN32

#include <string>
#include <vector>

// The elements of the wide command line, quotes removed as the system's own
// split removes them; empty when it cannot be split.
std::vector<std::wstring> wide_command_line_arguments();

// The first of them; empty when there is none.
std::wstring program_path_from_command_line();

#endif

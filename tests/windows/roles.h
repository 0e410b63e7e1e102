#pragma once

// What a copy of this program does when started as a helper (main.cpp reads
// the role from the wide command line). Each returns the copy's exit status.

#include <string>
#include <vector>

// tst_instance_mutex.cpp. Claims the instance mutex as the program does and
// ends without closing it; the status is the claim's last error.
int role_claim_mutex();
// Claims it, tells `ready` (a named event) and holds it until ended.
int role_hold_mutex(const std::vector<std::wstring> &arguments);

// tst_log_file.cpp. Writes which of two files it holds handles to, tells a
// named event and runs until another one is set.
int role_report_open_files(const std::vector<std::wstring> &arguments);

// tst_program_path.cpp. Writes its program path as the program reads it
// from the command line, and argv[0] as the C runtime hands it over.
int role_print_program_path(const std::vector<std::wstring> &arguments, const char *argv0);

// tst_output_pipe.cpp. Writes its lines to its standard output, the given
// number of times over, and exits with the given status.
int role_print_output(const std::vector<std::wstring> &arguments);
// Prints a line, starts a helper that shares its standard output, and exits
// with the given status (once the helper has printed, when it keeps the
// output open).
int role_print_through_a_helper(const std::vector<std::wstring> &arguments);
// That helper: prints twice once the tool has ended, or prints once and
// keeps the output open until released.
int role_output_helper(const std::vector<std::wstring> &arguments);
// Writes to its standard output which of the two pipe ends it holds.
int role_report_pipe_ends(const std::vector<std::wstring> &arguments);

// The Windows test program: doctest's runner, or a helper role when the
// first argument names one (roles.h).

#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>

#include "roles.h"

#include "platform/command_line.h"
#include "platform/windows_headers.h"

#include <cstdio>

int main(int argc, char **argv)
{
    // A crash ends the program with its status: nobody is there to close
    // the system's crash dialog (Wine's debugger would wait for a click).
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    // The helpers are given paths that the 8-bit argv would lose.
    const std::vector<std::wstring> arguments = wide_command_line_arguments();
    if (arguments.size() >= 2 && arguments[1].rfind(L"--role=", 0) == 0) {
        const std::wstring role = arguments[1].substr(7);
        const std::vector<std::wstring> rest(arguments.begin() + 2, arguments.end());
        if (role == L"claim-mutex")
            return role_claim_mutex();
        if (role == L"hold-mutex")
            return role_hold_mutex(rest);
        if (role == L"report-open-files")
            return role_report_open_files(rest);
        if (role == L"print-program-path")
            return role_print_program_path(rest, argc > 0 ? argv[0] : "");
        if (role == L"print-output")
            return role_print_output(rest);
        if (role == L"print-through-a-helper")
            return role_print_through_a_helper(rest);
        if (role == L"output-helper")
            return role_output_helper(rest);
        if (role == L"report-pipe-ends")
            return role_report_pipe_ends(rest);
        std::fprintf(stderr, "unknown role\n");
        return 2;
    }
    doctest::Context context(argc, argv);
    return context.run();
}

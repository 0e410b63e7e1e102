// The program's own path from the wide command line: the program started
// from a folder whose name lies outside the system's code page reads that
// name whole, where the C runtime's 8-bit argv[0] loses it.

#include "platform/command_line.h"

#include "child_process.h"
#include "roles.h"
#include "temporary_folder.h"

#include <doctest/doctest.h>

namespace fs = std::filesystem;

int role_print_program_path(const std::vector<std::wstring> &arguments, const char *argv0)
{
    if (arguments.size() != 1)
        return 2;
    write_bytes(arguments[0], utf8(program_path_from_command_line()) + "\n" + argv0);
    return 0;
}

TEST_CASE("program path: a folder with Chinese characters, read from the wide command line")
{
    const std::wstring folder_name = L"烧录工具 固件";
    REQUIRE(outside_code_page(folder_name));
    TemporaryFolder temporary;
    const fs::path folder = temporary.path() / folder_name;
    fs::create_directories(folder);
    const fs::path copy = folder / L"tovrimex-downloader.exe";
    REQUIRE(CopyFileW(own_program().c_str(), copy.c_str(), TRUE));
    const fs::path report = temporary.path() / L"program-path.txt";

    ChildProcess started(copy.wstring(), {L"--role=print-program-path", report.wstring()});
    REQUIRE_MESSAGE(started.started(), "CreateProcessW failed: " << started.start_error());
    REQUIRE(started.wait() == std::optional<DWORD>(0));

    const std::string text = read_bytes(report);
    const std::size_t line_end = text.find('\n');
    REQUIRE(line_end != std::string::npos);
    // Written first on the command line in quotes (the name has a blank),
    // read back without them.
    CHECK(text.substr(0, line_end) == utf8(copy.wstring()));
    // What the 8-bit argv makes of it: the reason for the wide one.
    CHECK(text.substr(line_end + 1) != utf8(copy.wstring()));
}

// The tool's output pipe on Windows, through the calls the tool runner makes:
// a copy of this program started with the pipe's write end as its standard
// output plays the tool, and the pipe is read the way the runner reads it,
// until every writer has closed it or until a bound after the tool's end.

#include "platform/output_pipe.h"

#include "child_process.h"
#include "roles.h"
#include "temporary_folder.h"

#include <doctest/doctest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// A helper that outlives the tool waits no longer than this for the test.
constexpr DWORD kHelperLifeMs = 120000;

// A pipe whose end never comes fails the test after this long instead of
// hanging it.
constexpr ULONGLONG kGiveUpMs = 60000;

bool write_out(const std::string &bytes)
{
    DWORD written = 0;
    return WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), DWORD(bytes.size()), &written, nullptr)
           && written == bytes.size();
}

std::wstring handle_text(HANDLE handle)
{
    return std::to_wstring(reinterpret_cast<ULONG_PTR>(handle));
}

HANDLE handle_from(const std::wstring &text)
{
    return reinterpret_cast<HANDLE>(ULONG_PTR(std::stoull(text)));
}

// Whether this process has a pipe by that handle value: an inherited handle
// keeps the value it has in the parent.
bool holds_pipe(HANDLE handle)
{
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) && GetFileType(handle) == FILE_TYPE_PIPE;
}

// A copy of this program in a role, started as the runner starts the tool:
// its standard output is the write end of a fresh pipe, and once it runs only
// it (and what it starts) holds that end.
class ToolOnPipe
{
public:
    explicit ToolOnPipe(const std::vector<std::wstring> &role_and_arguments, bool read_end_inheritable = false)
    {
        REQUIRE(make_output_pipe(pipe.ends));
        if (read_end_inheritable)
            REQUIRE(SetHandleInformation(pipe.ends.read, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT));
        std::vector<std::wstring> arguments = role_and_arguments;
        for (std::wstring &argument : arguments) {
            if (argument == L"{read}")
                argument = handle_text(pipe.ends.read);
            else if (argument == L"{write}")
                argument = handle_text(pipe.ends.write);
        }
        tool = std::make_unique<ChildProcess>(own_program(), arguments, true, pipe.ends.write);
        close_pipe_end(pipe.ends.write);
        REQUIRE_MESSAGE(tool->started(), "CreateProcessW failed: " << tool->start_error());
    }

    struct Read
    {
        std::string text;
        bool end_seen = false;
    };

    // As the runner reads: waits of at most 50 ms each, until the end of the
    // output, or until `bound_ms` after the tool itself ended.
    Read read_output(DWORD bound_ms)
    {
        Read read;
        bool open = true;
        std::optional<ULONGLONG> bound_at;
        const ULONGLONG give_up = GetTickCount64() + kGiveUpMs;
        while (open && GetTickCount64() < give_up) {
            if (!bound_at && !tool->running())
                bound_at = GetTickCount64() + bound_ms;
            if (bound_at && GetTickCount64() >= *bound_at)
                break;
            read.text += read_output_piece(pipe.ends.read, 50, open);
        }
        read.end_seen = !open;
        return read;
    }

    // What is left, once no writer is expected to hold the pipe any longer.
    Read read_rest()
    {
        Read read;
        bool open = true;
        const ULONGLONG give_up = GetTickCount64() + kGiveUpMs;
        while (open && GetTickCount64() < give_up)
            read.text += read_output_piece(pipe.ends.read, 50, open);
        read.end_seen = !open;
        return read;
    }

    HANDLE read_end() const { return pipe.ends.read; }
    ChildProcess &process() { return *tool; }

private:
    // Closed also when a check fails half way through the start.
    struct OwnedPipe
    {
        OutputPipe ends;
        ~OwnedPipe()
        {
            close_pipe_end(ends.read);
            close_pipe_end(ends.write);
        }
    };
    OwnedPipe pipe;
    std::unique_ptr<ChildProcess> tool;
};

// Named events that the test shares with a helper of the tool.
struct HelperEvents
{
    std::wstring ready_name = unique_object_name(L"helper-printed");
    std::wstring release_name = unique_object_name(L"helper-may-end");
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str());
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, release_name.c_str());

    HelperEvents() { REQUIRE((ready != nullptr && release != nullptr)); }
    HelperEvents(const HelperEvents &) = delete;
    HelperEvents &operator=(const HelperEvents &) = delete;
    // A helper never outlives the test that started it by long.
    ~HelperEvents()
    {
        SetEvent(release);
        CloseHandle(ready);
        CloseHandle(release);
    }
};

const std::string kToolLine = "Bus:Port 2:1-2\r\n";
const std::string kHelperLines[] = {"  - Boot stage : 2\r\n", "  - Secure boot : 0\r\n"};

} // namespace

int role_print_output(const std::vector<std::wstring> &arguments)
{
    if (arguments.size() < 2)
        return 2;
    const DWORD status = DWORD(std::stoul(arguments[0]));
    const unsigned long copies = std::stoul(arguments[1]);
    for (unsigned long copy = 0; copy < copies; ++copy) {
        for (std::size_t i = 2; i < arguments.size(); ++i) {
            if (!write_out(utf8(arguments[i]) + "\r\n"))
                return 3;
        }
    }
    return int(status);
}

int role_print_through_a_helper(const std::vector<std::wstring> &arguments)
{
    if (arguments.size() != 4)
        return 2;
    const std::wstring &mode = arguments[1];
    if (!write_out(kToolLine))
        return 3;
    // The helper waits on this for the tool's own end.
    HANDLE self = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE, TRUE,
                         0))
        return 4;
    ChildProcess helper(own_program(), {L"--role=output-helper", mode, handle_text(self), arguments[2], arguments[3]},
                        true, GetStdHandle(STD_OUTPUT_HANDLE));
    if (!helper.started())
        return 5;
    helper.leave_running();
    if (mode == L"keeps-output") {
        const HANDLE ready = OpenEventW(SYNCHRONIZE, FALSE, arguments[2].c_str());
        if (ready == nullptr || WaitForSingleObject(ready, 30000) != WAIT_OBJECT_0)
            return 6;
    }
    return int(std::stoul(arguments[0]));
}

int role_output_helper(const std::vector<std::wstring> &arguments)
{
    if (arguments.size() != 4)
        return 2;
    if (arguments[0] == L"prints-after-the-tool") {
        if (WaitForSingleObject(handle_from(arguments[1]), kHelperLifeMs) != WAIT_OBJECT_0)
            return 3;
        for (const std::string &line : kHelperLines) {
            if (!write_out(line))
                return 4;
        }
        return 7;
    }
    if (arguments[0] != L"keeps-output")
        return 2;
    // Keeps the output open, as a service that the tool leaves behind would.
    const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, arguments[2].c_str());
    const HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, arguments[3].c_str());
    if (ready == nullptr || release == nullptr || !write_out(kHelperLines[0]) || !SetEvent(ready))
        return 5;
    return WaitForSingleObject(release, kHelperLifeMs) == WAIT_OBJECT_0 ? 0 : 6;
}

int role_report_pipe_ends(const std::vector<std::wstring> &arguments)
{
    if (arguments.size() != 2)
        return 2;
    const HANDLE read = handle_from(arguments[0]);
    const HANDLE write = handle_from(arguments[1]);
    const std::string report = std::string("read end ") + (holds_pipe(read) ? "held" : "not held") + ", write end "
                               + (holds_pipe(write) ? "held" : "not held")
                               + (GetStdHandle(STD_OUTPUT_HANDLE) == write ? " as standard output" : "");
    return write_out(report) ? 0 : 3;
}

TEST_CASE("output pipe: a tool that prints and exits is read whole, then the end is seen")
{
    struct Case
    {
        const char *name;
        DWORD status;
        int copies;
        std::vector<std::wstring> lines;
    };
    const std::wstring x_line(1022, L'x');
    const std::wstring y_line(1022, L'y');
    const Case cases[] = {
        {"exit 0, nothing printed", 0, 1, {}},
        {"exit 1 with a report", 1, 1, {L"Bus:Port 2:1-2", L"  - Boot stage : 2"}},
        {"Chinese, bytes unchanged", 0, 1, {L"设备 COM3", L"进度\r 50"}},
        // Far beyond what the pipe holds: the tool waits on us many times.
        {"8 MiB", 0, 4096, {x_line, y_line}},
    };
    for (const Case &c : cases) {
        CAPTURE(c.name);
        std::string expected;
        for (int copy = 0; copy < c.copies; ++copy) {
            for (const std::wstring &line : c.lines)
                expected += utf8(line) + "\r\n";
        }
        std::vector<std::wstring> role{L"--role=print-output", std::to_wstring(c.status), std::to_wstring(c.copies)};
        role.insert(role.end(), c.lines.begin(), c.lines.end());
        ToolOnPipe tool(role);

        const ToolOnPipe::Read read = tool.read_output(3000);

        CHECK(read.end_seen);
        CHECK(read.text.size() == expected.size());
        // Compared whole, but a failure shows only the start of megabytes.
        INFO("read: ", read.text.substr(0, 200));
        CHECK((read.text == expected));
        // The exit status is taken after the output's end.
        CHECK(tool.process().wait() == std::optional<DWORD>(c.status));
    }
}

TEST_CASE("output pipe: a helper that the tool started prints twice after the tool's end")
{
    // The tool's own status counts, not the helper's (7).
    for (const DWORD status : {DWORD(0), DWORD(1)}) {
        CAPTURE(status);
        HelperEvents events;
        ToolOnPipe tool({L"--role=print-through-a-helper", std::to_wstring(status), L"prints-after-the-tool",
                         events.ready_name, events.release_name});

        // A bound far longer than the helper needs: the end must come from
        // the helper closing the pipe.
        const ToolOnPipe::Read read = tool.read_output(30000);

        CHECK(read.end_seen);
        CHECK(read.text == kToolLine + kHelperLines[0] + kHelperLines[1]);
        CHECK(tool.process().wait() == std::optional<DWORD>(status));
    }
}

TEST_CASE("output pipe: a helper that never closes the output holds reading only the bound")
{
    HelperEvents events;
    ToolOnPipe tool({L"--role=print-through-a-helper", L"0", L"keeps-output", events.ready_name, events.release_name});

    const ToolOnPipe::Read read = tool.read_output(300);

    CHECK(!read.end_seen);
    CHECK(read.text == kToolLine + kHelperLines[0]);
    CHECK(tool.process().wait(0) == std::optional<DWORD>(0));
    // A wait while the helper holds the pipe and writes nothing ends empty,
    // with the pipe still open.
    bool open = true;
    CHECK(read_output_piece(tool.read_end(), 100, open).empty());
    CHECK(open);

    // Once the helper goes, so does the last writer.
    REQUIRE(SetEvent(events.release));
    const ToolOnPipe::Read rest = tool.read_rest();
    CHECK(rest.end_seen);
    CHECK(rest.text.empty());
}

TEST_CASE("output pipe: the tool holds the write end as its standard output, and not the read end")
{
    SUBCASE("as the pipe is made")
    {
        ToolOnPipe tool({L"--role=report-pipe-ends", L"{read}", L"{write}"});
        DWORD flags = 0;
        REQUIRE(GetHandleInformation(tool.read_end(), &flags));
        CHECK((flags & HANDLE_FLAG_INHERIT) == 0);

        const ToolOnPipe::Read read = tool.read_output(3000);

        CHECK(read.end_seen);
        CHECK(read.text == "read end not held, write end held as standard output");
        CHECK(tool.process().wait() == std::optional<DWORD>(0));
    }
    SUBCASE("what the report shows of a read end left inheritable")
    {
        ToolOnPipe tool({L"--role=report-pipe-ends", L"{read}", L"{write}"}, true);

        const ToolOnPipe::Read read = tool.read_output(3000);

        CHECK(read.text == "read end held, write end held as standard output");
        CHECK(tool.process().wait() == std::optional<DWORD>(0));
    }
}

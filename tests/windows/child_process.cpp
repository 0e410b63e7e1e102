/*
 * Builds a command line that splits back into the same arguments, starts a child from it and keeps
 * the process handle as the object's only link to that child. A failed start leaves the handle
 * null, so running() answers false and wait() gives nothing. Otherwise the destructor ends a child
 * that still runs and closes the handle, unless leave_running() gave it up first.
 */
#include "child_process.h"

#include <atomic>

std::wstring own_program()
{
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    path.resize(length);
    return path;
}

std::wstring quoted(const std::wstring &argument)
{
    // Backslashes count only before a quote: there they are doubled, and the
    // quote itself gets one more.
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // For one backslash followed by a quote, this writes 2 * 1 + 1 = 3 backslashes before the
        // quote; before any other character the count stays as it was.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    // Trailing backslashes are doubled too, or the last one would escape the closing quote.
    out.append(2 * backslashes, L'\\');
    out.push_back(L'"');
    return out;
}

ChildProcess::ChildProcess(const std::wstring &program, const std::vector<std::wstring> &arguments,
                           bool inherit_handles, HANDLE output)
{
    std::wstring command_line = quoted(program);
    for (const std::wstring &argument : arguments)
        command_line += L" " + quoted(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (output != nullptr) {
        startup.dwFlags |= STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, inherit_handles ? TRUE : FALSE, 0,
                        nullptr, nullptr, &startup, &info)) {
        error = GetLastError();
        info = {};
        return;
    }
    CloseHandle(info.hThread);
    info.hThread = nullptr;
}

ChildProcess::~ChildProcess()
{
    if (!started())
        return;
    if (running())
        terminate();
    CloseHandle(info.hProcess);
}

bool ChildProcess::running() const
{
    return started() && WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> ChildProcess::wait(DWORD deadline_ms)
{
    if (!started() || WaitForSingleObject(info.hProcess, deadline_ms) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD status = 0;
    if (!GetExitCodeProcess(info.hProcess, &status))
        return std::nullopt;
    return status;
}

void ChildProcess::terminate()
{
    TerminateProcess(info.hProcess, 99);
    // TerminateProcess returns before the child is gone, so wait for its real end.
    WaitForSingleObject(info.hProcess, 60000);
}

void ChildProcess::leave_running()
{
    if (started())
        CloseHandle(info.hProcess);
    // With the handle cleared, the destructor finds nothing to end.
    info = {};
}

std::optional<DWORD> run_role(const std::vector<std::wstring> &role_and_arguments)
{
    ChildProcess child(own_program(), role_and_arguments);
    return child.wait();
}

std::wstring unique_object_name(const std::wstring &what)
{
    static std::atomic<int> counter{0};
    // The process id separates concurrent runs, the counter separates calls within one.
    return L"Local\\tovrimex-windows-tests-" + std::to_wstring(GetCurrentProcessId()) + L"-"
           + std::to_wstring(++counter) + L"-" + what;
}

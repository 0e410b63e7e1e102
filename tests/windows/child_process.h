#pragma once

// Copies of this test program started as helpers, in roles of their own
// (main.cpp hands them out): a second claimant of the mutex, a tool that
// reports the files it holds, the program started from another folder, a
// tool that writes into a pipe of ours.

#include "platform/windows_headers.h"

#include <optional>
#include <string>
#include <vector>

// This program's own file.
std::wstring own_program();

// One argument as the system's split of a command line reads it back.
std::wstring quoted(const std::wstring &argument);

class ChildProcess
{
public:
    // Starts `program` with `arguments`, the program path written first as
    // the command line's own first element; `inherit_handles` as
    // CreateProcessW's bInheritHandles. `output`, when given, becomes the
    // child's standard output and standard error, as the tool runner hands
    // over its pipe (an inheritable handle, with `inherit_handles` set).
    // started() tells whether it ran.
    ChildProcess(const std::wstring &program, const std::vector<std::wstring> &arguments,
                 bool inherit_handles = false, HANDLE output = nullptr);
    ~ChildProcess(); // ends the child if it still runs
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool started() const { return info.hProcess != nullptr; }
    DWORD start_error() const { return error; }
    bool running() const;
    // The exit status once the child ended within `deadline_ms`.
    std::optional<DWORD> wait(DWORD deadline_ms = 60000);
    void terminate();
    // Lets the child run on by itself once this object goes.
    void leave_running();

private:
    PROCESS_INFORMATION info{};
    DWORD error = 0;
};

// A copy of this program in `role`, run to its end: its exit status.
std::optional<DWORD> run_role(const std::vector<std::wstring> &role_and_arguments);

// A name for a kernel object that no other run of the tests uses.
std::wstring unique_object_name(const std::wstring &what);

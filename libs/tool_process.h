#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QProcess;

enum class ToolOutput {
    Separate, // standard output read, standard error dropped
    Merged,   // standard error in the same pipe as standard output
};

// One run of the upgrade tool, started the one way the program starts it, and
// its output read to the end.
//
// The output goes through a pipe of our own rather than the process object's:
// the process object stops reading the moment it sees the tool exit, and a
// helper that the tool started may still be writing then. Reading goes on
// until every writer has closed the pipe, or until a bounded time after the
// tool itself ended, whichever comes first.
class ToolRun
{
public:
    ToolRun();
    // Closes our end of the output; a tool still running is killed unless it
    // was left running.
    ~ToolRun();
    ToolRun(const ToolRun &) = delete;
    ToolRun &operator=(const ToolRun &) = delete;

    // `exec_cmd[0]` (the tool's path by the platform's rules) names the program
    // and the other elements are its arguments, handed over unchanged with no
    // command interpreter in between. The child gets no input, shows no
    // console window, inherits the current directory and the environment, and
    // ignores SIGPIPE, so that a write after we stopped reading fails instead
    // of ending it. Returns whether the program started.
    bool start(const QStringList &exec_cmd, ToolOutput output);

    enum class End {
        Finished, // the output ended and the tool exited: succeeded() tells how
        Stopped,  // *stop was set on the way
        Overdue,  // the tool was still running at the deadline
    };
    // Hands the output to `take` piece by piece as it arrives, then waits for
    // the tool to exit.
    End read_to_end(const std::function<void(const QByteArray &)> &take, const std::atomic<bool> *stop = nullptr,
                    QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

    // The tool exited normally with status 0.
    bool succeeded() const;

    void kill();

    // Lets a running tool go on by itself when the engine goes away in the
    // middle of a run: the process object is never destroyed, since destroying
    // it would kill the tool, possibly half way through writing a board. What
    // the tool still writes fails without harm to it.
    void leave_running();

    // How long the output may go on after the tool itself ended.
    static void set_output_after_exit_for_tests(std::chrono::milliseconds limit);

private:
    void close_output();
    bool tool_running();

    std::unique_ptr<QProcess> process;
#ifdef _WIN32
    void *read_end = nullptr;
#else
    int read_end = -1;
#endif
};

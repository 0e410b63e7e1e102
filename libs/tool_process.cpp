#include "libs/tool_process.h"

#include <QDir>
#include <QProcess>

#include <algorithm>
#include <cstdint>
#include <optional>

#ifdef _WIN32
#include "platform/output_pipe.h"

#include <mutex>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace {

// Output may go on this long after the tool itself ended. A helper that the
// tool started writes its last lines within moments of the tool's end; three
// seconds leave ample room for that on a busy machine. A helper that keeps the
// output open for good (a service that the tool leaves behind) then costs each
// run three seconds, not the window's or the worker's thread for good.
constexpr auto kOutputAfterExit = std::chrono::milliseconds(3000);
std::atomic<std::int64_t> output_after_exit_ms{kOutputAfterExit.count()};

// How long one wait for output lasts before the tool's state and the stop
// flag are looked at again.
constexpr int kWaitSliceMs = 50;

#ifdef _WIN32
// CreateProcess hands every inheritable handle to the new process: the write
// end made inheritable for one tool would also reach a tool that another
// thread starts meanwhile, and keep this tool's output open while that one
// runs. Starts take turns while such an end exists.
std::mutex inheritable_end;

QByteArray read_piece(void *pipe, int wait_ms, bool &open)
{
    return QByteArray::fromStdString(read_output_piece(pipe, DWORD(wait_ms), open));
}
#else
// Descriptors 0 to 2 become the child's standard streams before our own
// redirection runs; a pipe end there (a program started with one of them
// closed) would be lost on the way.
int above_standard_streams(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

constexpr std::size_t kPieceBytes = 64 * 1024;

QByteArray read_piece(int fd, int wait_ms, bool &open)
{
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, wait_ms) <= 0)
        return {}; // nothing yet, or a signal came
    char buffer[kPieceBytes];
    ssize_t got = 0;
    do {
        got = ::read(fd, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        open = false; // every writer has closed the pipe
        return {};
    }
    return QByteArray(buffer, qsizetype(got));
}
#endif

} // namespace

ToolRun::ToolRun() : process(std::make_unique<QProcess>())
{
}

ToolRun::~ToolRun()
{
    close_output();
}

bool ToolRun::start(const QStringList &exec_cmd, ToolOutput output)
{
    if (exec_cmd.isEmpty())
        return false;
    // A relative tool path is meant from the current directory; made absolute
    // here, it can never turn into a search along PATH.
    const QString program = QDir::current().absoluteFilePath(exec_cmd.first());
    process->setProgram(program);
    process->setArguments(exec_cmd.mid(1));
    process->setStandardInputFile(QProcess::nullDevice());
    // The process object's own channels get nothing: the tool writes into our
    // pipe, and a collected run's standard error is not wanted.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const bool merged = output == ToolOutput::Merged;

#ifdef _WIN32
    std::lock_guard turn(inheritable_end);
    OutputPipe pipe;
    if (!make_output_pipe(pipe))
        return false;
    read_end = pipe.read;
    const HANDLE write = pipe.write;
    // QProcess already quotes each argument by the rules that the child's
    // command line parser undoes; this keeps the console window away and
    // hands the child our pipe.
    process->setCreateProcessArgumentsModifier([write, merged](QProcess::CreateProcessArguments *arguments) {
        arguments->flags |= CREATE_NO_WINDOW;
        arguments->inheritHandles = true;
        arguments->startupInfo->dwFlags |= STARTF_USESTDHANDLES;
        arguments->startupInfo->hStdOutput = write;
        if (merged)
            arguments->startupInfo->hStdError = write;
    });
    process->start(QIODevice::ReadOnly);
    const bool started = process->waitForStarted(-1);
    // From now on only the tool, and what it starts, hold the write end.
    close_pipe_end(pipe.write);
    return started;
#else
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    read_end = above_standard_streams(ends[0]);
    const int write_end = above_standard_streams(ends[1]);
    if (read_end < 0 || write_end < 0) {
        if (write_end >= 0)
            ::close(write_end);
        return false;
    }
    // Runs in the child between fork and exec, after QProcess has set up the
    // standard streams: async-signal-safe calls only. The write end itself is
    // closed by the exec; its copies on 1 (and 2) stay.
    process->setChildProcessModifier([write_end, merged] {
        // QProcess restores the default action, which ends the tool at its
        // first write once nobody reads, as when the program ends mid-burn.
        ::signal(SIGPIPE, SIG_IGN);
        while (::dup2(write_end, STDOUT_FILENO) < 0 && errno == EINTR) {
        }
        while (merged && ::dup2(write_end, STDERR_FILENO) < 0 && errno == EINTR) {
        }
    });
    process->start(QIODevice::ReadOnly);
    const bool started = process->waitForStarted(-1);
    // From now on only the tool, and what it starts, hold the write end.
    ::close(write_end);
    return started;
#endif
}

bool ToolRun::tool_running()
{
    if (process->state() == QProcess::NotRunning)
        return false;
    process->waitForFinished(0);
    return process->state() != QProcess::NotRunning;
}

ToolRun::End ToolRun::read_to_end(const std::function<void(const QByteArray &)> &take,
                                  const std::atomic<bool> *stop, QDeadlineTimer deadline)
{
    // Runs from the tool's own end; until then the output has no bound.
    std::optional<QDeadlineTimer> output_bound;
    // The tool's state is looked at every slice, also while output streams in.
    QDeadlineTimer next_look(0);
#ifdef _WIN32
    bool open = read_end != nullptr;
#else
    bool open = read_end >= 0;
#endif
    while (open) {
        if (stop && stop->load())
            return End::Stopped;
        if (!output_bound && next_look.hasExpired()) {
            next_look.setRemainingTime(kWaitSliceMs);
            if (!tool_running())
                output_bound = QDeadlineTimer(output_after_exit_ms.load());
            else if (deadline.hasExpired())
                return End::Overdue;
        }
        if (output_bound && output_bound->hasExpired())
            break;
        const QByteArray piece = read_piece(read_end, kWaitSliceMs, open);
        if (!piece.isEmpty())
            take(piece);
    }
    close_output();
    while (tool_running()) {
        if (stop && stop->load())
            return End::Stopped;
        if (deadline.hasExpired())
            return End::Overdue;
        const qint64 left = deadline.isForever() ? kWaitSliceMs : deadline.remainingTime();
        process->waitForFinished(int(std::clamp<qint64>(left, 1, kWaitSliceMs)));
    }
    return End::Finished;
}

bool ToolRun::succeeded() const
{
    return process && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}

void ToolRun::kill()
{
    close_output();
    process->kill();
    process->waitForFinished(-1);
}

void ToolRun::leave_running()
{
    close_output();
    if (process->state() == QProcess::NotRunning)
        return;
    process.release();
}

void ToolRun::close_output()
{
#ifdef _WIN32
    close_pipe_end(read_end);
#else
    if (read_end >= 0)
        ::close(read_end);
    read_end = -1;
#endif
}

void ToolRun::set_output_after_exit_for_tests(std::chrono::milliseconds limit)
{
    output_after_exit_ms.store(limit.count());
}

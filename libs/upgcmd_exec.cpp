#include "libs/chip_burn.h"

#include "libs/path.h"
#include "libs/printed.h"
#include "libs/tool_process.h"
#include "platform/logger.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

constexpr char kLogModule[] = "libs.chip_burn";

// Every collected run (listing, serial-port query, reset, image description)
// ends within this bound: a tool that hangs must neither freeze the window,
// which describes images in its own thread, nor stop every later scan and
// burn of the worker. A burn is not collected and keeps no bound.
std::atomic<std::int64_t> collect_timeout_ms{60'000};

// How long one wait for the tool may last before the pipes are emptied into
// our buffers again; the tool never stalls on a full pipe meanwhile, since
// the wait itself reads both.
constexpr int kWaitSliceMs = 100;

QStringList words(const QString &text)
{
    QStringList result;
    QString word;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!word.isEmpty())
                result.append(word);
            word.clear();
        } else {
            word.append(c);
        }
    }
    if (!word.isEmpty())
        result.append(word);
    return result;
}

QString limit_text(std::int64_t ms)
{
    if (ms % 1000 == 0)
        return QStringLiteral("%1 s").arg(ms / 1000);
    return QStringLiteral("%1 ms").arg(ms);
}

QString decoded(const QByteArray &bytes)
{
    // The tool writes in the code page of programs that are not Unicode;
    // fromLocal8Bit is that code page on Windows and the locale's elsewhere.
    // Bytes that are not valid there become replacement characters.
    QString text = QString::fromLocal8Bit(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

std::pair<bool, QString> ChipBurn::upgcmd_exec(const QStringList &cmd)
{
    return upgcmd_exec(cmd, nullptr);
}

std::pair<bool, QString> ChipBurn::upgcmd_exec(const QStringList &cmd, const std::atomic<bool> *stop)
{
    QStringList exec_cmd{prj_path().upgcmd()};
    exec_cmd += cmd;
    LOG_DEBUG(QStringLiteral("exec command: ") + printed(exec_cmd));

    auto process = std::make_unique<QProcess>();
    if (!start_tool(*process, exec_cmd, ToolOutput::Separate))
        return {false, QString()};

    const std::int64_t limit = collect_timeout_ms.load();
    const QDeadlineTimer deadline(limit);
    QByteArray output;
    while (process->state() != QProcess::NotRunning) {
        if (stop && stop->load()) {
            leave_running(std::move(process));
            return {false, QString()};
        }
        if (deadline.hasExpired()) {
            process->kill();
            process->waitForFinished(-1);
            LOG_ERROR(QStringLiteral("exec command did not end within %1, killed: ").arg(limit_text(limit))
                      + printed(exec_cmd));
            return {false, QString()};
        }
        process->waitForFinished(int(std::clamp<std::int64_t>(deadline.remainingTime(), 1, kWaitSliceMs)));
        output += process->readAllStandardOutput();
        process->readAllStandardError(); // nothing of it is wanted
    }
    output += process->readAllStandardOutput();
    const bool success = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    return {success, decoded(output)};
}

std::pair<bool, QString> ChipBurn::upgcmd_exec(const QString &cmd)
{
    return upgcmd_exec(words(cmd));
}

void ChipBurn::set_collect_timeout_for_tests(std::chrono::milliseconds limit)
{
    collect_timeout_ms.store(limit.count());
}

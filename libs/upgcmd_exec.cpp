#include "libs/chip_burn.h"

#include "libs/path.h"
#include "libs/printed.h"
#include "libs/tool_process.h"
#include "platform/logger.h"

#include <QDeadlineTimer>

#include <atomic>

namespace {

constexpr char kLogModule[] = "libs.chip_burn";

// Every collected run (listing, serial-port query, reset, image description)
// ends within this bound: a tool that hangs must neither freeze the window,
// which describes images in its own thread, nor stop every later scan and
// burn of the worker. A burn is not collected and keeps no bound.
std::atomic<std::int64_t> collect_timeout_ms{60'000};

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
    // Without a stop flag a run always has its result.
    return *upgcmd_exec(cmd, nullptr);
}

std::optional<std::pair<bool, QString>> ChipBurn::upgcmd_exec(const QStringList &cmd, const std::atomic<bool> *stop)
{
    QStringList exec_cmd{prj_path().upgcmd()};
    exec_cmd += cmd;
    LOG_DEBUG(QStringLiteral("exec command: ") + printed(exec_cmd));

    ToolRun run;
    if (!run.start(exec_cmd, ToolOutput::Separate))
        return std::pair{false, QString()};

    const std::int64_t limit = collect_timeout_ms.load();
    QByteArray output;
    switch (run.read_to_end([&output](const QByteArray &piece) { output += piece; }, stop, QDeadlineTimer(limit))) {
    case ToolRun::End::Stopped:
        run.leave_running();
        return std::nullopt;
    case ToolRun::End::Overdue:
        run.kill();
        LOG_ERROR(QStringLiteral("exec command did not end within %1, killed: ").arg(limit_text(limit))
                  + printed(exec_cmd));
        return std::pair{false, QString()};
    case ToolRun::End::Finished:
        break;
    }
    return std::pair{run.succeeded(), decoded(output)};
}

std::pair<bool, QString> ChipBurn::upgcmd_exec(const QString &cmd)
{
    return upgcmd_exec(words(cmd));
}

void ChipBurn::set_collect_timeout_for_tests(std::chrono::milliseconds limit)
{
    collect_timeout_ms.store(limit.count());
}

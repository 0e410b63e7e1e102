#include "libs/tool_process.h"

#include "platform/native_path.h"

#include <QDir>
#include <QProcess>

#ifdef _WIN32
#include <windows.h>
#endif

bool start_tool(QProcess &process, const QStringList &exec_cmd, ToolOutput output)
{
    if (exec_cmd.isEmpty())
        return false;
    // A relative tool path is meant from the current directory; made absolute
    // here, it can never turn into a search along PATH.
    const QString program = QDir::current().absoluteFilePath(native_path(exec_cmd.first()));
    process.setProgram(program);
    process.setArguments(exec_cmd.mid(1));
    process.setProcessChannelMode(output == ToolOutput::Merged ? QProcess::MergedChannels
                                                               : QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
#ifdef _WIN32
    // QProcess already quotes each argument by the rules that the child's
    // command line parser undoes; this only keeps the console window away.
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *arguments) {
        arguments->flags |= CREATE_NO_WINDOW;
    });
#endif
    process.start(QIODevice::ReadOnly);
    return process.waitForStarted(-1);
}

void leave_running(std::unique_ptr<QProcess> process)
{
    process.release();
}

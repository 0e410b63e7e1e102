#pragma once

#include <QStringList>

#include <memory>

class QProcess;

enum class ToolOutput {
    Separate, // standard output and standard error in pipes of their own
    Merged,   // standard error in the same pipe as standard output
};

// Starts the upgrade tool the one way the program starts it: `exec_cmd[0]`
// (the tool's path in the Windows form) names the program and the other
// elements are its arguments, handed over unchanged with no command
// interpreter in between. The child gets no input, shows no console window,
// and inherits the current directory and the environment. Returns whether the
// program started; when it did not, `process` holds the error.
bool start_tool(QProcess &process, const QStringList &exec_cmd, ToolOutput output);

// Lets a running tool go on by itself when the engine goes away in the middle
// of a run: the process object is never destroyed, since destroying it would
// kill the tool, possibly half way through writing a board.
void leave_running(std::unique_ptr<QProcess> process);

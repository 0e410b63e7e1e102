#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <utility>

// The burn engine: everything that runs the upgrade tool goes through it.
class ChipBurn
{
public:
    // Runs the tool once, to its end, with `cmd` as its arguments, each handed
    // over unchanged, and returns (exit status is 0, standard output). The
    // output is decoded in the system's 8-bit code page with "\n" as the only
    // line end; standard error is dropped. A tool that cannot be started
    // gives (false, ""). A run that has not ended within the collect timeout
    // (60 s) is killed and gives (false, ""). Callable from any thread; two
    // calls at once run two tools.
    static std::pair<bool, QString> upgcmd_exec(const QStringList &cmd);
    // The same for a command text: its words, cut at every run of white
    // space, are the arguments ("shcmd reset" -> "shcmd", "reset").
    static std::pair<bool, QString> upgcmd_exec(const QString &cmd);

    // Lets a test wait less than the 60 s for a tool that never ends.
    static void set_collect_timeout_for_tests(std::chrono::milliseconds limit);
};

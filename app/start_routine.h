#pragma once

#include <QWidget>

#include <functional>
#include <memory>

// The program's start-up, from the bare process to the end of the event loop:
// logger, paths, settings, the handler of uncaught errors, the log file, the
// application object, the main window that `make_window` builds (and shows),
// the event loop. Returns the process's exit status: the event loop's result,
// or 1 when the start-up failed.
using WindowFactory = std::function<std::unique_ptr<QWidget>()>;
int run_start_routine(int &argc, char **argv, const WindowFactory &make_window);

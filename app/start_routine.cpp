#include "app/start_routine.h"

#include "app/exception_hook.h"
#include "app/fatal_message_hook.h"
#include "app/single_application.h"
#include "libs/configs.h"
#include "libs/path.h"
#include "platform/command_line.h"
#include "platform/logger.h"

#include <QString>

#include <atomic>
#include <cstdio>
#include <exception>

namespace {
constexpr char kLogModule[] = "main";
}

int run_start_routine(int &argc, char **argv, const WindowFactory &make_window)
{
    logging::init();
    try {
#ifdef _WIN32
        make_prj_path(QString::fromStdWString(program_path_from_command_line()));
#else
        make_prj_path(argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString());
#endif
        make_configs();
    } catch (const std::exception &error) {
        // No handler of ours and no log file yet: the reason goes to standard
        // error only.
        std::fprintf(stderr, "Tovrimex Downloader cannot start: %s\n", error.what());
        logging::shutdown();
        return 1;
    }

    // From here on every error that escapes goes to custom_excepthook, with
    // the step it arose in; an error before the event loop ends the process.
    // A fatal message of the toolkit (no window system, for one) ends the
    // start-up the same way, through the handler.
    std::atomic<const char *> step = "main: adding the log file";
    const FatalMessageHook fatal_messages(step);
    int status = 1;
    try {
        logging::add_file_sink(prj_path().log());
        // The start-up's own lines name the program's top level as their
        // function, as the lines of the main module always have.
        logging::write(spdlog::level::info, kLogModule, "main", __LINE__, "Start Tovrimex burn");

        step = "main: constructing the application";
        SingleApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        step = "main: constructing the main window";
        const std::unique_ptr<QWidget> window = make_window();
        QApplication::setQuitOnLastWindowClosed(true);
        step = "main: running the event loop";
        status = app.exec();
        step = "main: closing the main window";
    } catch (...) {
        report_uncaught_exception(QString::fromUtf8(step.load()));
        logging::shutdown();
        return 1;
    }
    logging::shutdown();
    return status;
}

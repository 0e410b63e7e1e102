// The program's own start routine with a main window chosen by the first
// argument, for process tests of states that the built program cannot be
// steered into from outside: a window whose construction or whose events
// fail, a handler that fails while the window is being made, a fatal message
// on another thread while the window's thread waits (alone, or while one
// more thread logs without pause), and the real main window with a
// serial-port query or a burn under way.
//
//     start_host [window-throws | event-throws | handler-throws-while-constructing
//                 | fatal-on-another-thread | fatal-while-another-thread-logs
//                 | query | burn]

#include "app/exception_hook.h"
#include "app/my_designer.h"
#include "app/start_routine.h"
#include "platform/log_call.h"

#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <QTimerEvent>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {
constexpr char kLogModule[] = "tests.start_host";

// Fails in the first timer event that reaches it, a window event that no
// handler boundary of the program wraps.
class ThrowingWindow : public QMainWindow
{
public:
    ThrowingWindow()
    {
        setWindowTitle(QStringLiteral("Throwing window"));
        show();
        startTimer(50);
    }

protected:
    void timerEvent(QTimerEvent *) override { throw std::runtime_error("timer event failed"); }
};

std::atomic<int> flood_entries{0};

// Logs as fast as the queue takes entries, until the process ends, so that
// this thread is inside a logging call at any moment.
[[noreturn]] void flood_the_log()
{
    for (;;) {
        LOG_INFO("the log is flooded");
        ++flood_entries;
    }
}

// Once the event loop runs, the window's thread waits for a thread of its
// own that gives up with a fatal message: only the report can end the
// process, and it must not need the window's thread for it. With `flood`, a
// third thread logs without pause meanwhile, and the report must still reach
// the file before the process ends.
class FatalOnAnotherThreadWindow : public QMainWindow
{
public:
    explicit FatalOnAnotherThreadWindow(bool flood)
    {
        setWindowTitle(flood ? QStringLiteral("Fatal while another thread logs")
                             : QStringLiteral("Fatal on another thread"));
        show();
        QTimer::singleShot(0, this, [flood] {
            if (flood)
                std::thread(flood_the_log).detach();
            std::thread worker([flood] {
                if (!flood)
                    qFatal("the worker cannot go on");
                // The flood is under way, not merely started.
                while (flood_entries.load() < 100)
                    std::this_thread::yield();
                qFatal("the worker cannot go on while another thread logs");
            });
            worker.join();
        });
    }
};

} // namespace

int main(int argc, char *argv[])
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    return run_start_routine(argc, argv, [mode]() -> std::unique_ptr<QWidget> {
        if (mode == QLatin1String("window-throws"))
            throw std::runtime_error("the window cannot be made");
        if (mode == QLatin1String("event-throws"))
            return std::make_unique<ThrowingWindow>();
        if (mode == QLatin1String("fatal-on-another-thread"))
            return std::make_unique<FatalOnAnotherThreadWindow>(false);
        if (mode == QLatin1String("fatal-while-another-thread-logs"))
            return std::make_unique<FatalOnAnotherThreadWindow>(true);
        if (mode == QLatin1String("handler-throws-while-constructing"))
            guarded_call("MyDesigner::__img_path_change", [] { throw std::runtime_error("description failed"); });
        auto window = std::make_unique<MyDesigner>();
        if (mode == QLatin1String("query"))
            window->chip_burn->detect_uart_device_info(QStringLiteral("COM3"));
        if (mode == QLatin1String("burn"))
            window->chip_burn->burn_img(QStringLiteral("2:1-2"), std::nullopt, QStringLiteral("demo.img"));
        return window;
    });
}

// The tool's own start-up (the start routine and the main window of the
// program), which startup_bench times: at the first expose or paint of the
// main window it prints "shown <steady clock in ns>" and ends as a closed
// window does.

#include "app/my_designer.h"
#include "app/start_routine.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

class FirstShow : public QObject
{
public:
    explicit FirstShow(QWidget *&window) : window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!seen && window != nullptr
            && ((event->type() == QEvent::Expose && watched == window->windowHandle())
                || (event->type() == QEvent::Paint && watched == window))) {
            seen = true;
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::printf("shown %lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    QWidget *&window;
    bool seen = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QWidget *shown = nullptr;
    std::unique_ptr<FirstShow> probe;
    return run_start_routine(argc, argv, [&]() -> std::unique_ptr<QWidget> {
        probe = std::make_unique<FirstShow>(shown);
        qApp->installEventFilter(probe.get());
        auto window = std::make_unique<MyDesigner>();
        shown = window.get();
        return window;
    });
}

// The tool's own start-up (the start routine and the main window of the
// program), which startup_bench times: at the first expose or paint of the
// main window it prints "shown <steady clock in ns>" and ends as a closed
// window does.

#include "app/my_designer.h"
#include "app/start_routine.h"
#include "first_show.h"

#include <QApplication>

#include <memory>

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

// The floor of startup_bench: a minimal Qt Widgets program that shows an
// empty main window, timed the same way as the tool.

#include "first_show.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    QWidget *const shown = &window;
    FirstShow probe(shown);
    app.installEventFilter(&probe);
    window.show();
    return app.exec();
}

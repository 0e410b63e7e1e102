// The floor of startup_bench: a minimal Qt Widgets program that shows an
// empty main window, timed the same way as the tool.

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>

namespace {

class FirstShow : public QObject
{
public:
    explicit FirstShow(QWidget &window) : window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!seen && ((event->type() == QEvent::Expose && watched == window.windowHandle())
                      || (event->type() == QEvent::Paint && watched == &window))) {
            seen = true;
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::printf("shown %lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    QWidget &window;
    bool seen = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    FirstShow probe(window);
    app.installEventFilter(&probe);
    window.show();
    return app.exec();
}

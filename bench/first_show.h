#pragma once

// FirstShow: the one measurement that startup_bench makes of both of its
// programs, so that the tool and the floor are timed alike. At the first
// expose or paint of `window` (a pointer that may still be empty while the
// application is set up) it prints "shown <steady clock in ns>" and ends the
// event loop as a closed window does.

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>

class FirstShow : public QObject
{
public:
    explicit FirstShow(QWidget *const &window) : window(window) {}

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
    QWidget *const &window;
    bool seen = false;
};

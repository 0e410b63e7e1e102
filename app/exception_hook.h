#pragma once

// The program's last word on an error that nothing else caught in the GUI
// thread: it is logged and the application asked to quit.
//
// C++ has no process-wide hook for an exception that leaves an event handler
// (Qt gives no defined behaviour for one that leaves a slot), so every
// handler of ours is entered through guarded_call(), which hands whatever
// escapes it to custom_excepthook. The application object's notify() is the
// last net for events that reach no handler of ours.

#include <QString>
#include <QStringList>

#include <utility>

// Logs at ERROR "Error catch! message:", "\r\n" and the trace text: the lines
// of `exc_tb` (where the error arose, outermost first), then "`exc_type`:
// `exc_value`", each line ending with "\n". Then, in the application's own
// thread, asks the application to quit, which has no effect while no event
// loop runs; elsewhere (a fatal message on another thread) the caller ends
// the process itself.
void custom_excepthook(const QString &exc_type, const QString &exc_value, const QStringList &exc_tb);

// The trace text that custom_excepthook logs after the "\r\n".
QString format_exception(const QString &exc_type, const QString &exc_value, const QStringList &exc_tb);

// To be called inside a catch block: hands the exception being handled to
// custom_excepthook, naming `where` (a handler or an event) as the place.
void report_uncaught_exception(const QString &where) noexcept;

// Runs `handler`; whatever escapes it goes to custom_excepthook with `where`
// as the place it arose, and the caller goes on as if the handler had ended.
template <typename Handler>
void guarded_call(const char *where, Handler &&handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        report_uncaught_exception(QString::fromUtf8(where));
    }
}

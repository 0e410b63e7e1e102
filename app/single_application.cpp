#include "app/single_application.h"

#include "app/exception_hook.h"
#include "platform/logger.h"

#include <QEvent>
#include <QMessageBox>
#include <QMetaEnum>

#include <cstdlib>

namespace {
constexpr char kLogModule[] = "main";
}

SingleApplication::SingleApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    _id = QStringLiteral("TovrimebBurn");
    _mutex = win32::CreateMutexW(nullptr, false, reinterpret_cast<win32::LPCWSTR>(_id.utf16()));
    // Read at once: any later call may change the thread's last error.
    _lasterror = win32::GetLastError();
    if (_lasterror != ERROR_ALREADY_EXISTS)
        return;

    LOG_ERROR("Application is already running, This instance will be closed.");
    QMessageBox::warning(nullptr, QStringLiteral("Warning"),
                         QStringLiteral("Application is already running. This instance will be closed."),
                         QMessageBox::Ok);
    // The refusal line must reach the log file before the process goes.
    logging::shutdown();
    std::exit(1);
}

SingleApplication::~SingleApplication()
{
    if (_mutex != nullptr)
        win32::CloseHandle(_mutex);
}

bool SingleApplication::notify(QObject *receiver, QEvent *event)
{
    // Taken before the delivery, which may destroy the receiver.
    const QEvent::Type type = event->type();
    const char *receiver_class = receiver->metaObject()->className();
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const char *name = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
        report_uncaught_exception(QStringLiteral("event %1 for a %2")
                                      .arg(name ? QString::fromLatin1(name) : QString::number(int(type)),
                                           QString::fromLatin1(receiver_class)));
        return false;
    }
}

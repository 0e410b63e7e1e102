#include "app/single_application.h"

#include "app/exception_hook.h"
#include "platform/instance_mutex.h"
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
    const MutexClaim claim = claim_named_mutex(reinterpret_cast<const char16_t *>(_id.utf16()));
    _mutex = claim.handle;
    _lasterror = claim.last_error;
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

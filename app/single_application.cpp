#include "app/single_application.h"

#include "platform/logger.h"

#include <QMessageBox>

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

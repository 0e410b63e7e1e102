#include "app/exception_hook.h"

#include "platform/logger.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace {
constexpr char kLogModule[] = "main";

// The readable name of a type, "std::out_of_range" rather than its mangled form.
QString type_name(const std::type_info *type)
{
    if (type == nullptr)
        return QStringLiteral("unknown exception");
#if defined(__GNUG__)
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> readable(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                     std::free);
    if (status == 0 && readable)
        return QString::fromUtf8(readable.get());
#endif
    return QString::fromUtf8(type->name());
}

// The type of the exception being handled, whatever it is.
const std::type_info *current_exception_type()
{
#if defined(__GNUG__)
    return abi::__cxa_current_exception_type();
#else
    return nullptr;
#endif
}
} // namespace

QString format_exception(const QString &exc_type, const QString &exc_value, const QStringList &exc_tb)
{
    QString text;
    for (const QString &line : exc_tb)
        text += line + QLatin1Char('\n');
    text += exc_value.isEmpty() ? exc_type : exc_type + QStringLiteral(": ") + exc_value;
    text += QLatin1Char('\n');
    return text;
}

void custom_excepthook(const QString &exc_type, const QString &exc_value, const QStringList &exc_tb)
{
    LOG_ERROR(QStringLiteral("Error catch! message:\r\n") + format_exception(exc_type, exc_value, exc_tb));
    // Asked from any other thread, the quit request waits until the window's
    // thread takes it, which may be never when that thread is busy or is
    // itself reporting; such a report ends the process by itself.
    const QCoreApplication *application = QCoreApplication::instance();
    if (application != nullptr && QThread::currentThread() == application->thread())
        QCoreApplication::quit();
}

void report_uncaught_exception(const QString &where) noexcept
{
    try {
        QString type;
        QString message;
        try {
            throw;
        } catch (const std::exception &error) {
            type = type_name(&typeid(error));
            message = QString::fromUtf8(error.what());
        } catch (...) {
            type = type_name(current_exception_type());
        }
        custom_excepthook(type, message, {QStringLiteral("In ") + where});
    } catch (...) {
        // Reporting itself failed (no memory, most likely): say so where it
        // costs nothing, and let the program go on.
        std::fputs("Error catch! (the error could not be reported)\n", stderr);
    }
}

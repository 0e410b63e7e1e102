#include "app/fatal_message_hook.h"

#include "app/exception_hook.h"
#include "platform/logger.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::atomic<QtMessageHandler> previous_handler{nullptr};
std::atomic<const std::atomic<const char *> *> current_step{nullptr};

[[noreturn]] void end_on_fatal_message(const QString &message)
{
    // A fatal message while this very report is made: nothing more can be said.
    thread_local bool reporting = false;
    if (reporting)
        std::_Exit(1);
    reporting = true;
    // A second thread's fatal message waits here for good: the first one
    // ends the process once its entry is written.
    static std::mutex one_report;
    one_report.lock();

    const std::atomic<const char *> *step = current_step.load();
    const char *where = step != nullptr ? step->load() : nullptr;
    custom_excepthook(QStringLiteral("QtFatalMsg"), message,
                      {QStringLiteral("In ") + QString::fromUtf8(where != nullptr ? where : "main")});
    logging::shutdown();
    std::fflush(nullptr);
    std::_Exit(1);
}

void handle_message(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg)
        end_on_fatal_message(message);
    if (const QtMessageHandler previous = previous_handler.load())
        previous(type, context, message);
}

} // namespace

FatalMessageHook::FatalMessageHook(const std::atomic<const char *> &step)
{
    current_step = &step;
    // Qt hands back its own default handler when none of ours was in place.
    previous_handler = qInstallMessageHandler(handle_message);
}

FatalMessageHook::~FatalMessageHook()
{
    qInstallMessageHandler(previous_handler.load());
    current_step = nullptr;
}

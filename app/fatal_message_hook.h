#pragma once

// Qt ends the process with abort() after a fatal message, as when the
// application object finds no window system to show a window on. Nothing of
// the reason would reach the log file, and the status would be that of a
// crash. While a FatalMessageHook lives, such a message is handed to
// custom_excepthook instead, naming the start-up step in force; then every
// queued log entry is written and the process ends with status 1. An
// exception thrown from the message handler would have to pass through Qt's
// own frames, which are not made for it, so the process ends right there.
// Every other message goes on, unchanged, to the handler in place before.

#include <atomic>

class FatalMessageHook
{
public:
    // `step` names the step of the start-up under way; it must outlive the hook.
    explicit FatalMessageHook(const std::atomic<const char *> &step);
    ~FatalMessageHook();
    FatalMessageHook(const FatalMessageHook &) = delete;
    FatalMessageHook &operator=(const FatalMessageHook &) = delete;
};

#pragma once

// LogRecorder: while it lives, keeps every log entry, so that a test can look
// at what was logged.
//
//     LogRecorder log;
//     ... code that logs ...
//     const auto errors = log.matching(spdlog::level::err, "exec cmd");

#include "platform/logger.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LogRecorder
{
public:
    struct Entry
    {
        spdlog::level::level_enum level;
        QString module;
        QString function;
        QString message;
    };

    // Entries still queued from before are written out first: the writer
    // thread hands each entry to the sinks present when it gets to it, and a
    // recorder must not see what was logged before it was made.
    LogRecorder()
    {
        logging::drain();
        logging::add_sink(sink);
    }
    ~LogRecorder() { logging::remove_sink(sink); }
    LogRecorder(const LogRecorder &) = delete;
    LogRecorder &operator=(const LogRecorder &) = delete;

    // Everything logged so far (waits for the queued entries to be written).
    QList<Entry> entries()
    {
        logging::drain();
        return sink->entries();
    }

    // Entries of one level whose message starts with `prefix`.
    QList<Entry> matching(spdlog::level::level_enum level, const QString &prefix)
    {
        QList<Entry> result;
        for (const Entry &entry : entries()) {
            if (entry.level == level && entry.message.startsWith(prefix))
                result.append(entry);
        }
        return result;
    }

    // Entries of one level as "module:function | message", to compare whole.
    QStringList lines(spdlog::level::level_enum level)
    {
        QStringList result;
        for (const Entry &entry : entries()) {
            if (entry.level == level)
                result.append(entry.module + QLatin1Char(':') + entry.function + QStringLiteral(" | ") + entry.message);
        }
        return result;
    }

private:
    // Kept as plain bytes: Qt's shared containers decide when to copy with a
    // relaxed read of their use count, which a thread checker rightly takes
    // for a race when the writer thread and a test share one.
    class Sink final : public spdlog::sinks::base_sink<std::mutex>
    {
    public:
        QList<Entry> entries()
        {
            std::lock_guard lock(mutex_);
            QList<Entry> result;
            result.reserve(qsizetype(recorded.size()));
            for (const Raw &raw : recorded)
                result.append({raw.level, QString::fromStdString(raw.module), QString::fromStdString(raw.function),
                               QString::fromStdString(raw.message)});
            return result;
        }

    protected:
        void sink_it_(const spdlog::details::log_msg &msg) override
        {
            recorded.push_back({msg.level, msg.source.filename ? msg.source.filename : "",
                                msg.source.funcname ? msg.source.funcname : "",
                                std::string(msg.payload.data(), msg.payload.size())});
        }
        void flush_() override {}

    private:
        struct Raw
        {
            spdlog::level::level_enum level;
            std::string module;
            std::string function;
            std::string message;
        };
        std::vector<Raw> recorded;
    };

    std::shared_ptr<Sink> sink = std::make_shared<Sink>();
};

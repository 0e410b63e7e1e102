#include "platform/logger.h"

#include "platform/line_formatter.h"
#include "platform/log_file_sink.h"

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace logging {
namespace {

// A real burn prints a few dozen lines a second; this holds minutes of them
// while the disk is slow, and a full queue makes the caller wait rather than
// lose an entry. Each place costs about 400 bytes, reserved at start-up.
constexpr std::size_t kQueueEntries = 1 << 13;

// Counts the writer's flushes, so that drain() can tell when everything
// queued before its own flush request has been written.
class FlushBarrier final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    std::uint64_t count()
    {
        std::lock_guard lock(counter_mutex);
        return flushes;
    }
    bool wait_past(std::uint64_t seen, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(counter_mutex);
        return changed.wait_for(lock, timeout, [&] { return flushes > seen; });
    }

protected:
    void sink_it_(const spdlog::details::log_msg &) override {}
    void flush_() override
    {
        {
            std::lock_guard lock(counter_mutex);
            ++flushes;
        }
        changed.notify_all();
    }

private:
    std::mutex counter_mutex;
    std::condition_variable changed;
    std::uint64_t flushes = 0;
};

struct State
{
    std::mutex mutex;
    std::shared_ptr<spdlog::details::thread_pool> pool;
    std::shared_ptr<spdlog::async_logger> logger;
    std::shared_ptr<spdlog::sinks::dist_sink_mt> outputs;
    std::shared_ptr<FlushBarrier> barrier;
    bool shut_down = false;
};

State &state()
{
    static State *instance = new State; // never destroyed: threads may log until the very end
    return *instance;
}

void at_exit()
{
    shutdown();
}

std::shared_ptr<spdlog::async_logger> make_logger(State &s)
{
    s.pool = std::make_shared<spdlog::details::thread_pool>(kQueueEntries, 1);
    auto standard_error = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    standard_error->set_formatter(std::make_unique<LineFormatter>());
    standard_error->set_level(spdlog::level::debug);
    s.outputs = std::make_shared<spdlog::sinks::dist_sink_mt>();
    s.outputs->set_level(spdlog::level::trace);
    s.barrier = std::make_shared<FlushBarrier>();
    spdlog::sinks_init_list sinks{standard_error, s.outputs, s.barrier};
    auto logger = std::make_shared<spdlog::async_logger>("tovrimex", sinks, s.pool,
                                                         spdlog::async_overflow_policy::block);
    logger->set_level(spdlog::level::debug);
    logger->flush_on(spdlog::level::off);
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(at_exit);
    }
    return logger;
}

std::shared_ptr<spdlog::async_logger> current()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (!s.logger && !s.shut_down)
        s.logger = make_logger(s);
    return s.logger;
}

} // namespace

void init()
{
    current();
}

void add_file_sink(const QString &folder, std::uint64_t limit)
{
    auto logger = current();
    auto sink = std::make_shared<LogFileSink>(folder, limit);
    sink->set_level(spdlog::level::info);
    std::lock_guard lock(state().mutex);
    if (state().outputs)
        state().outputs->add_sink(sink);
}

void add_sink(const spdlog::sink_ptr &sink)
{
    current();
    std::lock_guard lock(state().mutex);
    if (state().outputs)
        state().outputs->add_sink(sink);
}

void remove_sink(const spdlog::sink_ptr &sink)
{
    std::lock_guard lock(state().mutex);
    if (state().outputs)
        state().outputs->remove_sink(sink);
}

void drain()
{
    // The pool too: a shutdown on another thread meanwhile must not end the
    // writer before it takes this flush request.
    std::shared_ptr<spdlog::details::thread_pool> pool;
    std::shared_ptr<spdlog::async_logger> logger;
    std::shared_ptr<FlushBarrier> barrier;
    {
        std::lock_guard lock(state().mutex);
        pool = state().pool;
        logger = state().logger;
        barrier = state().barrier;
    }
    if (!logger || !barrier)
        return;
    // The queue is first in, first out and has one writer: once the writer
    // has carried out this flush request, everything queued before it is out.
    const std::uint64_t seen = barrier->count();
    logger->flush();
    barrier->wait_past(seen, std::chrono::seconds(30));
}

void shutdown()
{
    // A thread inside a logging call holds the pool as well, so letting go of
    // ours need not join the writer, and the process may end (a fatal report
    // ends it at once) before the queue is written: wait for the writer first.
    drain();
    std::shared_ptr<spdlog::details::thread_pool> pool;
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        s.shut_down = true;
        s.logger.reset();
        s.outputs.reset();
        s.barrier.reset();
        pool = std::move(s.pool);
    }
    // The last owner of the pool joins its writer after the queue is empty,
    // which writes what came after the drain and then closes the file.
    pool.reset();
}

void write(spdlog::level::level_enum level, const char *module, const char *function, int line,
           std::string_view message)
{
    auto logger = current();
    if (!logger) {
        // After the end of logging: keep the message visible at least.
        std::fprintf(stderr, "%s | %s:%s:%d - %.*s\n", level_name(level), module, function, line,
                     int(message.size()), message.data());
        return;
    }
    logger->log(spdlog::source_loc{module, line, function}, level, message);
}

void write(spdlog::level::level_enum level, const char *module, const char *function, int line,
           const QString &message)
{
    const QByteArray utf8 = message.toUtf8();
    write(level, module, function, line, std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

} // namespace logging

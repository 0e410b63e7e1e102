#pragma once

#include <QString>

#include <deque>
#include <mutex>
#include <optional>
#include <vector>

// One request for the engine's worker. "cmd" names the kind; a record without
// it (no value) is as valid to queue as one of an unknown kind, and both are
// dropped by the worker.
struct ChipBurnCommand
{
    std::optional<QString> cmd;
    // "burn_img"
    QString bus_id;
    std::optional<QString> baud;
    QString img_path;
    std::optional<QString> skip_partition;
    // "uart_info"
    QString serial_num;
};

// First in, first out; one thread puts, one takes. Putting never blocks and
// taking never waits.
class CommandQueue
{
public:
    void put(ChipBurnCommand command)
    {
        std::lock_guard lock(mutex);
        records.push_back(std::move(command));
    }

    std::optional<ChipBurnCommand> try_take()
    {
        std::lock_guard lock(mutex);
        if (records.empty())
            return std::nullopt;
        ChipBurnCommand command = std::move(records.front());
        records.pop_front();
        return command;
    }

    // What is waiting, oldest first (for tests and diagnostics).
    std::vector<ChipBurnCommand> pending() const
    {
        std::lock_guard lock(mutex);
        return {records.begin(), records.end()};
    }

private:
    mutable std::mutex mutex;
    std::deque<ChipBurnCommand> records;
};

#pragma once

#include "libs/command_queue.h"
#include "libs/records.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// The burn engine. The GUI thread asks; the engine's own worker thread runs
// the upgrade tool for scans, burns, resets and serial-port queries, and
// leaves its results in fields that the GUI thread reads through copies on its
// timer. Only image descriptions run the tool in the caller's thread.
//
// Every field that both threads touch is atomic or guarded by `mutex`; the
// order of the writes is what lets a reader trust what it sees: a table is in
// place before the flag announcing it is raised, and a burn's final status is
// written before the pending flag clears.
class ChipBurn
{
public:
    static constexpr int METHOD_USB = 0;
    static constexpr int METHOD_UART = 1;

    static constexpr int DETECT_IDLE = 0;
    static constexpr int DETECT_SUCCESS = 1;
    static constexpr int DETECT_FAILED = 2;
    static constexpr int DETECTING = 3;

    ChipBurn();
    // Stops the worker at its next step and waits for it; a tool it is running
    // is left to finish on its own.
    ~ChipBurn();
    ChipBurn(const ChipBurn &) = delete;
    ChipBurn &operator=(const ChipBurn &) = delete;

    // Runs the tool once, to its end, with `cmd` as its arguments, each handed
    // over unchanged, and returns (exit status is 0, standard output). The
    // output is read to its end, what a helper that the tool started still
    // writes included (for a few seconds after the tool's own end), and
    // decoded in the system's 8-bit code page with "\n" as the only line end;
    // standard error is dropped. A tool that cannot be started gives
    // (false, ""). A tool still running after the collect timeout (60 s) is
    // killed and gives (false, ""). Callable from any thread; two calls at
    // once run two tools.
    static std::pair<bool, QString> upgcmd_exec(const QStringList &cmd);
    // The same for a command text: its words, cut at every run of white
    // space, are the arguments ("shcmd reset" -> "shcmd", "reset").
    static std::pair<bool, QString> upgcmd_exec(const QString &cmd);

    // Lets a test wait less than the 60 s for a tool that never ends.
    static void set_collect_timeout_for_tests(std::chrono::milliseconds limit);

    void set_burn_method(int method);
    bool in_usb_burn_method() const;
    int get_uart_detect_status() const;
    void notify_usb_device_update();
    DeviceTable get_device_info() const;
    bool device_info_is_update();
    void detect_uart_device_info(const QString &serial_num);
    std::optional<ImageInfo> update_img_info(const QString &img_path);
    ImageInfo get_img_info() const;
    void burn_img(const QString &bus_id, const std::optional<QString> &baud = std::nullopt,
                  const QString &img_path = QString(),
                  const std::optional<QString> &skip_partition = std::nullopt, bool reset_after_boot = false);
    // (burn pending, status of the current or last burn; no value before the first)
    std::pair<bool, std::optional<BurnStatus>> get_burn_status() const;

protected:
    // For tests: an engine whose worker does not run, so that what the
    // operations queue stays in `_queue` to be looked at.
    struct NoWorker {};
    explicit ChipBurn(NoWorker);

    std::atomic<bool> scan_sem{true};
    DeviceTable _usb_device_info;
    DeviceTable _uart_device_info;
    ImageInfo _img_info;
    std::atomic<bool> in_write_img{false};
    CommandQueue _queue;
    std::atomic<bool> _chip_info_update{true};
    std::optional<BurnStatus> _write_status;
    std::atomic<int> _burn_method{METHOD_USB};
    std::atomic<int> _detect_uart_status{DETECT_IDLE};

    // Guards the tables, the image description and the burn status.
    mutable std::mutex mutex;

private:
    // One collected run; no result when it gave up early because *stop was
    // set (the engine is going away), which is no failure of the tool.
    static std::optional<std::pair<bool, QString>> upgcmd_exec(const QStringList &cmd,
                                                               const std::atomic<bool> *stop);

    void daemon_task();
    std::optional<DeviceTable> update_device_info();
    bool update_device_uart_info(const QString &serial_num);
    void write_img_task(const QString &bus_id, const std::optional<QString> &baud, const QString &img_path,
                        const std::optional<QString> &skip_partition);
    void reset_board();

    // Sleeps up to `duration`; false when the engine is being destroyed.
    bool pause(std::chrono::milliseconds duration);

    std::atomic<bool> stopping{false};
    std::mutex stop_mutex;
    std::condition_variable stop_signal;
    std::thread worker;
};

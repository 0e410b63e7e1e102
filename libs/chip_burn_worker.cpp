// The engine's worker thread: its loop, and the operations that only it runs.

#include "libs/chip_burn.h"

#include "libs/burn_line_parser.h"
#include "libs/path.h"
#include "libs/printed.h"
#include "libs/tool_process.h"
#include "libs/uart_report_parser.h"
#include "libs/usb_listing_parser.h"
#include "platform/logger.h"

#include <set>

namespace {
constexpr char kLogModule[] = "libs.chip_burn";

// What the log calls the worker's operations. C++ reserves these names as
// identifiers, so the functions go without the leading underscores; the text
// keeps them.
constexpr char kDaemonTask[] = "__daemon_task";
constexpr char kUpdateDeviceInfo[] = "__update_device_info";
constexpr char kUpdateDeviceUartInfo[] = "__update_device_uart_info";
constexpr char kWriteImgTask[] = "__write_img_task";

constexpr auto kTurnSleep = std::chrono::milliseconds(50);
constexpr auto kPeriodicScan = std::chrono::milliseconds(500);

std::set<QString> keys_missing_from(const DeviceTable &table, const DeviceTable &other)
{
    std::set<QString> missing;
    for (const auto &[key, detail] : table)
        if (!other.contains(key))
            missing.insert(key);
    return missing;
}

} // namespace

bool ChipBurn::pause(std::chrono::milliseconds duration)
{
    std::unique_lock lock(stop_mutex);
    return !stop_signal.wait_for(lock, duration, [this] { return stopping.load(); });
}

void ChipBurn::daemon_task()
{
#ifdef _WIN32
    constexpr bool periodic_scans = false;
#else
    // No device-change messages reach the window here, so the list is kept
    // fresh by looking again twice a second.
    constexpr bool periodic_scans = true;
#endif
    // A steady clock: a change of the system time must neither stop the
    // periodic scans nor run them back to back.
    auto scan_last_time = std::chrono::steady_clock::now();
    while (pause(kTurnSleep)) {
        bool due = scan_sem.exchange(false);
        if (!due && periodic_scans && std::chrono::steady_clock::now() - scan_last_time > kPeriodicScan)
            due = true;
        if (due) {
            scan_last_time = std::chrono::steady_clock::now();
            std::optional<DeviceTable> listed = update_device_info();
            // A failed listing keeps what was known; its error is logged.
            if (listed) {
                DeviceTable held;
                {
                    std::lock_guard lock(mutex);
                    held = _usb_device_info;
                }
                const std::set<QString> out_device = keys_missing_from(held, *listed);
                const std::set<QString> new_device = keys_missing_from(*listed, held);
                const bool changed = !new_device.empty() || !out_device.empty();
                if (changed)
                    LOG_INFO_IN(kDaemonTask, QStringLiteral("device info: ") + printed(held)
                                                 + QStringLiteral(", new_device: ") + printed(new_device)
                                                 + QStringLiteral(", out_device: ") + printed(out_device));
                {
                    std::lock_guard lock(mutex);
                    _usb_device_info = std::move(*listed);
                }
                // Raised only now that the table it announces is in place.
                if (changed)
                    _chip_info_update = true;
            }
        }
        if (stopping)
            break;

        std::optional<ChipBurnCommand> command = _queue.try_take();
        if (!command)
            continue;
        if (command->cmd == QLatin1String("burn_img")) {
            // The burn run clears the pending flag itself, after its final
            // status; clearing it here as well could wipe the flag of a burn
            // accepted in between, while that one waits in the queue.
            write_img_task(command->bus_id, command->baud, command->img_path, command->skip_partition);
        } else if (command->cmd == QLatin1String("reset")) {
            reset_board();
        } else if (command->cmd == QLatin1String("uart_info")) {
            const bool found = update_device_uart_info(command->serial_num);
            _detect_uart_status = found ? DETECT_SUCCESS : DETECT_FAILED;
        }
    }
}

std::optional<DeviceTable> ChipBurn::update_device_info()
{
    const auto run = upgcmd_exec(QStringList{QStringLiteral("-l")}, &stopping);
    // Cut short by the engine's own end: no listing failed, and nothing is
    // known of the devices.
    if (!run)
        return std::nullopt;
    const auto &[success, output] = *run;
    if (!success) {
        LOG_ERROR_IN(kUpdateDeviceInfo, "exec cmd -l failed");
        return std::nullopt;
    }
    return parse_usb_listing(output);
}

bool ChipBurn::update_device_uart_info(const QString &serial_num)
{
    {
        std::lock_guard lock(mutex);
        _uart_device_info = DeviceTable();
    }
    _chip_info_update = true;

    const auto run = upgcmd_exec(QStringList{QStringLiteral("-u"), serial_num, QStringLiteral("-l")}, &stopping);
    // Cut short by the engine's own end: nothing was found, but the query
    // did not fail, so nothing is logged.
    if (!run)
        return false;
    const auto &[success, output] = *run;
    if (!success) {
        LOG_ERROR_IN(kUpdateDeviceUartInfo, "exec cmd -l failed");
        return false;
    }
    UartReport report = parse_uart_report(output);
    if (!report.found) {
        LOG_ERROR_IN(kUpdateDeviceUartInfo, "exec cmd -l failed");
        return false;
    }
    LOG_INFO_IN(kUpdateDeviceUartInfo, printed(report.table));
    {
        std::lock_guard lock(mutex);
        _uart_device_info = std::move(report.table);
    }
    _chip_info_update = true;
    return true;
}

void ChipBurn::reset_board()
{
    upgcmd_exec(QStringList{QStringLiteral("shcmd"), QStringLiteral("reset")}, &stopping);
}

void ChipBurn::write_img_task(const QString &bus_id, const std::optional<QString> &baud, const QString &img_path,
                              const std::optional<QString> &skip_partition)
{
    QStringList exec_cmd{prj_path().upgcmd(), QStringLiteral("-p")};
    if (baud && !baud->isEmpty())
        exec_cmd << QStringLiteral("-u") << bus_id << QStringLiteral("-b") << *baud;
    else if (!bus_id.isEmpty())
        exec_cmd << QStringLiteral("-d") << bus_id;
    if (skip_partition && !skip_partition->isEmpty())
        exec_cmd << QStringLiteral("-s") << *skip_partition;
    exec_cmd << QStringLiteral("image") << img_path;
    LOG_DEBUG_IN(kWriteImgTask, QStringLiteral("exec command ") + printed(exec_cmd));

    {
        std::lock_guard lock(mutex);
        _write_status = BurnStatus{QStringLiteral("downloading"), QStringLiteral("boot"), 0, 0.0};
    }

    ToolRun run;
    bool success = false;
    if (run.start(exec_cmd, ToolOutput::Merged)) {
        auto handle = [this](const QByteArray &bytes) {
            const QString line = QString::fromUtf8(bytes);
            LOG_DEBUG_IN(kWriteImgTask, line.trimmed());
            const BurnLine parsed = parse_burn_line(line);
            if (parsed.kind == BurnLine::Kind::progress) {
                {
                    std::lock_guard lock(mutex);
                    _write_status->progress = parsed.progress;
                }
                LOG_DEBUG_IN(kWriteImgTask, parsed.debug_text);
            } else if (parsed.kind == BurnLine::Kind::component) {
                {
                    std::lock_guard lock(mutex);
                    _write_status->partition = parsed.partition;
                    _write_status->partition_size = parsed.partition_size;
                }
                LOG_DEBUG_IN(kWriteImgTask, parsed.debug_text);
            }
        };
        // Each piece is searched for line feeds once: a long line without one
        // must not be looked through again at every piece that extends it.
        QByteArray buffer;
        qsizetype scanned = 0;
        auto take_lines = [&](const QByteArray &piece) {
            buffer.append(piece);
            qsizetype start = 0;
            for (;;) {
                const qsizetype end = buffer.indexOf('\n', scanned);
                if (end < 0)
                    break;
                handle(buffer.mid(start, end + 1 - start));
                start = scanned = end + 1;
            }
            buffer.remove(0, start);
            scanned = buffer.size();
        };
        if (run.read_to_end(take_lines, &stopping) == ToolRun::End::Stopped) {
            run.leave_running();
            return;
        }
        if (!buffer.isEmpty())
            handle(buffer);
        success = run.succeeded();
    }

    {
        std::lock_guard lock(mutex);
        _write_status->status = QStringLiteral("Finished - ") + (success ? QStringLiteral("Success") : QStringLiteral("Failed"));
    }
    if (success)
        LOG_INFO_IN(kWriteImgTask, "burn img finish");
    else
        LOG_ERROR_IN(kWriteImgTask, "burn img failed");
    in_write_img = false;
}

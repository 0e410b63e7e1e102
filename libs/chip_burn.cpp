#include "libs/chip_burn.h"

#include "libs/image_report_parser.h"

namespace {
constexpr char kLogModule[] = "libs.chip_burn";
}

ChipBurn::ChipBurn(NoWorker)
{
}

ChipBurn::ChipBurn()
{
    worker = std::thread([this] { daemon_task(); });
}

ChipBurn::~ChipBurn()
{
    {
        std::lock_guard lock(stop_mutex);
        stopping = true;
    }
    stop_signal.notify_all();
    if (worker.joinable())
        worker.join();
}

void ChipBurn::set_burn_method(int method)
{
    // The query state is reset only when leaving USB: switching between serial
    // ports, or back to USB, keeps the last answer visible.
    if (_burn_method == METHOD_USB)
        _detect_uart_status = DETECT_IDLE;
    _burn_method = method == METHOD_USB ? METHOD_USB : METHOD_UART;
    {
        std::lock_guard lock(mutex);
        _uart_device_info = DeviceTable();
    }
    _chip_info_update = true;
}

bool ChipBurn::in_usb_burn_method() const
{
    return _burn_method == METHOD_USB;
}

int ChipBurn::get_uart_detect_status() const
{
    return _detect_uart_status;
}

void ChipBurn::notify_usb_device_update()
{
    scan_sem = true;
}

DeviceTable ChipBurn::get_device_info() const
{
    const bool usb = in_usb_burn_method();
    std::lock_guard lock(mutex);
    return usb ? _usb_device_info : _uart_device_info;
}

bool ChipBurn::device_info_is_update()
{
    return _chip_info_update.exchange(false);
}

void ChipBurn::detect_uart_device_info(const QString &serial_num)
{
    if (_detect_uart_status == DETECTING)
        return;
    _detect_uart_status = DETECTING;
    ChipBurnCommand command;
    command.cmd = QStringLiteral("uart_info");
    command.serial_num = serial_num;
    _queue.put(std::move(command));
}

std::optional<ImageInfo> ChipBurn::update_img_info(const QString &img_path)
{
    const auto [success, output] = upgcmd_exec(QStringList{QStringLiteral("-i"), img_path});
    Q_UNUSED(success) // a report with entries counts whatever the exit status
    std::optional<ImageInfo> described = parse_image_report(output);
    std::lock_guard lock(mutex);
    _img_info = described.value_or(ImageInfo());
    return described;
}

ImageInfo ChipBurn::get_img_info() const
{
    std::lock_guard lock(mutex);
    return _img_info;
}

void ChipBurn::burn_img(const QString &bus_id, const std::optional<QString> &baud, const QString &img_path,
                        const std::optional<QString> &skip_partition, bool reset_after_boot)
{
    if (in_write_img)
        return;
    in_write_img = true;
    ChipBurnCommand burn;
    burn.cmd = QStringLiteral("burn_img");
    burn.bus_id = bus_id;
    burn.baud = baud;
    burn.img_path = img_path;
    burn.skip_partition = skip_partition;
    _queue.put(std::move(burn));
    if (reset_after_boot && in_usb_burn_method()) {
        ChipBurnCommand reset;
        reset.cmd = QStringLiteral("reset");
        _queue.put(std::move(reset));
    }
}

std::pair<bool, std::optional<BurnStatus>> ChipBurn::get_burn_status() const
{
    // The flag first: once it reads false, the status copied after it is the
    // final one of the last burn.
    const bool pending = in_write_img;
    std::lock_guard lock(mutex);
    return {pending, _write_status};
}

// The burn controls of the main window: the Download button, the two burn
// options, the automatic download when the device list changes, the choice of
// connection and the serial-port query. None of them shows anything itself
// but the boot details of a device picked in the list: the poll tick shows
// what the engine does with the requests made here.

#include "app/my_designer.h"

#include "app/setting_truth.h"
#include "libs/chip_burn.h"
#include "libs/configs.h"
#include "platform/logger.h"

#include <QTableWidgetItem>

#include <optional>
#include <string>

namespace {

constexpr char kLogModule[] = "main";

// What the log calls these handlers: C++ reserves the names as identifiers,
// the text keeps them.
constexpr char kDeviceChanged[] = "__device_changed";
constexpr char kDetectUartDeviceInfo[] = "__detect_uart_device_info";
constexpr char kStartBurn[] = "__start_burn";

// The stored image path; a setting that is no text gives no path.
QString image_path_of(const Configs::Value &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

Configs::Value checked_as_number(const QCheckBox *box)
{
    return box->checkState() == Qt::Checked ? 1 : 0;
}

} // namespace

void MyDesigner::burn_method_changed()
{
    if (comboBox_method_list->currentText() == QLatin1String("USB")) {
        label_baud_name->hide();
        comboBox_baud_list->hide();
        label_uart_device_update->hide();
        label_select_device_name->show();
        label_device_status->show();
        comboBox_device_list->show();
        chip_burn->set_burn_method(ChipBurn::METHOD_USB);
        checkBox_burn_rebooot->setEnabled(true);
        checkBox_burn_autodownload->setEnabled(true);
    } else {
        label_baud_name->show();
        comboBox_baud_list->show();
        label_uart_device_update->show();
        label_select_device_name->hide();
        comboBox_device_list->hide();
        label_device_status->hide();
        chip_burn->set_burn_method(ChipBurn::METHOD_UART);
        checkBox_burn_rebooot->setEnabled(false);
        checkBox_burn_autodownload->setEnabled(false);
    }
}

void MyDesigner::device_changed()
{
    const QString current = comboBox_device_list->currentText();
    // In USB mode this list names the device whose details are shown, so a
    // pick shows the picked device's at once, from the table the engine holds
    // now; a refill runs through here too and then sets them itself.
    if (chip_burn->in_usb_burn_method()) {
        const DeviceTable info = chip_burn->get_device_info();
        show_device_detail(current, info.find(current), kDeviceChanged);
    }
    if (!setting_is_true(configs().burn_auto_download()) || current.isEmpty() || !chip_burn->in_usb_burn_method())
        return;
    start_burn();
    LOG_INFO_IN(kDeviceChanged, "TovrimexBurn auto burn by boot");
}

void MyDesigner::detect_uart_device_info()
{
    const QString port = comboBox_method_list->currentText();
    LOG_INFO_IN(kDetectUartDeviceInfo, QStringLiteral("Start detect device info, current device ") + port);
    chip_burn->detect_uart_device_info(port);
}

void MyDesigner::burn_checkbox_click()
{
    configs().set("burn_auto_download", checked_as_number(checkBox_burn_autodownload));
    configs().set("burn_reboot", checked_as_number(checkBox_burn_rebooot));
}

void MyDesigner::start_burn()
{
    if (chip_burn->get_img_info().empty()) {
        LOG_ERROR_IN(kStartBurn, "Not select valid image");
        return;
    }

    QString bus_id;
    std::optional<QString> baud;
    if (chip_burn->in_usb_burn_method()) {
        // Any listed device lets the request through; the engine's table,
        // not the list, says whether one is there.
        if (chip_burn->get_device_info().empty()) {
            LOG_ERROR_IN(kStartBurn, "Not detect valid chip");
            return;
        }
        bus_id = comboBox_device_list->currentText();
    } else {
        bus_id = comboBox_method_list->currentText();
        baud = comboBox_baud_list->currentText();
    }

    // Row 0 is the select-all row, never a partition.
    QString img_skip;
    for (int row = 1; row < table_img_partition->rowCount(); ++row) {
        const QTableWidgetItem *item = table_img_partition->item(row, 0);
        if (item && item->checkState() != Qt::Checked)
            img_skip += item->text() + QLatin1Char(',');
    }

    chip_burn->burn_img(bus_id, baud, image_path_of(configs().image_path()), img_skip,
                        setting_is_true(configs().get("burn_reboot")));
    // Also when the engine dropped the request because a burn is pending: it
    // does not say.
    LOG_INFO_IN(kStartBurn, QStringLiteral("start burn, skip: ") + img_skip);
}

#include "app/my_designer.h"

#include "app/exception_hook.h"
#include "app/number_text.h"
#include "app/setting_truth.h"
#include "libs/configs.h"
#include "libs/path.h"
#include "libs/usb_hot_plug.h"
#include "platform/logger.h"
#include "ui/item_check_style.h"

#include <QColor>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QPalette>
#include <QStandardPaths>
#include <QTableWidgetItem>

#include <string>

namespace {
// The window belongs to the main module, as the start-up does.
constexpr char kLogModule[] = "main";

const QString kNoValue = QStringLiteral("-");

// What the log calls the poll's redraw of the device table: C++ reserves the
// name as an identifier, the text keeps it.
constexpr char kUpdateDeviceInfo[] = "__update_device_info";

// The fields that the boot-information labels and the image labels show, in
// the order of the labels.
const QStringList kDeviceFields{QStringLiteral("Boot stage"), QStringLiteral("Secure boot"),
                                QStringLiteral("Encrypt boot"), QStringLiteral("Antirollback")};
const QStringList kImageFields{QStringLiteral("platform"), QStringLiteral("product"), QStringLiteral("version"),
                               QStringLiteral("media type")};

QStringList missing_fields(const OrderedMap<QString, QString> &report, const QStringList &shown)
{
    QStringList missing;
    for (const QString &field : shown)
        if (!report.contains(field))
            missing.append(field);
    return missing;
}

// The warning's text for what `what` (a device, an image) lacks.
QString missing_message(const QString &what, const QStringList &missing)
{
    return what + QStringLiteral(" reports no \"") + missing.join(QStringLiteral("\", \""))
           + QStringLiteral("\": shown as \"-\"");
}

// A saved setting as the "config: " line shows it: a text as it stands, no
// value as "None", anything else (a hand-edited file) in its JSON form.
QString printed_setting(const Configs::Value &value)
{
    if (value.is_null())
        return QStringLiteral("None");
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

// "是" / "否" for a device's flag field: only the text "0" means no.
QString flag_text(const DeviceDetail &detail, const QString &field)
{
    const QString *value = detail.find(field);
    if (value == nullptr)
        return kNoValue;
    return *value == QLatin1String("0") ? QStringLiteral("否") : QStringLiteral("是");
}
} // namespace

std::function<int(QFileDialog &dialog)> MyDesigner::exec_file_dialog;

template <typename... Args>
auto MyDesigner::guarded(const char *where, void (MyDesigner::*handler)(Args...))
{
    return [this, where, handler](Args... args) { guarded_call(where, [&] { (this->*handler)(args...); }); };
}

MyDesigner::MyDesigner(QWidget *parent)
    : QMainWindow(parent)
{
    setupUi(this);
    // The partition table's transparent style sheet would otherwise draw
    // every check box as the same black square under some styles.
    keep_item_checks_readable(table_img_partition);
    chip_burn = std::make_unique<ChipBurn>();

    // Asking for the handle makes the native window now; it is the same one
    // that show() puts on the screen below.
    usb_hot_plug::register_device_notification(reinterpret_cast<win32::HWND>(winId()), [this](bool attach) {
        guarded_call("MyDesigner::_in_usb_hot_plug", [&] { _in_usb_hot_plug(attach); });
    });

    connect(&timer, &QTimer::timeout, this, guarded("MyDesigner::__timer_update", &MyDesigner::timer_update));
    timer.start(100);

    setWindowIcon(QIcon(prj_path().icon()));

    connect(label_img_path, &FileDropLabel::textChanged, this,
            guarded("MyDesigner::__img_path_change", &MyDesigner::img_path_change));
    connect(label_img_path, &FileDropLabel::clicked, this,
            guarded("MyDesigner::__open_folder_dialog", &MyDesigner::open_folder_dialog));

    table_img_partition->setEditTriggers(QTableWidget::NoEditTriggers);
    connect(table_img_partition, &QTableWidget::itemChanged, this,
            guarded("MyDesigner::__img_tabel_change", &MyDesigner::img_tabel_change));

    const Configs::Value image_path = configs().image_path();
    LOG_INFO(QStringLiteral("config: ") + printed_setting(image_path));
    // Describes the saved image at once, through the connection above. Only a
    // text can be a path; any other value in a hand-edited file is ignored.
    if (image_path.is_string() && !image_path.get<std::string>().empty())
        label_img_path->setText(QString::fromStdString(image_path.get<std::string>()));

    configs().set("burn_auto_download", false);
    // Before the box is connected, so that ticking it stores nothing.
    if (setting_is_true(configs().get("burn_reboot")))
        checkBox_burn_rebooot->setCheckState(Qt::Checked);

    connect(checkBox_burn_rebooot, &QCheckBox::stateChanged, this,
            guarded("MyDesigner::__burn_checkbox_click", &MyDesigner::burn_checkbox_click));
    connect(checkBox_burn_autodownload, &QCheckBox::stateChanged, this,
            guarded("MyDesigner::__burn_checkbox_click", &MyDesigner::burn_checkbox_click));
    connect(pushButton_burn_download, &QPushButton::clicked, this,
            guarded("MyDesigner::__start_burn", &MyDesigner::start_burn));
    connect(comboBox_device_list, &QComboBox::currentIndexChanged, this,
            guarded("MyDesigner::__device_changed", &MyDesigner::device_changed));
    connect(comboBox_method_list, &QComboBox::activated, this,
            guarded("MyDesigner::__burn_method_changed", &MyDesigner::burn_method_changed));
    connect(label_uart_device_update, &ClickableLabel::clicked, this,
            guarded("MyDesigner::__detect_uart_device_info", &MyDesigner::detect_uart_device_info));

    // The engine starts in USB mode.
    label_uart_device_update->hide();
    label_baud_name->hide();
    comboBox_baud_list->hide();

    show();
    activateWindow();
}

MyDesigner::~MyDesigner()
{
    usb_hot_plug::release_callback(reinterpret_cast<win32::HWND>(internalWinId()));
}

void MyDesigner::timer_update()
{
    const int status = chip_burn->get_uart_detect_status();
    if (status == ChipBurn::DETECT_IDLE)
        label_uart_device_update->setText(QStringLiteral("点击查询设备"));
    else if (status == ChipBurn::DETECTING)
        label_uart_device_update->setText(QStringLiteral("查询中..."));
    else if (status == ChipBurn::DETECT_SUCCESS)
        label_uart_device_update->setText(QStringLiteral("查询成功"));
    else if (status == ChipBurn::DETECT_FAILED)
        label_uart_device_update->setText(QStringLiteral("查询失败"));

    if (chip_burn->device_info_is_update())
        update_device_info(chip_burn->get_device_info());

    const auto [in_burn, burn_status] = chip_burn->get_burn_status();
    // Until the first burn starts the button keeps the form's text.
    if (!burn_status)
        return;
    const QString burn_text = QStringLiteral("Write to ") + burn_status->partition + QStringLiteral(" (")
                              + one_decimal(burn_status->progress) + QStringLiteral(" %)");
    if (in_burn) {
        pushButton_burn_download->setEnabled(false);
        label_img_path->setEnabled(false);
        pushButton_burn_download->setText(burn_text);
    } else {
        label_img_path->setEnabled(true);
        pushButton_burn_download->setEnabled(true);
        pushButton_burn_download->setText(burn_status->status);
    }
}

void MyDesigner::update_device_info(const DeviceTable &info)
{
    // First, so that a device that left and is back in this table, shown by
    // the refill below, is told of again.
    missing_logged.removeIf([&](const std::pair<const QString &, QStringList &> &entry) {
        return !info.contains(entry.first);
    });

    QString current_value;
    if (chip_burn->in_usb_burn_method()) {
        current_value = comboBox_device_list->currentText();
        QStringList items;
        for (const QString &key : info.keys())
            items.append(key);
        // Each of these emits the list's index change, which may start an
        // automatic burn for the device current at that moment.
        comboBox_device_list->clear();
        comboBox_device_list->addItems(items);
        if (items.contains(current_value))
            comboBox_device_list->setCurrentIndex(comboBox_device_list->findText(current_value));
        current_value = comboBox_device_list->currentText();
        label_device_status->setText(info.contains(current_value) ? QStringLiteral("设备已连接")
                                                                  : QStringLiteral("设备未连接"));
    } else {
        current_value = comboBox_method_list->currentText();
    }

    const DeviceDetail *info_detail = info.find(current_value);
    if (info.empty() || info_detail == nullptr)
        comboBox_device_list->clear();
    show_device_detail(current_value, info_detail, kUpdateDeviceInfo);
}

void MyDesigner::show_device_detail(const QString &key, const DeviceDetail *info_detail, const char *function)
{
    if (info_detail == nullptr) {
        label_device_boot->setText(kNoValue);
        label_device_boot_secure->setText(kNoValue);
        label_device_boot_encryption->setText(kNoValue);
        label_device_antirollback->setText(kNoValue);
        return;
    }
    // A tool that prints a field less shows "-" for it.
    label_device_boot->setText(info_detail->value(QStringLiteral("Boot stage"), kNoValue));
    label_device_boot_secure->setText(flag_text(*info_detail, QStringLiteral("Secure boot")));
    label_device_boot_encryption->setText(flag_text(*info_detail, QStringLiteral("Encrypt boot")));
    label_device_antirollback->setText(flag_text(*info_detail, QStringLiteral("Antirollback")));

    // Every refill of the list and every pick in it shows the device again;
    // the log hears of its lacking report once.
    const QStringList missing = missing_fields(*info_detail, kDeviceFields);
    const auto logged = missing_logged.constFind(key);
    if (logged != missing_logged.constEnd() && *logged == missing)
        return;
    missing_logged.insert(key, missing);
    if (!missing.isEmpty())
        LOG_WARNING_IN(function, missing_message(QStringLiteral("device ") + key, missing));
}

void MyDesigner::img_path_change(const QString &new_path)
{
    // The name C++ reserves as an identifier is the one the log writes.
    LOG_INFO_IN("__img_path_change", QStringLiteral("image path: ") + new_path);
    const std::optional<ImageInfo> img_info = chip_burn->update_img_info(new_path);
    QPalette palette = label_img_path->palette();
    if (!img_info || img_info->empty()) {
        palette.setColor(QPalette::WindowText, QColor(QStringLiteral("red")));
        label_img_path->setPalette(palette);
        return;
    }

    configs().set("image_path", new_path.toStdString());
    palette.setColor(QPalette::WindowText, QColor(QStringLiteral("#1E2022")));
    label_img_path->setPalette(palette);

    // A report may lack any of these lines; the image was described all the
    // same, so the missing value shows as "-".
    const ImageFields fields = img_info->info.value_or(ImageFields());
    label_img_soc->setText(fields.value(QStringLiteral("platform"), kNoValue));
    label_img_board->setText(fields.value(QStringLiteral("product"), kNoValue));
    label_img_version->setText(fields.value(QStringLiteral("version"), kNoValue));
    label_img_flash->setText(fields.value(QStringLiteral("media type"), kNoValue));
    const QStringList missing = missing_fields(fields, kImageFields);
    if (!missing.isEmpty())
        LOG_WARNING_IN("__img_path_change", missing_message(QStringLiteral("image ") + new_path, missing));

    const int rows = table_img_partition->rowCount();
    for (int row = rows - 1; row >= 1; --row)
        table_img_partition->removeRow(row);

    const ImageType *target = img_info->types.find(QStringLiteral("target"));
    if (target == nullptr)
        return;
    int row = 1;
    for (const auto &[name, partition] : *target) {
        auto *item_text_1 = new QTableWidgetItem(name);
        item_text_1->setFlags(item_text_1->flags() | Qt::ItemIsUserCheckable);
        item_text_1->setCheckState(Qt::Checked);
        auto *item_text_2 = new QTableWidgetItem(size_text(partition.size));
        item_text_2->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_img_partition->insertRow(row);
        // The name item first: the selection rules that run for the size item
        // find this row's check box already in place.
        table_img_partition->setItem(row, 0, item_text_1);
        table_img_partition->setItem(row, 1, item_text_2);
        ++row;
    }
}

void MyDesigner::img_tabel_change(QTableWidgetItem *item)
{
    QTableWidgetItem *select_all = table_img_partition->item(0, 0);
    if (item->row() == 0) {
        if (select_all->checkState() != Qt::Checked)
            return;
        const int rows = table_img_partition->rowCount();
        for (int row = 1; row < rows; ++row)
            table_img_partition->item(row, 0)->setCheckState(Qt::Checked);
        return;
    }
    const int rows = table_img_partition->rowCount();
    for (int row = 1; row < rows; ++row) {
        if (table_img_partition->item(row, 0)->checkState() != Qt::Checked) {
            select_all->setCheckState(Qt::Unchecked);
            return;
        }
    }
    select_all->setCheckState(Qt::Checked);
}

void MyDesigner::_in_usb_hot_plug(bool attach)
{
    LOG_DEBUG(QStringLiteral("usb device update -> ") + (attach ? QStringLiteral("in") : QStringLiteral("out")));
    chip_burn->notify_usb_device_update();
}

void MyDesigner::open_folder_dialog()
{
    const QString folder = ToolsPath::folder_part(label_img_path->text());
    QString open_path;
    if (!folder.isEmpty() && QFileInfo::exists(folder))
        open_path = folder;
    else
        open_path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);

    QFileDialog file_dialog;
    file_dialog.setNameFilter(QStringLiteral("Image Files (*.img)"));
    file_dialog.setDirectory(open_path);
    const int answer = exec_file_dialog ? exec_file_dialog(file_dialog) : file_dialog.exec();
    if (answer != QDialog::Accepted)
        return;
    const QStringList selected_files = file_dialog.selectedFiles();
    if (selected_files.isEmpty())
        return;
    label_img_path->setText(selected_files.first());
}

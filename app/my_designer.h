#pragma once

// The main window and the controller behind it: it builds the form on itself,
// owns the burn engine, polls it every 100 ms and turns the user's actions
// into calls on the engine and the settings.

#include "libs/chip_burn.h"
#include "libs/records.h"

#include "ui_mainwindows.h"

#include <QHash>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QFileDialog;
class QTableWidgetItem;

class MyDesigner : public QMainWindow, public Ui_TovrimexBurn
{
    Q_OBJECT

public:
    explicit MyDesigner(QWidget *parent = nullptr);
    // Lets go of the hot-plug callback first: the window's device messages
    // may still come while the members that the callback uses are gone.
    ~MyDesigner() override;

    // Made in the constructor, after the form, so that the worker starts only
    // once the window's widgets exist; lives as long as the window.
    std::unique_ptr<ChipBurn> chip_burn;
    QTimer timer;

    // Shows the image file dialog and gives exec()'s result. Tests put an
    // answer of their own here; empty means the dialog's own exec().
    static std::function<int(QFileDialog &dialog)> exec_file_dialog;

private:
    void burn_method_changed();
    void device_changed();
    void timer_update();
    void update_device_info(const DeviceTable &info);
    // The four boot-information labels from `info_detail`, the report of the
    // device `key`; "-" throughout without one. The fields the report lacks
    // are logged as a warning of `function` once while the device stays in
    // the table, and again when that set of fields changes.
    void show_device_detail(const QString &key, const DeviceDetail *info_detail, const char *function);

private slots:
    void img_path_change(const QString &new_path);

private:
    void img_tabel_change(QTableWidgetItem *item);

public:
    // Called by the USB hot-plug hook when a device arrives or leaves.
    void _in_usb_hot_plug(bool attach);

private:
    void open_folder_dialog();
    void detect_uart_device_info();
    void burn_checkbox_click();
    void start_burn();

    // A slot for `handler` that sends whatever escapes it to the program's
    // handler of uncaught errors, naming `where`.
    template <typename... Args>
    auto guarded(const char *where, void (MyDesigner::*handler)(Args...));

    // Device key -> the fields its report lacked when it was last shown
    // (empty for a whole report); a key goes when the table no longer holds
    // it.
    QHash<QString, QStringList> missing_logged;
};

#pragma once

// ToolWindow: the whole tool inside the test process, as a user meets it: the
// main window over a temporary base folder whose upgrade tool is the board
// simulator, and a user's hands on its widgets. Everything a test does to the
// window goes through mouse and key events (clicks, the pop-up lists, a
// drop), never through the window's slots.
//
//     ToolWindow tool;
//     QVERIFY2(tool.ready(), qPrintable(tool.error()));
//     tool.sim.on({"-l"}, SimReply().out(reports::usb({{"2:1-2", "2"}})));
//     tool.save_settings(R"({"image_path": "/images/demo.img"})");
//     tool.start({"/dev/ttyUSB0"});            // the serial ports the connection list finds
//     QTRY_COMPARE(tool.device_list()->currentText(), QString("2:1-2"));
//     tool.click(tool.download());

#include "app/my_designer.h"
#include "libs/configs.h"
#include "item_check_area.h"
#include "simulator_fixture.h"
#include "ui/file_drop_label.h"
#include "ui/uart_combobox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QTest>
#include <QUrl>

#include <memory>
#include <utility>

// The tool's answers, as the upgrade tool prints them.
namespace reports {

struct Board
{
    QString key;
    QString boot_stage = QStringLiteral("2");
    QString secure_boot = QStringLiteral("0");
    QString encrypt_boot = QStringLiteral("0");
    QString antirollback = QStringLiteral("1");
};

// The USB listing ("-l") of these boards, in this order.
inline QByteArray usb(const QList<Board> &boards)
{
    QByteArray listing = "upgcmd device list\n";
    for (const Board &board : boards) {
        listing += "Bus:Port " + board.key.toUtf8() + "\n";
        listing += "  - Boot stage : " + board.boot_stage.toUtf8() + "\n";
        listing += "  - Secure boot : " + board.secure_boot.toUtf8() + "\n";
        listing += "  - Encrypt boot : " + board.encrypt_boot.toUtf8() + "\n";
        listing += "  - Anti-rollback : " + board.antirollback.toUtf8() + "\n\n";
    }
    return listing;
}

// The answer about the device behind a serial port ("-u PORT -l"); the tool
// names the port as it sees it.
inline QByteArray uart(const Board &board)
{
    return "Device with port " + board.key.toUtf8() + "\n- Boot stage : " + board.boot_stage.toUtf8()
           + "\n- Secure boot : " + board.secure_boot.toUtf8() + "\n- Encrypt boot : "
           + board.encrypt_boot.toUtf8() + "\n- Anti-rollback : " + board.antirollback.toUtf8() + "\n";
}

// The description of an image ("-i PATH") holding these partitions of the
// type "target" (name, size in bytes).
inline QByteArray image(const QList<std::pair<QString, quint64>> &partitions)
{
    QByteArray report = "Image header:\n"
                        "  platform : chipA\n"
                        "  product : board-x\n"
                        "  version : 1.2.3\n"
                        "  media type : spi nand\n";
    int index = 0;
    for (const auto &[name, size] : partitions) {
        report += "FWC Info " + QByteArray::number(index++) + ":\n";
        report += "    magic : META\n";
        report += "    name : image.target." + name.toUtf8() + "\n";
        report += "    partition : " + name.toUtf8() + "\n";
        report += "    offset : 0x400\n";
        report += "    size : 0x" + QByteArray::number(size, 16) + "\n";
        report += "    CRC : 0x5a3\n";
        report += "    RAM : 0x0\n";
        report += "    Attributes : required;burn\n";
    }
    return report;
}

// A burn that writes the partitions one after the other, each to 100 %.
inline SimReply burn(const QStringList &partitions, int exit_status = 0)
{
    SimReply reply;
    reply.pause_between_steps(20);
    for (const QString &name : partitions) {
        reply.out("Upgrade fwc: image.target." + name.toUtf8() + ", size 2048\n");
        reply.out("Progress: %50.00\n").out("Progress: %100.00\n");
    }
    return reply.exit(exit_status);
}

} // namespace reports

class ToolWindow
{
public:
    SimulatorFixture sim;

    bool ready() const { return sim.ready(); }
    QString error() const { return sim.error(); }

    QString settings_path() const { return sim.base_folder() + QStringLiteral("/configs/configs.json"); }
    // An image path inside the base folder (the simulator never opens it).
    QString image_path(const QString &name = QStringLiteral("demo.img")) const
    {
        return sim.base_folder() + QLatin1Char('/') + name;
    }

    // The settings file as the program finds it at start.
    void save_settings(const QByteArray &text) const
    {
        QDir().mkpath(sim.base_folder() + QStringLiteral("/configs"));
        QFile file(settings_path());
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
    }
    QByteArray settings_file() const
    {
        QFile file(settings_path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Brings the program's parts up for the base folder and opens the main
    // window, whose connection list finds `ports` as the serial ports present.
    void start(const QStringList &ports = {})
    {
        window.reset();
        sim.use_as_prj_path();
        make_configs();
        window = std::make_unique<MyDesigner>();
        method_list()->set_port_enumerator([this] { return serial_ports; });
        serial_ports = ports;
    }
    // Closes the window; its engine goes with it.
    void stop() { window.reset(); }

    // What the serial-port enumerator gives from now on.
    QStringList serial_ports;

    MyDesigner &main_window() { return *window; }

    template <typename Widget>
    Widget *widget(const char *name)
    {
        Widget *found = window->findChild<Widget *>(QString::fromLatin1(name));
        if (!found)
            qFatal("the window has no %s", name);
        return found;
    }

    FileDropLabel *image_label() { return widget<FileDropLabel>("label_img_path"); }
    QLabel *soc() { return widget<QLabel>("label_img_soc"); }
    QTableWidget *partitions() { return widget<QTableWidget>("table_img_partition"); }
    UartComboBox *method_list() { return widget<UartComboBox>("comboBox_method_list"); }
    QComboBox *baud_list() { return widget<QComboBox>("comboBox_baud_list"); }
    QComboBox *device_list() { return widget<QComboBox>("comboBox_device_list"); }
    QLabel *baud_name() { return widget<QLabel>("label_baud_name"); }
    QLabel *select_device_name() { return widget<QLabel>("label_select_device_name"); }
    ClickableLabel *query_label() { return widget<ClickableLabel>("label_uart_device_update"); }
    ClickableLabel *device_status() { return widget<ClickableLabel>("label_device_status"); }
    QLabel *boot() { return widget<QLabel>("label_device_boot"); }
    QLabel *boot_secure() { return widget<QLabel>("label_device_boot_secure"); }
    QLabel *boot_encryption() { return widget<QLabel>("label_device_boot_encryption"); }
    QLabel *antirollback() { return widget<QLabel>("label_device_antirollback"); }
    QCheckBox *auto_download() { return widget<QCheckBox>("checkBox_burn_autodownload"); }
    QCheckBox *reboot() { return widget<QCheckBox>("checkBox_burn_rebooot"); }
    QPushButton *download() { return widget<QPushButton>("pushButton_burn_download"); }

    // The four boot-information texts, top to bottom.
    QStringList boot_information()
    {
        return {boot()->text(), boot_secure()->text(), boot_encryption()->text(), antirollback()->text()};
    }

    // ---- the user's hands

    static void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    // A click on the box or its text, where the style takes it.
    static void click(QCheckBox *box)
    {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const QRect area = box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, area.center());
    }

    // A click on the check box of a row of the partition list.
    void click_partition(int row)
    {
        QTableWidget *table = partitions();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, item_check_area(table, row).center());
    }

    // Opens the list's pop-up with a click, walks to `text` with the arrow
    // keys and takes it with Return, as a user picks an entry. False when the
    // pop-up does not offer it (the pop-up is then closed with Escape).
    static bool choose(QComboBox *list, const QString &text)
    {
        QTest::mouseClick(list, Qt::LeftButton);
        QAbstractItemView *popup = list->view();
        if (!popup->isVisible())
            return false;
        const int wanted = list->findText(text, Qt::MatchExactly);
        if (wanted < 0) {
            QTest::keyClick(popup, Qt::Key_Escape);
            return false;
        }
        int at = popup->currentIndex().row();
        for (; at < wanted; ++at)
            QTest::keyClick(popup, Qt::Key_Down);
        for (; at > wanted; --at)
            QTest::keyClick(popup, Qt::Key_Up);
        QTest::keyClick(popup, Qt::Key_Return);
        return !popup->isVisible() && list->currentText() == text;
    }

    // Opens the list's pop-up and closes it again without a choice.
    static void open_and_dismiss(QComboBox *list)
    {
        QTest::mouseClick(list, Qt::LeftButton);
        QTest::keyClick(list->view(), Qt::Key_Escape);
    }

    // Drops these files on the image area, as a file manager does.
    void drop_on_image(const QStringList &paths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data.setUrls(urls);
        const QPointF at = QRectF(image_label()->rect()).center();
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(image_label(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(image_label(), &drop);
    }

    // The simulator's runs other than the USB listings, which the engine
    // makes all the time on systems without hot-plug messages.
    QList<QStringList> commands() const { return sim.commands(); }
    int listings() const { return sim.listings(); }

    // Returns once the engine has listed the USB devices twice more and the
    // window has ticked twice since: whatever the window was going to do by
    // itself about what it knew before has been done.
    bool settle(int timeout_ms = 10000)
    {
        const int before = listings();
        QDeadlineTimer deadline(timeout_ms);
        while (!deadline.hasExpired() && listings() < before + 2)
            QTest::qWait(20);
        return listings() >= before + 2 && ticks(2, int(deadline.remainingTime()));
    }

    // Waits for `count` more ticks of the window's poll timer.
    bool ticks(int count, int timeout_ms = 5000)
    {
        int seen = 0;
        // Connected after the window's own handler, so it runs once the tick
        // is over.
        const QMetaObject::Connection counting =
            QObject::connect(&window->timer, &QTimer::timeout, [&seen] { ++seen; });
        QDeadlineTimer deadline(timeout_ms);
        while (!deadline.hasExpired() && seen < count)
            QTest::qWait(10);
        QObject::disconnect(counting);
        return seen >= count;
    }

private:
    std::unique_ptr<MyDesigner> window;
};

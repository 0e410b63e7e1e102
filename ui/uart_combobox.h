#pragma once

// The connection list of the main window: "USB" first, then the device name of
// every serial port present. It fills itself anew each time its pop-up opens,
// so an adapter plugged in after start-up is offered without any other trigger.

#include <QComboBox>
#include <QStringList>

#include <functional>

// Device names of the serial ports present, in the system's order, printer
// ports ("LPT...") left out. On Windows the name is the port name ("COM3");
// elsewhere it is the device path ("/dev/ttyUSB0"), which is what a tool there
// is given to open the port.
QStringList system_serial_ports();

class UartComboBox : public QComboBox
{
    Q_OBJECT

public:
    // Lists the device names of the serial ports present.
    using PortEnumerator = std::function<QStringList()>;

    explicit UartComboBox(QWidget *parent = nullptr);

    void showPopup() override;

    // Empties the list and fills it again: "USB", then the ports. The port that
    // was chosen stays chosen while it is still listed; when it has gone the
    // list falls back to "USB". Never emits activated(), which Qt keeps for a
    // choice by the user.
    void update_ports();

    // Replaces the system enumerator (tests give a list of their own); an empty
    // one puts the system enumerator back.
    void set_port_enumerator(PortEnumerator enumerator);

private:
    PortEnumerator enumerate_ports;
};

#include "ui/uart_combobox.h"

#include <QSerialPortInfo>

#include <utility>

QStringList system_serial_ports()
{
    QStringList names;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : ports) {
        if (port.portName().startsWith(QStringLiteral("LPT")))
            continue;
#ifdef _WIN32
        names.append(port.portName());
#else
        names.append(port.systemLocation());
#endif
    }
    return names;
}

UartComboBox::UartComboBox(QWidget *parent)
    : QComboBox(parent)
    , enumerate_ports(system_serial_ports)
{
}

void UartComboBox::showPopup()
{
    update_ports();
    QComboBox::showPopup();
}

void UartComboBox::update_ports()
{
    const QString chosen = currentText();
    clear();
    const QStringList ports = enumerate_ports();
    addItem(QStringLiteral("USB"));
    for (const QString &port : ports)
        addItem(port);
    if (chosen.isEmpty())
        return; // the first item added to an empty list is already current
    const int index = findText(chosen);
    if (index >= 0)
        setCurrentIndex(index);
    else
        setCurrentText(QStringLiteral("USB"));
}

void UartComboBox::set_port_enumerator(PortEnumerator enumerator)
{
    enumerate_ports = enumerator ? std::move(enumerator) : PortEnumerator(system_serial_ports);
}

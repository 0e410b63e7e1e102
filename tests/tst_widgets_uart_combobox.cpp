// The connection list: refreshed from the serial-port enumerator each time it
// opens, "USB" first, the chosen port kept while present, and never a user
// choice (activated) raised by the refresh itself.

#include "ui/uart_combobox.h"

#include <QtTest>

#include <QSerialPortInfo>

namespace {

// Stands in for the system's serial ports and counts how often it is asked.
struct FakePorts
{
    QStringList present;
    int asked = 0;

    UartComboBox::PortEnumerator enumerator()
    {
        return [this] {
            ++asked;
            return present;
        };
    }
};

QStringList items(const QComboBox &combo)
{
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i)
        texts.append(combo.itemText(i));
    return texts;
}

void open_and_close(QComboBox &combo)
{
    combo.showPopup();
    combo.hidePopup();
}

} // namespace

class TestWidgetsUartComboBox : public QObject
{
    Q_OBJECT

private slots:
    void construction_adds_nothing();
    void refresh_on_open_data();
    void refresh_on_open();
    void each_opening_enumerates_again();
    void opening_by_keyboard_refreshes();
    void only_opening_refreshes();
    void system_enumerator_gives_device_names();
};

void TestWidgetsUartComboBox::construction_adds_nothing()
{
    QWidget parent;
    UartComboBox combo(&parent);
    QCOMPARE(combo.parentWidget(), &parent);
    QCOMPARE(combo.count(), 0);
    QCOMPARE(QString::fromLatin1(combo.metaObject()->className()), QStringLiteral("UartComboBox"));
}

void TestWidgetsUartComboBox::refresh_on_open_data()
{
    QTest::addColumn<QStringList>("initial");   // the items before the first opening
    QTest::addColumn<QStringList>("before");    // ports at a first opening (empty: no first opening)
    QTest::addColumn<QString>("chosen");        // then chosen on the closed list (empty: none)
    QTest::addColumn<QStringList>("now");       // ports at the opening under test
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("current");

    const QStringList form{"USB"}; // what the form leaves in the list
    QTest::newRow("no port on an empty list")
        << QStringList{} << QStringList{} << "" << QStringList{} << QStringList{"USB"} << "USB";
    QTest::newRow("no port")
        << form << QStringList{} << "" << QStringList{} << QStringList{"USB"} << "USB";
    QTest::newRow("ports in the enumerator's order, not sorted")
        << form << QStringList{} << "" << QStringList{"COM9", "COM2", "COM10"}
        << QStringList{"USB", "COM9", "COM2", "COM10"} << "USB";
    QTest::newRow("device paths as a non-Windows system names them")
        << form << QStringList{} << "" << QStringList{"/dev/ttyUSB0", "/dev/ttyACM0"}
        << QStringList{"USB", "/dev/ttyUSB0", "/dev/ttyACM0"} << "USB";
    QTest::newRow("chosen port still present")
        << form << QStringList{"COM1", "COM3"} << "COM3" << QStringList{"COM1", "COM3"}
        << QStringList{"USB", "COM1", "COM3"} << "COM3";
    QTest::newRow("chosen port present at a new place")
        << form << QStringList{"COM1", "COM3"} << "COM3" << QStringList{"COM3", "COM1"}
        << QStringList{"USB", "COM3", "COM1"} << "COM3";
    QTest::newRow("chosen port gone")
        << form << QStringList{"COM1", "COM3"} << "COM3" << QStringList{"COM1"}
        << QStringList{"USB", "COM1"} << "USB";
    QTest::newRow("chosen port gone, no port left")
        << form << QStringList{"COM3"} << "COM3" << QStringList{}
        << QStringList{"USB"} << "USB";
    QTest::newRow("USB chosen stays chosen")
        << form << QStringList{"COM1"} << "USB" << QStringList{"COM1", "COM4"}
        << QStringList{"USB", "COM1", "COM4"} << "USB";
    QTest::newRow("port added while closed")
        << form << QStringList{"COM1"} << "COM1" << QStringList{"COM5", "COM1"}
        << QStringList{"USB", "COM5", "COM1"} << "COM1";
}

void TestWidgetsUartComboBox::refresh_on_open()
{
    QFETCH(QStringList, initial);
    QFETCH(QStringList, before);
    QFETCH(QString, chosen);
    QFETCH(QStringList, now);
    QFETCH(QStringList, expected);
    QFETCH(QString, current);

    FakePorts ports;
    UartComboBox combo;
    combo.set_port_enumerator(ports.enumerator());
    combo.addItems(initial);
    QSignalSpy activated(&combo, &QComboBox::activated);

    if (!chosen.isEmpty()) {
        ports.present = before;
        open_and_close(combo);
        combo.setCurrentIndex(combo.findText(chosen));
        QCOMPARE(combo.currentText(), chosen);
    }

    ports.present = now;
    QSignalSpy text_changes(&combo, &QComboBox::currentTextChanged);
    combo.showPopup();
    QCOMPARE(items(combo), expected);
    QCOMPARE(combo.currentText(), current);
    QCOMPARE(combo.currentIndex(), expected.indexOf(current));
    // The refresh moves the current item through Qt's ordinary handling, and
    // its listeners hear of it, but never as a choice by the user.
    QVERIFY(!text_changes.isEmpty());
    QCOMPARE(text_changes.last().at(0).toString(), current);
    QCOMPARE(activated.size(), 0);
    combo.hidePopup();
}

void TestWidgetsUartComboBox::each_opening_enumerates_again()
{
    FakePorts ports;
    ports.present = {"COM1"};
    UartComboBox combo;
    combo.set_port_enumerator(ports.enumerator());

    open_and_close(combo);
    open_and_close(combo);
    QCOMPARE(ports.asked, 2);
    QCOMPARE(items(combo), (QStringList{"USB", "COM1"}));
}

// Qt opens the list from the keyboard through the same virtual showPopup.
void TestWidgetsUartComboBox::opening_by_keyboard_refreshes()
{
    FakePorts ports;
    ports.present = {"COM7"};
    UartComboBox combo;
    combo.set_port_enumerator(ports.enumerator());
    combo.addItem(QStringLiteral("USB"));
    combo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&combo));

    QTest::keyClick(&combo, Qt::Key_F4);
    QCOMPARE(ports.asked, 1);
    QCOMPARE(items(combo), (QStringList{"USB", "COM7"}));
    combo.hidePopup();
}

// Stepping through the closed list (keyboard or program) keeps its items, so
// until the first opening only "USB" can be chosen.
void TestWidgetsUartComboBox::only_opening_refreshes()
{
    FakePorts ports;
    ports.present = {"COM1", "COM2"};
    UartComboBox combo;
    combo.set_port_enumerator(ports.enumerator());
    combo.addItem(QStringLiteral("USB"));
    combo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&combo));

    QTest::keyClick(&combo, Qt::Key_Down);
    combo.setCurrentIndex(0);
    QCOMPARE(ports.asked, 0);
    QCOMPARE(items(combo), QStringList{"USB"});
}

// The real enumerator: the device name a tool is given, in the system's order,
// printer ports left out. What it lists depends on the machine.
void TestWidgetsUartComboBox::system_enumerator_gives_device_names()
{
    QStringList expected;
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts()) {
        if (port.portName().startsWith(QStringLiteral("LPT")))
            continue;
#ifdef _WIN32
        expected.append(port.portName());
#else
        expected.append(port.systemLocation());
#endif
    }
    QCOMPARE(system_serial_ports(), expected);

    // An empty enumerator puts the system one back.
    UartComboBox combo;
    combo.set_port_enumerator({});
    combo.update_ports();
    QCOMPARE(items(combo), QStringList{"USB"} + expected);
}

QTEST_MAIN(TestWidgetsUartComboBox)
#include "tst_widgets_uart_combobox.moc"

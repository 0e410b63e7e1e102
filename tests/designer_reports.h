#pragma once

// What the simulated upgrade tool prints for the window's tests: USB device
// listings and image descriptions, built from short tables.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>

using Fields = QList<QPair<QByteArray, QByteArray>>;

// The four fields that the window shows, as a board in its boot stage 2
// prints them.
inline Fields board_fields(const QByteArray &secure = "0", const QByteArray &encrypt = "0",
                           const QByteArray &antirollback = "1", const QByteArray &boot_stage = "2")
{
    return {{"Boot stage", boot_stage}, {"Secure boot", secure}, {"Encrypt boot", encrypt},
            {"Anti-rollback", antirollback}};
}

// `fields` less those named in `names`.
inline Fields without(Fields fields, const QList<QByteArray> &names)
{
    fields.removeIf([&](const QPair<QByteArray, QByteArray> &field) { return names.contains(field.first); });
    return fields;
}

struct ListedDevice
{
    QByteArray key;
    Fields fields = board_fields();
};

// A "-l" listing of `devices`, in this order.
inline QByteArray usb_listing(const QList<ListedDevice> &devices)
{
    QByteArray text = "upgcmd device list\n";
    for (const ListedDevice &device : devices) {
        text += "Bus:Port " + device.key + "\n";
        for (const auto &[name, value] : device.fields)
            text += "  - " + name + " : " + value + "\n";
        text += "\n";
    }
    return text;
}

struct ImagePart
{
    QByteArray name;      // the last part of the component name
    std::uint64_t size;   // bytes
    QByteArray type = "target";
};

inline Fields image_fields()
{
    return {{"platform", "chipA"}, {"product", "board-x"}, {"version", "1.2.3"}, {"media type", "spi nand"}};
}

// An "-i" description of an image holding `parts`, with `fields` in its
// header.
inline QByteArray image_report(const QList<ImagePart> &parts, const Fields &fields = image_fields())
{
    QByteArray text = "Image header:\n";
    for (const auto &[name, value] : fields)
        text += "  " + name + " : " + value + "\n";
    int index = 0;
    for (const ImagePart &part : parts) {
        text += "FWC Info " + QByteArray::number(index++) + ":\n"
                "    magic : META\n"
                "    name : image." + part.type + "." + part.name + "\n"
                "    partition : " + part.name + "\n"
                "    offset : 0x400\n"
                "    size : 0x" + QByteArray::number(qulonglong(part.size), 16) + "\n"
                "    CRC : 0x5a3\n"
                "    RAM : 0x0\n"
                "    Attributes : required;burn\n";
    }
    return text;
}

inline QByteArray three_partitions()
{
    return image_report({{"boot", 0x800}, {"kernel", 0x300000}, {"rootfs", 0x1000000}});
}

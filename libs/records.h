#pragma once

// The records that the burn engine builds from the upgrade tool's reports and
// hands to the main window. They are plain values: every copy is independent.

#include "libs/ordered_map.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// One device's fields as the tool reports them: field name -> text value.
using DeviceDetail = OrderedMap<QString, QString>;

// Device key -> fields, in the order in which the tool listed the devices.
using DeviceTable = OrderedMap<QString, DeviceDetail>;

// One component of an image file.
struct ImagePartition
{
    std::uint64_t size = 0; // bytes
    QStringList attr;       // the attribute field split at ";", empty pieces kept
    QString part;           // the partition field, as printed

    friend bool operator==(const ImagePartition &, const ImagePartition &) = default;
};

// Components of one image type, by the last part of their names.
using ImageType = OrderedMap<QString, ImagePartition>;

// The name/value lines of an image report.
using ImageFields = OrderedMap<QString, QString>;

// The description of one image file. The tool's report is a map keyed by text
// in which every key but "info" is an image type and "info" comes last; here
// the two kinds of entry are kept apart. A default-made ImageInfo is the empty
// description: no image is described.
struct ImageInfo
{
    OrderedMap<QString, ImageType> types; // image type -> its components, in order of first appearance
    std::optional<ImageFields> info;      // present in every description that was made

    bool empty() const { return types.empty() && !info; }
    friend bool operator==(const ImageInfo &, const ImageInfo &) = default;
};

// The state of the current or last burn.
struct BurnStatus
{
    QString status;
    QString partition;
    std::int64_t partition_size = 0;
    double progress = 0.0;

    friend bool operator==(const BurnStatus &, const BurnStatus &) = default;
};

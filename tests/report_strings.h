/*
 * Builds one-line text for nested records from the inside out: a table's text contains its
 * details' texts, an image's its partitions'. Names and string values pass through quoted() on the
 * way, so blanks and line ends show in a failed comparison. The toString overloads hand the result
 * to Qt Test, while detail_of and table_of work the other way, from braced lists to records.
 */
#pragma once

// Readable forms of the report records for Qt Test's failure messages, and
// short ways to write expected records in test tables.

#include "libs/records.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTest>

#include <initializer_list>
#include <utility>

inline QString quoted(const QString &text)
{
    // Backslashes go first: done last, the one just added for a line feed would be doubled, and \n
    // would read as \\n.
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'\n', QStringLiteral("\\n"))
        .replace(u'\r', QStringLiteral("\\r")).replace(u'\t', QStringLiteral("\\t"));
    return u'"' + escaped + u'"';
}

inline QString describe(const DeviceDetail &detail)
{
    QStringList pairs;
    for (const auto &[name, value] : detail)
        pairs << quoted(name) + QStringLiteral(": ") + quoted(value);
    return u'{' + pairs.join(u", ") + u'}';
}

inline QString describe(const DeviceTable &table)
{
    QStringList pairs;
    for (const auto &[key, detail] : table)
        pairs << quoted(key) + QStringLiteral(": ") + describe(detail);
    return u'{' + pairs.join(u", ") + u'}';
}

inline QString describe(const ImagePartition &partition)
{
    QStringList attr;
    for (const QString &piece : partition.attr)
        attr << quoted(piece);
    // The two texts go in with one arg() call, so a "%3" inside an attribute is not taken for the
    // place of the part.
    return QStringLiteral("(size %1, attr [%2], part %3)")
        .arg(partition.size)
        .arg(attr.join(u", "), quoted(partition.part));
}

inline QString describe(const ImageInfo &image)
{
    QStringList types;
    for (const auto &[type, partitions] : image.types) {
        QStringList entries;
        for (const auto &[name, partition] : partitions)
            entries << quoted(name) + QStringLiteral(": ") + describe(partition);
        types << quoted(type) + QStringLiteral(": {") + entries.join(u", ") + u'}';
    }
    const QString info = image.info ? describe(*image.info) : QStringLiteral("none");
    return u'{' + types.join(u", ") + QStringLiteral("} info ") + info;
}

// Found by Qt Test through the argument's type.
inline char *toString(const DeviceTable &table)
{
    // QTest::toString allocates the returned characters with new[]; Qt Test deletes them after
    // printing.
    return QTest::toString(describe(table));
}
inline char *toString(const DeviceDetail &detail)
{
    return QTest::toString(describe(detail));
}
inline char *toString(const ImageInfo &image)
{
    return QTest::toString(describe(image));
}

using Pairs = std::initializer_list<std::pair<QString, QString>>;

inline DeviceDetail detail_of(Pairs pairs)
{
    DeviceDetail detail;
    // A repeated name keeps its last value: {{"a", "1"}, {"a", "2"}} gives a single entry, "2".
    for (const auto &[name, value] : pairs)
        detail.insert_or_assign(name, value);
    return detail;
}

inline DeviceTable table_of(std::initializer_list<std::pair<QString, DeviceDetail>> devices)
{
    DeviceTable table;
    for (const auto &[key, detail] : devices)
        table.insert_or_assign(key, detail);
    return table;
}

// Lets QVariant hold these types, which QFETCH needs for columns of a test table.
Q_DECLARE_METATYPE(DeviceTable)
Q_DECLARE_METATYPE(ImageInfo)

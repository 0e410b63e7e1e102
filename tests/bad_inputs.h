#pragma once

// Hostile tool output for the report parsers, shared by the bad-input test and
// the parse benchmark: random bytes, reports of many empty component headers,
// and single lines of a megabyte, each shaped to make a backtracking matcher
// go over the rest of the text again and again.

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

namespace bad_inputs {

inline QByteArray random_bytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

// The bytes as a collected tool run hands them on: decoded in the local 8-bit
// code page, every "\r\n" and lone "\r" made "\n".
inline QString collected_text(const QByteArray &bytes)
{
    QString text = QString::fromLocal8Bit(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return text;
}

// "FWC Info <n>:" lines and nothing else.
inline QString bare_headers(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("FWC Info %1:\n").arg(i);
    return text;
}

// Headers with magic and name, then nothing: every header's name could run
// to the end of the report looking for its partition.
inline QString headers_with_names(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("FWC Info %1:\n    magic : META\n    name : image.target.p%1\n").arg(i);
    return text;
}

// Complete entries but for the Attributes field.
inline QString headers_without_attributes(int count)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        text += QStringLiteral("FWC Info %1:\n    magic : META\n    name : image.target.p%1\n"
                               "    partition : p%1\n    offset : 0x0\n    size : 0x10\n    CRC : 0x0\n"
                               "    RAM : 0x0\n")
                    .arg(i);
    }
    return text;
}

// `piece` repeated up to about `size` characters, with no line break.
inline QString long_line(const QString &piece, qsizetype size)
{
    return piece.repeated(qMax<qsizetype>(1, size / piece.size()));
}

} // namespace bad_inputs

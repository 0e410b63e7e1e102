#include "ui/icon/ico_file.h"

#include <cstdint>

namespace {

constexpr int kMaxSide = 256;
constexpr int kDirectorySize = 6;
constexpr int kEntrySize = 16;
constexpr int kInfoHeaderSize = 40;

// Every number in the file is little-endian.
void put16(QByteArray &out, std::uint16_t value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

void put32(QByteArray &out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((value >> shift) & 0xFF));
}

// One row of the AND mask: a bit per pixel, the first pixel in the highest
// bit, padded to whole 32-bit words.
int mask_row_bytes(int width)
{
    return (width + 31) / 32 * 4;
}

// The picture as the entry's data: the bitmap's header, its pixels and its
// mask. The header's height counts the pixels and the mask together, twice
// the picture's height, as icon readers expect.
QByteArray bitmap(const QImage &picture)
{
    const QImage pixels = picture.convertToFormat(QImage::Format_ARGB32);
    const int width = pixels.width();
    const int height = pixels.height();
    const int mask_row = mask_row_bytes(width);

    QByteArray out;
    put32(out, kInfoHeaderSize);
    put32(out, std::uint32_t(width));
    put32(out, std::uint32_t(2 * height));
    put16(out, 1);  // planes
    put16(out, 32); // bits per pixel
    put32(out, 0);  // no compression
    put32(out, std::uint32_t(width * height * 4 + mask_row * height));
    put32(out, 0); // horizontal resolution: none given
    put32(out, 0); // vertical resolution
    put32(out, 0); // colours used: no palette
    put32(out, 0); // important colours

    for (int y = height - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            out.append(char(qBlue(line[x])));
            out.append(char(qGreen(line[x])));
            out.append(char(qRed(line[x])));
            out.append(char(qAlpha(line[x])));
        }
    }
    // Readers that ignore the alpha channel take a set bit as transparent.
    for (int y = height - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        QByteArray row(mask_row, '\0');
        for (int x = 0; x < width; ++x)
            if (qAlpha(line[x]) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        out.append(row);
    }
    return out;
}

} // namespace

QByteArray ico_file(const QList<QImage> &pictures)
{
    if (pictures.isEmpty() || pictures.size() > 0xFFFF)
        return {};
    for (const QImage &picture : pictures)
        if (picture.isNull() || picture.width() > kMaxSide || picture.height() > kMaxSide)
            return {};

    QByteArray directory;
    put16(directory, 0); // reserved
    put16(directory, 1); // an icon, not a cursor
    put16(directory, std::uint16_t(pictures.size()));

    QByteArray data;
    std::uint32_t offset = kDirectorySize + kEntrySize * std::uint32_t(pictures.size());
    for (const QImage &picture : pictures) {
        const QByteArray entry = bitmap(picture);
        // A side of 256 is written as 0: the field is one byte.
        directory.append(char(picture.width() % kMaxSide));
        directory.append(char(picture.height() % kMaxSide));
        directory.append(char(0)); // no palette
        directory.append(char(0)); // reserved
        put16(directory, 1);       // planes
        put16(directory, 32);      // bits per pixel
        put32(directory, std::uint32_t(entry.size()));
        put32(directory, offset);
        offset += std::uint32_t(entry.size());
        data.append(entry);
    }
    return directory + data;
}

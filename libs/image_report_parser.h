#pragma once

// The upgrade tool's description of an image file ("-i PATH"), read into an
// ImageInfo.
//
// Components are what the pattern
//     FWC Info \d+:\s+magic\s+:\sMETA\s+name\s+:\s(.*?)\s+partition\s+:\s(.*?)
//     \s+offset\s+:\s(.*?)\s+size\s+:\s(.*?)\s+CRC\s+:\s(.*?)\s+RAM\s+:\s(.*?)
//     \s+Attributes\s+:\s(.*?)\s                 (one line, dot matches line feeds)
// finds, scanning left to right. Information lines are the lines that the
// pattern
//     (?P<key>[\w\s]+)\s*:\s*(?P<value>[\w\s\-.]+)   (\w of any script)
// matches at their start. As written, the first backtracks over the whole
// rest of the report at every entry that lacks a field, and the second over
// the rest of a long line of blanks, so both are found by hand-written
// scanners that give exactly the same matches.

#include "libs/records.h"

#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

struct FwcEntry
{
    QStringView name;
    QStringView partition;
    QStringView offset;
    QStringView size;
    QStringView crc;
    QStringView ram;
    QStringView attributes;
};

// The component entries of `report`, in order.
std::vector<FwcEntry> find_fwc_entries(QStringView report);

struct InfoLine
{
    QStringView key;   // the pattern's groups, untrimmed
    QStringView value;
};

// The information line at the start of `line`, if it is one.
std::optional<InfoLine> match_info_line(QStringView line);

// A size field: hexadecimal digits with an optional "0x" or "0X" and white
// space around them. Anything else, a value beyond 64 bits included, is no
// size.
std::optional<std::uint64_t> read_hex_size(QStringView field);

// The description of the image, or no value when the report holds no
// component entry at all. Entries whose name holds "info" describe the file
// itself and are not placed; entries whose name is not three dotted parts or
// whose size is no size cannot be placed and are left out, the rest of the
// image is still described.
std::optional<ImageInfo> parse_image_report(QStringView report);

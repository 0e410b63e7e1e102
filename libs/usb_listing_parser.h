#pragma once

// The upgrade tool's USB device listing ("-l"), read into a DeviceTable.
//
// The listing is a series of blocks: a line "Bus:Port <key>" and, up to the
// next empty line, the device's fields as "- <name> : <value>" lines. A block
// is what the pattern
//     Bus:Port\s+(.*?)\n(.*?)(?=\n\n|\z)      (dot matches line feeds)
// finds, scanning left to right; the scanner below finds exactly those
// matches by hand, because the pattern as written backtracks over the rest of
// the text at every "Bus:Port" that has no line break after it.

#include "libs/records.h"

#include <QStringView>

#include <vector>

struct UsbBlock
{
    QStringView key;  // group 1: from after the blanks to the line feed, untrimmed
    QStringView body; // group 2: up to the first empty line or the end of the text
};

// The blocks of `listing`, in order.
std::vector<UsbBlock> find_usb_blocks(QStringView listing);

// The devices of `listing`, in the order of their blocks. Text that is not in
// the expected form is dropped, never an error: no block at all gives an empty
// table. A key met twice keeps its first place and takes the later block.
DeviceTable parse_usb_listing(QStringView listing);

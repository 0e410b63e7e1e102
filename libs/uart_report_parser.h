#pragma once

// The upgrade tool's report on the device behind a serial port
// ("-u PORT -l"), read into a one-entry DeviceTable.
//
// Fields are what the pattern
//     -\s*(.+?)\s*:\s*(.+?)\s*(?:$|\r|\n)     ("." stops at a line feed)
// finds, scanning left to right, and the port is the first match of
//     Device with port ([\w/]+)
// The field pattern as written backtracks over the rest of a line at every
// dash and over every run of blanks after one, so its matches are found by a
// hand-written scanner that gives exactly the same results.

#include "libs/records.h"

#include <QStringView>

#include <vector>

struct UartField
{
    QStringView name;  // group 1
    QStringView value; // group 2
};

// The field matches of `report`, in order.
std::vector<UartField> find_uart_fields(QStringView report);

struct UartReport
{
    // False when the report names no port or holds no field; the table is
    // then empty.
    bool found = false;
    // The port as the tool prints it, with the fields as printed, plus
    // "Antirollback" copied from "Anti-rollback" when the tool reported it.
    DeviceTable table;
};

UartReport parse_uart_report(QStringView report);

#pragma once

// One line of the upgrade tool's output during a burn, as the burn status
// takes it. A progress line holds "Progress: %" and a number with a point
// ("Progress: %42.50"); a component line holds "Upgrade fwc: ", the
// component's name, ", size " and its size in decimal digits. The patterns
//     Progress: %(\d+\.\d+)
//     Upgrade fwc: (.*?), size (\d+)
// are looked for anywhere in the line, the first before the second; digits
// are decimal digits of any script.

#include <QString>
#include <QStringView>

#include <cstdint>

struct BurnLine
{
    enum class Kind
    {
        none,      // the line changes nothing
        progress,  // sets "progress"
        component, // sets "partition", then "partition_size"
    };

    Kind kind = Kind::none;
    double progress = 0.0;
    QString partition;               // the part of the name after its last "."
    std::int64_t partition_size = 0;
    // The DEBUG line to log for it ("progress: 42.5",
    // "name: demo.target.system, size: 1048576"); empty for Kind::none.
    QString debug_text;
};

// `line` as read from the tool, its line end kept or not. A component line
// whose size does not fit 64 bits is not taken: no size the status could
// hold would be true.
BurnLine parse_burn_line(QStringView line);

// The shortest decimal text that reads back as `value`, written the way a
// floating-point number is printed for people: always with a point or an
// exponent ("42.5", "100.0", "0.0001"), in exponent form from 1e16 up and
// below 1e-4 ("1e+16", "1.5e-05"), "inf" and "nan" for the special values.
QString float_text(double value);

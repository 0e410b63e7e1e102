#pragma once

#include <QString>

#include <cstdint>

// Numbers as the window shows them: exactly one digit after a point, whatever
// the system's locale, without digit grouping, rounded to the nearest tenth of
// the double's exact value with an exact tie going to the even tenth
// (0.25 -> "0.2", 0.75 -> "0.8"). The burn progress and the partition sizes
// both use it.
QString one_decimal(double value);

// A partition's size: in units of 1024 bytes ("KB") below 1000 such units,
// else in thousands of them ("MB").
QString size_text(std::uint64_t bytes);

#include "app/number_text.h"

#include <charconv>

QString one_decimal(double value)
{
    // std::to_chars ignores the locale (unlike printf once the application
    // has adopted the user's) and rounds the exact binary value correctly.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    if (result.ec != std::errc())
        return QString::number(value, 'f', 1);
    return QString::fromLatin1(text, result.ptr - text);
}

QString size_text(std::uint64_t bytes)
{
    const double units = double(bytes) / 1024;
    if (units >= 1000)
        return one_decimal(units / 1000) + QStringLiteral(" MB");
    return one_decimal(units) + QStringLiteral(" KB");
}

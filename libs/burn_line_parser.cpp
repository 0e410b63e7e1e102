#include "libs/burn_line_parser.h"

#include "libs/text_rules.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace {

// The digits of a match in ASCII, the point kept. The patterns accept
// decimal digits of every script; the conversions below read only ASCII.
std::string ascii_digits(QStringView text)
{
    std::string digits;
    digits.reserve(std::size_t(text.size()));
    for (qsizetype at = 0; at < text.size();) {
        qsizetype units = 1;
        const int digit = text_rules::decimal_digit(text_rules::code_point_at(text, at, units));
        digits.push_back(digit >= 0 ? char('0' + digit) : char(text[at].unicode()));
        at += units;
    }
    return digits;
}

double read_progress(QStringView number)
{
    const std::string digits = ascii_digits(number);
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too large a number is infinite; too small a one is zero.
        const bool whole_part_nonzero = digits.find_first_not_of('0') < digits.find('.');
        return whole_part_nonzero ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return value;
}

bool read_size(QStringView number, std::int64_t &size)
{
    std::int64_t value = 0;
    for (const char digit : ascii_digits(number)) {
        const int add = digit - '0';
        if (value > (std::numeric_limits<std::int64_t>::max() - add) / 10)
            return false;
        value = value * 10 + add;
    }
    size = value;
    return true;
}

} // namespace

BurnLine parse_burn_line(QStringView line)
{
    static const QRegularExpression progress_pattern(QStringLiteral("Progress: %(\\d+\\.\\d+)"),
                                                     QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression component_pattern(QStringLiteral("Upgrade fwc: (.*?), size (\\d+)"),
                                                      QRegularExpression::UseUnicodePropertiesOption);
    BurnLine result;
    const QRegularExpressionMatch progress = progress_pattern.match(line);
    if (progress.hasMatch()) {
        result.kind = BurnLine::Kind::progress;
        result.progress = read_progress(progress.capturedView(1));
        result.debug_text = QStringLiteral("progress: ") + float_text(result.progress);
        return result;
    }
    const QRegularExpressionMatch component = component_pattern.match(line);
    if (!component.hasMatch() || !read_size(component.capturedView(2), result.partition_size))
        return result;
    const QStringView name = component.capturedView(1);
    result.kind = BurnLine::Kind::component;
    result.partition = name.sliced(name.lastIndexOf(u'.') + 1).toString();
    result.debug_text = QStringLiteral("name: ") + name.toString() + QStringLiteral(", size: ")
                        + QString::number(result.partition_size);
    return result;
}

QString float_text(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");

    // The shortest digits that read back, from the exponent form.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string scientific(buffer, written.ptr);
    const std::size_t e = scientific.find('e');
    std::string sign;
    std::string digits;
    for (std::size_t i = 0; i < e; ++i) {
        if (scientific[i] == '-')
            sign = "-";
        else if (scientific[i] != '.')
            digits.push_back(scientific[i]);
    }
    const int exponent = std::stoi(scientific.substr(e + 1));
    // The point stands after `point` digits.
    const int point = exponent + 1;
    const int count = int(digits.size());

    std::string text = sign;
    if (point > 16 || point < -3) {
        text += digits.substr(0, 1);
        if (count > 1)
            text += "." + digits.substr(1);
        const int shown = point - 1;
        text += shown < 0 ? "e-" : "e+";
        const std::string magnitude = std::to_string(shown < 0 ? -shown : shown);
        text += (magnitude.size() < 2 ? "0" : "") + magnitude;
    } else if (point <= 0) {
        text += "0." + std::string(std::size_t(-point), '0') + digits;
    } else if (point >= count) {
        text += digits + std::string(std::size_t(point - count), '0') + ".0";
    } else {
        text += digits.substr(0, std::size_t(point)) + "." + digits.substr(std::size_t(point));
    }
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

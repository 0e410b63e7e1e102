// The burn's output lines under libFuzzer: the fuzz input is the tool's
// output during a burn, as bytes, cut into lines the way the burn reads them
// (each line with its line feed, decoded as UTF-8).

#include "fuzz_support.h"

#include "libs/burn_line_parser.h"

#include <cmath>
#include <cstring>

namespace {

void check_line(const QString &line)
{
    const BurnLine parsed = parse_burn_line(line);
    switch (parsed.kind) {
    case BurnLine::Kind::none:
        fuzz::check(parsed.debug_text.isEmpty(), "a line that changes nothing is logged", line);
        break;
    case BurnLine::Kind::progress:
        fuzz::check(line.contains(QStringLiteral("Progress: %")), "a progress without its marker", line);
        fuzz::check(parsed.progress >= 0.0 && !std::isnan(parsed.progress), "a progress below zero", line,
                    parsed.debug_text);
        break;
    case BurnLine::Kind::component:
        fuzz::check(line.contains(QStringLiteral("Upgrade fwc: ")), "a component without its marker", line);
        fuzz::check(!parsed.partition.contains(u'.'), "a partition name holds a dot", line, parsed.partition);
        fuzz::check(parsed.partition_size >= 0, "a size below zero", line, parsed.debug_text);
        break;
    }
}

// The log's number form must read back as the same number.
void check_float_text(double value)
{
    const QString text = float_text(value);
    if (std::isnan(value)) {
        fuzz::check(text == QLatin1String("nan"), "nan is not written as nan", text);
        return;
    }
    bool ok = false;
    const double back = text == QLatin1String("inf") ? INFINITY : text == QLatin1String("-inf") ? -INFINITY
                                                                                              : text.toDouble(&ok);
    fuzz::check(back == value && (std::signbit(back) == std::signbit(value)), "a number does not read back", text,
                QString::number(value, 'g', 17));
    fuzz::check(text.contains(u'.') || text.contains(u'e') || text.contains(QLatin1String("inf")),
                "a number is written without a point or an exponent", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    qsizetype begin = 0;
    while (begin < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', begin);
        end = end < 0 ? bytes.size() : end + 1;
        check_line(QString::fromUtf8(bytes.sliced(begin, end - begin)));
        begin = end;
    }
    if (size >= sizeof(double)) {
        double value;
        std::memcpy(&value, data, sizeof value);
        check_float_text(value);
    }
    return 0;
}

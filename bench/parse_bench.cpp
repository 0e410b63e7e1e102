// How fast the report parsers are, against the plainest work on the same
// text: splitting it into lines. Prints each parser's time as a multiple of
// that floor, then the times of the hostile inputs that the bad-input test
// feeds the parsers, each at two sizes, so that a time that grows faster
// than its input shows at once.

#include "tests/bad_inputs.h"

#include "libs/burn_line_parser.h"
#include "libs/image_report_parser.h"
#include "libs/uart_report_parser.h"
#include "libs/usb_listing_parser.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

std::size_t sink = 0; // keeps the work from being optimised away

// The best of `rounds` runs, in seconds.
double best_time(int rounds, const std::function<void()> &work)
{
    double best = std::numeric_limits<double>::max();
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e9);
    }
    return best;
}

double split_time(const QString &text, int rounds)
{
    return best_time(rounds, [&] { sink += text.split(u'\n').size(); });
}

void print_ratio(const char *label, double parse, double split)
{
    std::printf("%s: %.1fx   (parse %.2f ms, split %.2f ms)\n", label, parse / split, parse * 1e3, split * 1e3);
}

QString image_report(int entries)
{
    QString report = QStringLiteral("Image header:\n  platform : chipA\n  product : board-x\n"
                                    "  version : 1.2.3\n  media type : spi nand\n");
    for (int i = 0; i < entries; ++i) {
        report += QStringLiteral("FWC Info %1:\n    magic : META\n    name : image.%2.part%1\n"
                                 "    partition : part%1\n    offset : 0x%3\n    size : 0x%4\n"
                                 "    CRC : 0x5a3\n    RAM : 0x0\n    Attributes : required;burn\n")
                      .arg(i)
                      .arg(i % 10 == 0 ? QStringLiteral("info") : QStringLiteral("target"))
                      .arg(i * 0x1000, 0, 16)
                      .arg(0x800 + i, 0, 16);
    }
    return report;
}

QString usb_listing(int devices)
{
    QString listing = QStringLiteral("upgcmd: scanning\n");
    for (int i = 0; i < devices; ++i) {
        listing += QStringLiteral("Bus:Port %1:1-%2\n  - Boot stage : 2\n  - Secure boot : 0\n"
                                  "  - Encrypt boot : 0\n  - Anti-rollback : 1\n  - Chip-ID : %3\n\n")
                       .arg(i / 16 + 1)
                       .arg(i % 16)
                       .arg(1000 + i);
    }
    return listing;
}

QString burn_output(int lines)
{
    QString output;
    output.reserve(qsizetype(lines) * 24);
    for (int i = 0; i < lines; ++i) {
        if (i % 100 == 0)
            output += QStringLiteral("Upgrade fwc: demo.target.part%1, size %2\n").arg(i / 100).arg(1048576 + i);
        else if (i % 3 == 0)
            output += QStringLiteral("[I] write block %1\n").arg(i);
        else
            output += QStringLiteral("Progress: %%1.%2\r\n").arg(i % 100).arg(i % 97, 2, 10, QLatin1Char('0'));
    }
    return output;
}

// One component entry, then `lines` information lines of distinct names:
// every line adds a name to the description's "info".
QString information_block(int lines)
{
    QString report = QStringLiteral("FWC Info 0:\n    magic : META\n    name : image.target.boot\n"
                                    "    partition : boot\n    offset : 0x0\n    size : 0x800\n"
                                    "    CRC : 0x5a3\n    RAM : 0x0\n    Attributes : burn\n");
    for (int i = 0; i < lines; ++i)
        report += QStringLiteral("  field %1 : value %1\n").arg(i);
    return report;
}

// A serial-port report of `count` distinct fields.
QString uart_fields(int count)
{
    QString report = QStringLiteral("Device with port COM3\n");
    for (int i = 0; i < count; ++i)
        report += QStringLiteral("- field %1 : %1\n").arg(i);
    return report;
}

// One listed device with `count` distinct fields.
QString usb_fields(int count)
{
    QString listing = QStringLiteral("Bus:Port 1:1\n");
    for (int i = 0; i < count; ++i)
        listing += QStringLiteral("  - field-%1 : %1\n").arg(i);
    return listing;
}

struct Hostile
{
    const char *label;
    std::function<QString(qsizetype size)> make; // size: 1 MB, then 2 MB
    std::function<void(const QString &)> parse;
};

void parse_everything(const QString &text)
{
    sink += parse_usb_listing(text).size();
    sink += parse_uart_report(text).found;
    sink += parse_image_report(text).has_value();
    sink += std::size_t(parse_burn_line(text).kind);
}

void parse_lines_as_burn(const QString &text)
{
    qsizetype begin = 0;
    while (begin < text.size()) {
        qsizetype end = text.indexOf(u'\n', begin);
        end = end < 0 ? text.size() : end + 1;
        sink += std::size_t(parse_burn_line(QStringView(text).sliced(begin, end - begin)).kind);
        begin = end;
    }
}

} // namespace

int main()
{
    {
        const QString report = image_report(2000);
        const double parse = best_time(5, [&] { sink += parse_image_report(report)->types.size(); });
        print_ratio("image report (2,000 entries)", parse, split_time(report, 5));
    }
    {
        const QString listing = usb_listing(256);
        const double parse = best_time(20, [&] { sink += parse_usb_listing(listing).size(); });
        print_ratio("USB listing (256 devices)", parse, split_time(listing, 20));
    }
    {
        const QString output = burn_output(1000000);
        QList<QStringView> lines;
        for (qsizetype begin = 0; begin < output.size();) {
            const qsizetype end = output.indexOf(u'\n', begin) + 1;
            lines << QStringView(output).sliced(begin, end - begin);
            begin = end;
        }
        const double parse = best_time(3, [&] {
            for (const QStringView line : lines)
                sink += std::size_t(parse_burn_line(line).kind);
        });
        print_ratio("burn lines (1,000,000 lines)", parse, split_time(output, 3));
    }

    using bad_inputs::long_line;
    const qsizetype megabyte = 1 << 20;
    const Hostile hostile[] = {
        {"random bytes, every parser",
         [](qsizetype size) { return bad_inputs::collected_text(bad_inputs::random_bytes(size, 1)); },
         [](const QString &text) {
             parse_everything(text);
             parse_lines_as_burn(text);
         }},
        {"10,000 FWC Info headers, bare",
         [](qsizetype size) { return bad_inputs::bare_headers(int(size / megabyte * 10000)); },
         [](const QString &text) { sink += parse_image_report(text).has_value(); }},
        {"10,000 FWC Info headers with names, no partition",
         [](qsizetype size) { return bad_inputs::headers_with_names(int(size / megabyte * 10000)); },
         [](const QString &text) { sink += parse_image_report(text).has_value(); }},
        {"10,000 FWC Info headers without Attributes",
         [](qsizetype size) { return bad_inputs::headers_without_attributes(int(size / megabyte * 10000)); },
         [](const QString &text) { sink += parse_image_report(text).has_value(); }},
        {"listing: Bus:Port repeated, no line feed",
         [](qsizetype size) { return long_line(QStringLiteral("Bus:Port "), size); },
         [](const QString &text) { sink += parse_usb_listing(text).size(); }},
        {"listing: Bus:Port then blanks",
         [](qsizetype size) { return QStringLiteral("Bus:Port") + long_line(QStringLiteral(" "), size) + u'x'; },
         [](const QString &text) { sink += parse_usb_listing(text).size(); }},
        {"serial report: dashes then a colon",
         [](qsizetype size) { return long_line(QStringLiteral("-"), size) + u':'; },
         [](const QString &text) { sink += parse_uart_report(text).found; }},
        {"serial report: a dash then blanks",
         [](qsizetype size) { return u'-' + long_line(QStringLiteral(" "), size) + u'x'; },
         [](const QString &text) { sink += parse_uart_report(text).found; }},
        {"serial report: dashes, then a line of blanks",
         [](qsizetype size) {
             return long_line(QStringLiteral("-a"), size / 2) + u'\n' + long_line(QStringLiteral(" "), size / 2) + u'z';
         },
         [](const QString &text) { sink += parse_uart_report(text).found; }},
        {"image report: 10,000 distinct information lines",
         [](qsizetype size) { return information_block(int(size / megabyte * 10000)); },
         [](const QString &text) { sink += parse_image_report(text)->info->size(); }},
        {"serial report: 10,000 distinct fields",
         [](qsizetype size) { return uart_fields(int(size / megabyte * 10000)); },
         [](const QString &text) { sink += parse_uart_report(text).found; }},
        {"listing: one device with 10,000 distinct fields",
         [](qsizetype size) { return usb_fields(int(size / megabyte * 10000)); },
         [](const QString &text) { sink += parse_usb_listing(text).size(); }},
        {"image report: info line of blanks before \":!\"",
         [](qsizetype size) { return long_line(QStringLiteral(" "), size) + QStringLiteral(":!"); },
         [](const QString &text) { sink += match_info_line(text).has_value(); }},
        {"image report: one header, name runs to the end",
         [](qsizetype size) {
             return QStringLiteral("FWC Info 0:\n magic : META\n name : ") + long_line(QStringLiteral("a"), size);
         },
         [](const QString &text) { sink += parse_image_report(text).has_value(); }},
        {"burn line: Upgrade fwc repeated, no size",
         [](qsizetype size) { return long_line(QStringLiteral("Upgrade fwc: , size x"), size); },
         [](const QString &text) { sink += std::size_t(parse_burn_line(text).kind); }},
        {"burn line: Progress: % and a megabyte of digits",
         [](qsizetype size) { return QStringLiteral("Progress: %") + long_line(QStringLiteral("1"), size); },
         [](const QString &text) { sink += std::size_t(parse_burn_line(text).kind); }},
        {"burn line: a size of a megabyte of digits",
         [](qsizetype size) {
             return QStringLiteral("Upgrade fwc: a.b, size ") + long_line(QStringLiteral("9"), size);
         },
         [](const QString &text) { sink += std::size_t(parse_burn_line(text).kind); }},
    };

    std::printf("\nhostile inputs, then the same at twice the size (1 MB or 10,000 headers, then 2 MB or 20,000;\n"
                "growth 2.0 is linear)\n");
    for (const Hostile &input : hostile) {
        const QString one = input.make(megabyte);
        const QString two = input.make(2 * megabyte);
        const double time_one = best_time(3, [&] { input.parse(one); });
        const double time_two = best_time(3, [&] { input.parse(two); });
        std::printf("  %-50s %8.2f ms %8.2f ms   growth %.1f\n", input.label, time_one * 1e3, time_two * 1e3,
                    time_two / time_one);
    }
    return sink == 0xdeadbeef; // never: only reads the sink
}

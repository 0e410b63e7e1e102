// The image report ("-i PATH") under libFuzzer: the fuzz input is the tool's
// output as bytes.

#include "fuzz_support.h"

#include "libs/image_report_parser.h"

namespace {

// Runs the pattern and find_fwc_entries over the same text and compares positions instead of
// contents, so a field with the right characters taken from the wrong place still fails. The
// entry's fields must be views into `text`, since fuzz::span subtracts data pointers.
void compare_entries_with_the_pattern(const QString &text)
{
    // The lazy groups may be empty or run over line feeds up to the next label. The closing \s
    // means that an entry whose attributes end the text, with no white space after them, is not a
    // match.
    static const QRegularExpression pattern(
        QStringLiteral("FWC Info \\d+:\\s+magic\\s+:\\sMETA\\s+name\\s+:\\s(.*?)\\s+partition\\s+:\\s(.*?)"
                       "\\s+offset\\s+:\\s(.*?)\\s+size\\s+:\\s(.*?)\\s+CRC\\s+:\\s(.*?)\\s+RAM\\s+:\\s(.*?)"
                       "\\s+Attributes\\s+:\\s(.*?)\\s"),
        QRegularExpression::DotMatchesEverythingOption);
    const std::optional<QStringList> expected = fuzz::pattern_spans(pattern, text);
    if (!expected)
        return;
    QStringList found;
    for (const FwcEntry &entry : find_fwc_entries(text)) {
        QStringList groups;
        // Same order as the pattern's seven groups; a field added to one side has to be added at
        // the same place in the other.
        for (const QStringView field : {entry.name, entry.partition, entry.offset, entry.size, entry.crc, entry.ram,
                                        entry.attributes})
            groups << fuzz::span(text, field);
        found << groups.join(u' ');
    }
    fuzz::check(found == *expected, "the scanner and the component pattern find other entries", text,
                expected->join(u',') + QStringLiteral(" / ") + found.join(u','));
}

// Compares line by line, with spans counted from the start of the line. For "name : x" both sides
// must give "0+5 7+1": the greedy key group keeps the blank before the colon, while the blanks
// after the colon stay outside the value.
void compare_info_lines_with_the_pattern(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^(?P<key>[\\w\\s]+)\\s*:\\s*(?P<value>[\\w\\s\\-.]+)"));
    for (const QString &line : text.split(u'\n')) {
        const QRegularExpressionMatch match = pattern.match(line);
        if (!match.isValid())
            continue;
        const std::optional<InfoLine> found = match_info_line(line);
        // No match is written as an empty string on both sides, so a line that both reject passes
        // and one that only one side accepts fails.
        const QString ours = found ? fuzz::span(line, found->key) + u' ' + fuzz::span(line, found->value) : QString();
        const QString theirs = match.hasMatch() ? QStringLiteral("%1+%2 %3+%4")
                                                      .arg(match.capturedStart(1)).arg(match.capturedLength(1))
                                                      .arg(match.capturedStart(2)).arg(match.capturedLength(2))
                                                : QString();
        fuzz::check(ours == theirs, "the scanner and the information line pattern disagree", line,
                    theirs + QStringLiteral(" / ") + ours);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = fuzz::collected_text(data, size);
    const std::optional<ImageInfo> image = parse_image_report(text);
    // A text that yields no image is a valid outcome; the checks inside hold for whatever the
    // parser does accept, at any length and with any characters.
    if (image) {
        fuzz::check(image->info.has_value(), "a description without its information lines", text);
        for (const auto &[type, partitions] : image->types) {
            fuzz::check(!type.contains(u'.'), "an image type holds a dot", text, type);
            for (const auto &[name, partition] : partitions) {
                fuzz::check(!name.contains(u'.'), "a partition name holds a dot", text, name);
                fuzz::check(!partition.attr.isEmpty(), "a partition without its attribute list", text, name);
            }
        }
    }
    if (fuzz::comparable(text, 512)) {
        compare_entries_with_the_pattern(text);
        compare_info_lines_with_the_pattern(text);
    }
    return 0;
}

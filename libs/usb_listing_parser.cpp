#include "libs/usb_listing_parser.h"

#include "libs/text_rules.h"

using text_rules::is_space;

std::vector<UsbBlock> find_usb_blocks(QStringView text)
{
    static constexpr QStringView marker = u"Bus:Port";
    std::vector<UsbBlock> blocks;
    const qsizetype length = text.size();
    const qsizetype last_line_feed = text.lastIndexOf(u'\n');
    qsizetype from = 0;
    for (;;) {
        const qsizetype found = text.indexOf(marker, from);
        if (found < 0)
            break;
        const qsizetype blanks = found + marker.size();
        qsizetype after_blanks = blanks;
        while (after_blanks < length && is_space(text[after_blanks]))
            ++after_blanks;
        if (after_blanks == blanks) {
            from = found + 1; // "Bus:Port" must be followed by white space
            continue;
        }
        // The key runs from the end of the blanks to the next line feed. With
        // no line feed left after the blanks, the blanks themselves give one
        // back: the key is then empty and ends at their last line feed, which
        // must not be the very first blank.
        qsizetype key_begin;
        qsizetype key_end;
        if (after_blanks <= last_line_feed) {
            key_begin = after_blanks;
            key_end = text.indexOf(u'\n', after_blanks);
        } else if (last_line_feed > blanks) {
            key_begin = key_end = last_line_feed;
        } else {
            from = found + 1;
            continue;
        }
        const qsizetype body_begin = key_end + 1;
        qsizetype body_end = text.indexOf(u"\n\n", body_begin);
        if (body_end < 0)
            body_end = length;
        blocks.push_back({text.sliced(key_begin, key_end - key_begin),
                          text.sliced(body_begin, body_end - body_begin)});
        from = body_end; // the empty line is only looked at, not taken
    }
    return blocks;
}

namespace {

DeviceDetail read_fields(QStringView body)
{
    DeviceDetail detail;
    for (const QStringView raw_line : body.trimmed().split(u'\n')) {
        const QStringView line = raw_line.trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        const QStringView name_part = line.first(colon);
        // The tool marks its fields with a dash; lines without one are
        // headings and remarks.
        if (!name_part.contains(u'-'))
            continue;
        const QString name = name_part.trimmed().toString().remove(u'-').trimmed();
        detail.insert_or_assign(name, line.sliced(colon + 1).trimmed().toString());
    }
    return detail;
}

} // namespace

DeviceTable parse_usb_listing(QStringView listing)
{
    DeviceTable table;
    for (const UsbBlock &block : find_usb_blocks(listing))
        table.insert_or_assign(block.key.trimmed().toString(), read_fields(block.body));
    return table;
}

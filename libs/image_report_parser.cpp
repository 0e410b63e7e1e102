#include "libs/image_report_parser.h"

#include "libs/text_rules.h"

#include <QStringView>

#include <algorithm>
#include <limits>

using text_rules::code_point_at;
using text_rules::is_space;
using text_rules::is_word;

namespace {

struct Span
{
    qsizetype begin; // where the white space before the field name begins
    qsizetype end;   // just after the one white-space character after the colon
};

// Finds a field marker: white space, the field's name, white space, a colon
// and one white-space character. Asked for the first marker at or after a
// position, it answers from memory while the position has not passed the
// marker, so entries that lack the field do not each search the rest of the
// report again.
class FieldFinder
{
public:
    FieldFinder(QStringView text, QStringView name) : text(text), name(name) {}

    std::optional<Span> operator()(qsizetype from)
    {
        if (asked_from >= 0 && from >= asked_from) {
            if (none_left)
                return std::nullopt;
            if (from < name_at)
                return Span{std::max(from, run_begin), end};
        }
        asked_from = from;
        none_left = false;
        for (qsizetype at = text.indexOf(name, from + 1); at >= 0; at = text.indexOf(name, at + 1)) {
            if (!is_space(text[at - 1]))
                continue;
            qsizetype colon = at + name.size();
            while (colon < text.size() && is_space(text[colon]))
                ++colon;
            if (colon == at + name.size() || colon + 1 >= text.size() || text[colon] != u':'
                || !is_space(text[colon + 1]))
                continue;
            run_begin = at - 1;
            while (run_begin > from && is_space(text[run_begin - 1]))
                --run_begin;
            name_at = at;
            end = colon + 2;
            return Span{run_begin, end};
        }
        none_left = true;
        return std::nullopt;
    }

private:
    QStringView text;
    QStringView name;
    qsizetype asked_from = -1;
    bool none_left = false;
    qsizetype name_at = 0;
    qsizetype run_begin = 0;
    qsizetype end = 0;
};

bool has_literal(QStringView text, qsizetype at, QStringView literal)
{
    return text.sliced(at).startsWith(literal);
}

// Past one white-space character or more at `at`, or -1.
qsizetype past_spaces(QStringView text, qsizetype at)
{
    const qsizetype begin = at;
    while (at < text.size() && is_space(text[at]))
        ++at;
    return at > begin ? at : -1;
}

// The entry's head, "FWC Info <n>:" up to the space after "name :", matched
// at `at`; the position where the name value begins, or -1.
qsizetype match_head(QStringView text, qsizetype at)
{
    at += 9; // "FWC Info "
    const qsizetype digits = at;
    while (at < text.size()) {
        qsizetype units = 1;
        if (text_rules::decimal_digit(code_point_at(text, at, units)) < 0)
            break;
        at += units;
    }
    if (at == digits || at >= text.size() || text[at] != u':')
        return -1;
    const auto literal_then_colon = [&](qsizetype from, QStringView literal) -> qsizetype {
        from = past_spaces(text, from);
        if (from < 0 || !has_literal(text, from, literal))
            return -1;
        from = past_spaces(text, from + literal.size());
        if (from < 0 || from + 1 >= text.size() || text[from] != u':' || !is_space(text[from + 1]))
            return -1;
        return from + 2;
    };
    at = literal_then_colon(at + 1, u"magic");
    if (at < 0 || !has_literal(text, at, u"META"))
        return -1;
    return literal_then_colon(at + 4, u"name");
}

} // namespace

std::vector<FwcEntry> find_fwc_entries(QStringView text)
{
    std::vector<FwcEntry> entries;
    FieldFinder partition(text, u"partition");
    FieldFinder offset(text, u"offset");
    FieldFinder size(text, u"size");
    FieldFinder crc(text, u"CRC");
    FieldFinder ram(text, u"RAM");
    FieldFinder attributes(text, u"Attributes");
    auto next_space = text_rules::next_where(text, [](QChar c) { return is_space(c); });
    FieldFinder *const markers[] = {&partition, &offset, &size, &crc, &ram, &attributes};

    static constexpr QStringView head(u"FWC Info ");
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(head, from); at >= 0; at = text.indexOf(head, from)) {
        from = at + 1;
        const qsizetype name_begin = match_head(text, at);
        if (name_begin < 0)
            continue;
        // Each value is the shortest text up to the next field's marker.
        // Taking the first marker every time is enough: when that chain
        // breaks, a longer value cannot mend it, since a later marker only
        // leaves less text for the fields after it.
        QStringView values[7];
        qsizetype value_begin = name_begin;
        bool complete = true;
        for (int field = 0; field < 6; ++field) {
            const std::optional<Span> marker = (*markers[field])(value_begin);
            if (!marker) {
                complete = false;
                break;
            }
            values[field] = text.sliced(value_begin, marker->begin - value_begin);
            value_begin = marker->end;
        }
        if (!complete)
            continue;
        // The attributes end at the first white space.
        const qsizetype attributes_end = next_space(value_begin);
        if (attributes_end >= text.size())
            continue;
        values[6] = text.sliced(value_begin, attributes_end - value_begin);
        entries.push_back({values[0], values[1], values[2], values[3], values[4], values[5], values[6]});
        from = attributes_end + 1;
    }
    return entries;
}

std::optional<InfoLine> match_info_line(QStringView line)
{
    const auto run_end = [&](qsizetype at, auto &&accepts) {
        while (at < line.size()) {
            qsizetype units = 1;
            const char32_t code_point = code_point_at(line, at, units);
            if (!is_word(code_point) && !(units == 1 && is_space(line[at])) && !accepts(code_point))
                break;
            at += units;
        }
        return at;
    };
    const qsizetype colon = run_end(0, [](char32_t) { return false; });
    if (colon == 0 || colon >= line.size() || line[colon] != u':')
        return std::nullopt;
    const qsizetype value_end = run_end(colon + 1, [](char32_t c) { return c == U'-' || c == U'.'; });
    if (value_end == colon + 1)
        return std::nullopt;
    // The blanks after the colon go before the value; a value of blanks
    // alone keeps the last of them.
    qsizetype value_begin = colon + 1;
    while (value_begin < value_end && is_space(line[value_begin]))
        ++value_begin;
    if (value_begin == value_end)
        --value_begin;
    return InfoLine{line.first(colon), line.sliced(value_begin, value_end - value_begin)};
}

std::optional<std::uint64_t> read_hex_size(QStringView field)
{
    QStringView digits = field.trimmed();
    if (digits.startsWith(u"0x") || digits.startsWith(u"0X"))
        digits = digits.sliced(2);
    if (digits.isEmpty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const QChar c : digits) {
        const char16_t unit = c.unicode();
        int digit;
        if (unit >= u'0' && unit <= u'9')
            digit = unit - u'0';
        else if (unit >= u'a' && unit <= u'f')
            digit = unit - u'a' + 10;
        else if (unit >= u'A' && unit <= u'F')
            digit = unit - u'A' + 10;
        else
            return std::nullopt;
        if (value > (std::numeric_limits<std::uint64_t>::max() >> 4))
            return std::nullopt;
        value = value << 4 | std::uint64_t(digit);
    }
    return value;
}

std::optional<ImageInfo> parse_image_report(QStringView report)
{
    const std::vector<FwcEntry> entries = find_fwc_entries(report);
    if (entries.empty())
        return std::nullopt;

    ImageInfo image;
    for (const FwcEntry &entry : entries) {
        if (entry.name.contains(u"info"))
            continue;
        // Exactly three dotted parts: the type in the middle, the partition last.
        const qsizetype first_dot = entry.name.indexOf(u'.');
        const qsizetype second_dot = first_dot < 0 ? -1 : entry.name.indexOf(u'.', first_dot + 1);
        const std::optional<std::uint64_t> size = read_hex_size(entry.size);
        if (second_dot < 0 || entry.name.indexOf(u'.', second_dot + 1) >= 0 || !size)
            continue;
        const QStringView type = entry.name.sliced(first_dot + 1, second_dot - first_dot - 1);
        const QStringView name = entry.name.sliced(second_dot + 1);
        ImagePartition partition;
        partition.size = *size;
        partition.attr = entry.attributes.toString().split(u';');
        partition.part = entry.partition.toString();
        image.types[type].insert_or_assign(name, std::move(partition));
    }

    ImageFields fields;
    for (const QStringView line : report.split(u'\n')) {
        if (const std::optional<InfoLine> found = match_info_line(line))
            fields.insert_or_assign(found->key.trimmed(), found->value.trimmed().toString());
    }
    image.info = std::move(fields);
    return image;
}

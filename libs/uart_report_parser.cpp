#include "libs/uart_report_parser.h"

#include "libs/text_rules.h"

#include <QRegularExpression>

#include <algorithm>

using text_rules::is_space;
using text_rules::next_where;

namespace {

// Where the run of white space that ends just before `end` begins.
qsizetype space_run_start(QStringView text, qsizetype end)
{
    while (end > 0 && is_space(text[end - 1]))
        --end;
    return end;
}

} // namespace

std::vector<UartField> find_uart_fields(QStringView text)
{
    std::vector<UartField> fields;
    const qsizetype length = text.size();
    auto next_dash = next_where(text, [](QChar c) { return c == u'-'; });
    auto next_line_feed = next_where(text, [](QChar c) { return c == u'\n'; });
    auto next_colon = next_where(text, [](QChar c) { return c == u':'; });
    // White space is looked past from three kinds of places; each keeps its
    // own memory, so that one kind of question never spoils the answers
    // remembered for another.
    const auto non_space = [](QChar c) { return !is_space(c); };
    auto name_start = next_where(text, non_space);
    auto after_line = next_where(text, non_space);
    auto value_start = next_where(text, non_space);
    auto next_line_end = next_where(text, [](QChar c) { return c == u'\r' || c == u'\n'; });
    // The last character that is not a line feed: a value may be a single
    // blank standing before the end of the text, never a line feed.
    qsizetype last_not_line_feed = length - 1;
    while (last_not_line_feed >= 0 && text[last_not_line_feed] == u'\n')
        --last_not_line_feed;

    qsizetype from = 0;
    while (from < length) {
        const qsizetype dash = next_dash(from);
        if (dash >= length)
            break;
        const qsizetype after_dash = dash + 1;
        bool matched = false;
        // The name begins after as many blanks as possible; only when that
        // fails does it give blanks back, one at a time.
        for (qsizetype name_begin = name_start(after_dash); name_begin >= after_dash; --name_begin) {
            if (name_begin >= length || text[name_begin] == u'\n')
                continue;
            // The name is the shortest text on its line that is followed by
            // blanks (line feeds too) and a colon: the first colon on the
            // line, or, when the line has none, a colon that opens a later
            // line after nothing but white space.
            const qsizetype line_end = next_line_feed(name_begin);
            qsizetype colon = next_colon(name_begin + 1);
            if (colon >= line_end) {
                if (line_end >= length)
                    continue;
                colon = after_line(line_end);
                if (colon >= length || text[colon] != u':')
                    continue;
            }
            const qsizetype value_begin_at_most = colon + 1;
            qsizetype value_begin = value_start(value_begin_at_most);
            qsizetype value_end;
            if (value_begin < length) {
                // The value is the shortest text followed by white space that
                // holds a line end, or reaches the end of the text.
                const qsizetype line_break = next_line_end(value_begin + 1);
                value_end = std::max(value_begin + 1, space_run_start(text, line_break));
            } else {
                // Only white space follows the colon: the value is its last
                // character that is not a line feed. When there is none, no
                // later colon exists either, so this start cannot match
                // under any other split; a shorter run of blanks before the
                // name may still do.
                if (last_not_line_feed < value_begin_at_most)
                    continue;
                value_begin = last_not_line_feed;
                value_end = value_begin + 1;
            }
            const qsizetype name_end = std::max(name_begin + 1, space_run_start(text, colon));
            fields.push_back({text.sliced(name_begin, name_end - name_begin),
                              text.sliced(value_begin, value_end - value_begin)});
            // The match goes on over the white space after the value, up to
            // its last line end; no field begins in white space, so the
            // next search may as well start right after the value.
            from = value_end;
            matched = true;
            break;
        }
        if (!matched)
            from = dash + 1;
    }
    return fields;
}

UartReport parse_uart_report(QStringView report)
{
    DeviceDetail detail;
    for (const UartField &field : find_uart_fields(report))
        detail.insert_or_assign(field.name, field.value.toString());

    static const QRegularExpression port_pattern(QStringLiteral("Device with port ([\\w/]+)"),
                                                 QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch port = port_pattern.match(report);
    if (!port.hasMatch() || detail.empty())
        return {};

    // The window reads the anti-rollback state under the name that the USB
    // listing gives it. A tool that does not report it still found the
    // device; the window shows the field as missing.
    if (const QString *anti_rollback = detail.find(QStringLiteral("Anti-rollback"))) {
        const QString value = *anti_rollback; // the insertion may move the entries
        detail.insert_or_assign(QStringLiteral("Antirollback"), value);
    }

    UartReport result;
    result.found = true;
    result.table.insert_or_assign(port.captured(1), detail);
    return result;
}

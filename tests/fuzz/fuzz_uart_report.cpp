// The report on the device behind a serial port ("-u PORT -l") under
// libFuzzer: the fuzz input is the tool's output as bytes.

#include "fuzz_support.h"

#include "libs/uart_report_parser.h"

namespace {

// Compares the spans of names and values, in order of appearance, so a missing, extra or shifted
// field fails.
void compare_with_the_pattern(const QString &text)
{
    // \s* may cross a line feed, so a field without a value takes the next line as its value: "- a
    // :\n- b : 1\n" gives the single match "2+1 6+7". The scanner has to do the same.
    static const QRegularExpression pattern(QStringLiteral("-\\s*(.+?)\\s*:\\s*(.+?)\\s*(?:$|\\r|\\n)"));
    const std::optional<QStringList> expected = fuzz::pattern_spans(pattern, text);
    if (!expected)
        return;
    QStringList found;
    for (const UartField &field : find_uart_fields(text))
        found << fuzz::span(text, field.name) + u' ' + fuzz::span(text, field.value);
    fuzz::check(found == *expected, "the scanner and the field pattern find other fields", text,
                expected->join(u',') + QStringLiteral(" / ") + found.join(u','));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = fuzz::collected_text(data, size);
    const UartReport report = parse_uart_report(text);
    if (!report.found) {
        fuzz::check(report.table.empty(), "a report without a device still gives a table", text);
    } else {
        fuzz::check(report.table.size() == 1, "a report gives more than one device", text);
        // begin() may be dereferenced because the check above aborts unless the table has exactly
        // one element.
        const auto &[port, detail] = *report.table.begin();
        fuzz::check(!port.isEmpty() && text.contains(QStringLiteral("Device with port ") + port),
                    "the port is not the one printed", text, port);
        fuzz::check(!detail.empty(), "a device without fields is taken as found", text);
        // The copy is required only if "Anti-rollback" is present; its pointer is tested before it
        // is dereferenced, so a missing copy ends in a failed check.
        if (const QString *anti_rollback = detail.find(QStringLiteral("Anti-rollback")))
            fuzz::check(detail.find(QStringLiteral("Antirollback")) && *detail.find(QStringLiteral("Antirollback")) == *anti_rollback,
                        "\"Antirollback\" is not a copy of \"Anti-rollback\"", text);
    }
    if (fuzz::comparable(text, 512))
        compare_with_the_pattern(text);
    return 0;
}

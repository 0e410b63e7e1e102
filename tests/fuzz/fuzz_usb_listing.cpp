// The USB device listing ("-l") under libFuzzer: the fuzz input is the tool's
// output as bytes.

#include "fuzz_support.h"

#include "libs/usb_listing_parser.h"

namespace {

// Compares the key and body spans of each block, so both must be views into `text`.
void compare_with_the_pattern(const QString &text)
{
    // The lookahead leaves the blank line out of the body. "Bus:Port 2:1-2\n  - Boot stage :
    // 2\n\n" gives "9+5 15+18"; with a single line feed at the end, the body runs to the end of
    // the text and is 19 long.
    static const QRegularExpression pattern(QStringLiteral("Bus:Port\\s+(.*?)\\n(.*?)(?=\\n\\n|\\z)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const std::optional<QStringList> expected = fuzz::pattern_spans(pattern, text);
    if (!expected)
        return;
    QStringList found;
    for (const UsbBlock &block : find_usb_blocks(text))
        found << fuzz::span(text, block.key) + u' ' + fuzz::span(text, block.body);
    fuzz::check(found == *expected, "the scanner and the listing's pattern find other blocks", text,
                expected->join(u',') + QStringLiteral(" / ") + found.join(u','));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = fuzz::collected_text(data, size);
    const DeviceTable table = parse_usb_listing(text);
    for (const auto &[key, detail] : table) {
        fuzz::check(key == key.trimmed(), "a device key is not trimmed", text, key);
        for (const auto &[name, value] : detail) {
            // Applies to dashes inside a name too, so "Anti-rollback" cannot be a key here,
            // whereas the serial-port report may hold it.
            fuzz::check(!name.contains(u'-'), "a field name keeps a dash", text, name);
            fuzz::check(name == name.trimmed() && value == value.trimmed(), "a field is not trimmed", text,
                        name + u'=' + value);
        }
    }
    if (fuzz::comparable(text, 512))
        compare_with_the_pattern(text);
    return 0;
}

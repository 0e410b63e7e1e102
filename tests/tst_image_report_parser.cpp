// The image report parser, on report texts.

#include "report_strings.h"

#include "libs/image_report_parser.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <vector>

// Checks the report parser in two ways: rows of fixed report texts, sizes and lines with the
// results they must give, and random texts on which the hand-written scanners must agree with
// regular expressions. The row tests build reports with entry() and header, and the expected
// descriptions with partition_of(), info_after() and image_of(). The random tests turn the matches
// of both sides into strings of offsets and lengths, so equal text found at a different place
// still counts as a difference. The random generators have fixed seeds, so a failing round comes
// back on the next run.
class TestImageReportParser : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: a slot ending in _data fills the table, and the slot without
    // that ending then runs once per row. Renaming one of a pair without the other breaks the
    // link.
    void parse_data();
    void parse();
    void hex_sizes_data();
    void hex_sizes();
    void info_lines_data();
    void info_lines();
    void same_entries_as_the_pattern();
    void same_info_lines_as_the_pattern();
};

namespace {

// Builds one complete entry that ends in a line feed. Without a partition argument the text after
// the last point of the name is used, so "image.target.boot" gives "boot". The test for a null
// string, not an empty one, lets a caller ask for an empty partition with "".
QString entry(int number, const QString &name, const QString &size, const QString &attributes,
              const QString &partition = QString())
{
    const QString part = partition.isNull() ? name.section(u'.', -1) : partition;
    // The number goes in first. The four strings then go in with a single call, so a percent sign
    // inside one of them would not be taken for a placeholder.
    return QStringLiteral("FWC Info %1:\n    magic : META\n    name : %2\n    partition : %3\n"
                          "    offset : 0x400\n    size : %4\n    CRC : 0x5a3\n    RAM : 0x0\n"
                          "    Attributes : %5\n")
        .arg(number)
        .arg(name, part, size, attributes);
}

// The first line has nothing after its colon and so yields no info field; the four lines below it
// do, and info_after() lists them first.
const QString header = QStringLiteral("Image header:\n  platform : chipA\n  product : board-x\n"
                                      "  version : 1.2.3\n  media type : spi nand\n");

// "info" after `header` and entries made by entry(), the last of them with
// these values.
ImageFields info_after(const QString &name, const QString &part, const QString &size, const QString &attributes)
{
    // The header fields come first and the entry fields follow, in the order the lines appear.
    // `attributes` is the value as an information line yields it, which stops at the first
    // semicolon: "burn" for an entry with "burn;verify".
    return detail_of({{"platform", "chipA"},
                      {"product", "board-x"},
                      {"version", "1.2.3"},
                      {"media type", "spi nand"},
                      {"magic", "META"},
                      {"name", name},
                      {"partition", part},
                      {"offset", "0x400"},
                      {"size", size},
                      {"CRC", "0x5a3"},
                      {"RAM", "0x0"},
                      {"Attributes", attributes}});
}

ImagePartition partition_of(std::uint64_t size, const QStringList &attr, const QString &part)
{
    ImagePartition partition;
    partition.size = size;
    partition.attr = attr;
    partition.part = part;
    return partition;
}

using Partitions = std::vector<std::pair<QString, ImagePartition>>;

// Takes vectors of pairs so that a row can state the order of types and partitions. Info is set
// even when `types` is empty, which is what rows with no usable entry expect.
ImageInfo image_of(const std::vector<std::pair<QString, Partitions>> &types, const ImageFields &info)
{
    ImageInfo image;
    for (const auto &[type, partitions] : types) {
        // The lookup by type creates it, so a type listed with no partitions would still be
        // present in the result.
        ImageType &placed = image.types[type];
        for (const auto &[name, partition] : partitions)
            placed.insert_or_assign(name, partition);
    }
    image.info = info;
    return image;
}

} // namespace

void TestImageReportParser::parse_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<bool>("described");
    QTest::addColumn<ImageInfo>("expected");

    const ImagePartition boot = partition_of(2048, {"required", "burn"}, "boot");
    const ImagePartition rootfs = partition_of(4096, {"burn", "verify"}, "rootfs");
    // The sizes are hexadecimal: 0x800 is the 2048 of `boot` and 0x1000 the 4096 of `rootfs`.
    const QString two_entries = header + entry(0, "image.target.boot", "0x800", "required;burn")
                                + entry(1, "image.target.rootfs", "0x1000", "burn;verify");
    // Both entries carry the same field names, and the later line wins, so info ends up with the
    // values of rootfs.
    const ImageFields last_is_rootfs = info_after("image.target.rootfs", "rootfs", "0x1000", "burn");

    QTest::newRow("two partitions, info from every matching line")
        << two_entries << true << image_of({{"target", {{"boot", boot}, {"rootfs", rootfs}}}}, last_is_rootfs);
    // The entry stops after its name, so it is not an entry at all. Readable information lines
    // alone do not make a description, and parse() does not look at the expected value of such a
    // row.
    QTest::newRow("information lines but no entry: not described")
        << header + QStringLiteral("FWC Info 0:\n    magic : META\n    name : image.target.boot\n") << false
        << ImageInfo();
    QTest::newRow("no output") << QString() << false << ImageInfo();
    QTest::newRow("another magic is no entry")
        << QString(entry(0, "image.target.boot", "0x800", "burn")).replace("META", "METB") << false << ImageInfo();
    // Exactly one white space character may stand between the colon and META, whereas the blanks
    // before the colon may be of any number above zero.
    QTest::newRow("two blanks between a colon and META: no entry")
        << QString(entry(0, "image.target.boot", "0x800", "burn")).replace(": META", ":  META") << false
        << ImageInfo();
    // Cutting the final line feed leaves nothing to end "burn;verify", so the rootfs entry is
    // lost. Its lines are still read one by one for info, which is why info shows rootfs while the
    // types hold boot alone.
    QTest::newRow("the last Attributes value needs white space after it")
        << two_entries.chopped(1) << true
        << image_of({{"target", {{"boot", boot}}}}, last_is_rootfs);
    // One blank after the colon belongs to the syntax and the second to the value. The partition
    // therefore keeps it as " boot", the size drops it when read (800 is 0x800, 2048), and the
    // attributes end at it at once, leaving one empty string. Info trims its values and shows none
    // of this.
    QTest::newRow("two blanks after the colons of partition, size and Attributes")
        << QStringLiteral("FWC Info 7:\n magic : META\n name : image.target.boot\n partition :  boot\n"
                          " offset : 0\n size :  800\n CRC : 0\n RAM : 0\n Attributes :  burn\n")
        << true
        << image_of({{"target", {{"boot", partition_of(2048, {""}, " boot")}}}},
                    detail_of({{"magic", "META"}, {"name", "image.target.boot"}, {"partition", "boot"},
                               {"offset", "0"}, {"size", "800"}, {"CRC", "0"}, {"RAM", "0"},
                               {"Attributes", "burn"}}));
    // The middle part of the name, "info", is what gets an entry skipped; the partition text plays
    // no part, as the later row with "image.info.header" shows.
    QTest::newRow("an info entry is skipped, its lines still feed info")
        << entry(0, "image.target.boot", "0x800", "required;burn")
               + entry(1, "image.info.boot", "0x10", "none", "information")
        << true
        << image_of({{"target", {{"boot", boot}}}},
                    detail_of({{"magic", "META"}, {"name", "image.info.boot"}, {"partition", "information"},
                               {"offset", "0x400"}, {"size", "0x10"}, {"CRC", "0x5a3"}, {"RAM", "0x0"},
                               {"Attributes", "none"}}));
    // The env entry joins the updater type made by the first entry, so updater stays ahead of
    // target although its last entry comes after it.
    QTest::newRow("image types in order of first appearance, info last")
        << entry(0, "image.updater.boot", "0x800", "a") + entry(1, "image.target.boot", "0x800", "required;burn")
               + entry(2, "image.updater.env", "0x1", "a")
        << true
        << image_of({{"updater", {{"boot", partition_of(2048, {"a"}, "boot")}, {"env", partition_of(1, {"a"}, "env")}}},
                     {"target", {{"boot", boot}}}},
                    detail_of({{"magic", "META"}, {"name", "image.updater.env"}, {"partition", "env"},
                               {"offset", "0x400"}, {"size", "0x1"}, {"CRC", "0x5a3"}, {"RAM", "0x0"},
                               {"Attributes", "a"}}));
    // The second boot entry replaces size, attributes and partition but keeps its place before
    // rootfs. Its size "20000" has no prefix and is still hexadecimal, 131072, and the semicolon
    // at the end of "required;" leaves an empty last attribute.
    QTest::newRow("the same partition twice: first place, later values")
        << entry(0, "image.target.boot", "0x800", "required;burn") + entry(1, "image.target.rootfs", "0x1000", "burn;verify")
               + entry(2, "image.target.boot", "20000", "required;", "boot2")
        << true
        << image_of({{"target", {{"boot", partition_of(131072, {"required", ""}, "boot2")}, {"rootfs", rootfs}}}},
                    detail_of({{"magic", "META"}, {"name", "image.target.boot"}, {"partition", "boot2"},
                               {"offset", "0x400"}, {"size", "20000"}, {"CRC", "0x5a3"}, {"RAM", "0x0"},
                               {"Attributes", "required"}}));
    // An entry that was found but skipped still makes the report described, unlike a report in
    // which no entry is found.
    QTest::newRow("every entry skipped: a description of info alone")
        << entry(0, "image.info.header", "0x10", "none") << true
        << image_of({}, detail_of({{"magic", "META"}, {"name", "image.info.header"}, {"partition", "header"},
                                   {"offset", "0x400"}, {"size", "0x10"}, {"CRC", "0x5a3"}, {"RAM", "0x0"},
                                   {"Attributes", "none"}}));
    // Only a name of exactly three parts gives a type and a partition. The four-part entry comes
    // last, so info still takes its values.
    QTest::newRow("a name of two or four parts is left out, the rest described")
        << header + entry(0, "image.boot", "0x800", "burn") + entry(1, "image.target.boot", "0x800", "required;burn")
               + entry(2, "a.image.target.rootfs", "0x1000", "burn;verify", "rootfs")
        << true
        << image_of({{"target", {{"boot", boot}}}},
                    info_after("a.image.target.rootfs", "rootfs", "0x1000", "burn"));
    // The three bad sizes have a letter beyond f, seventeen significant digits (one more than 64
    // bits hold), and no digits after the prefix. The updater type is absent from the result too,
    // since its only entry is left out.
    QTest::newRow("a size that is not hexadecimal is left out")
        << entry(0, "image.target.boot", "0x800", "required;burn") + entry(1, "image.target.rootfs", "0x10g0", "burn")
               + entry(2, "image.target.data", "0x10000000000000000", "burn")
               + entry(3, "image.updater.data", "0x", "burn")
        << true
        << image_of({{"target", {{"boot", boot}}}},
                    detail_of({{"magic", "META"}, {"name", "image.updater.data"}, {"partition", "data"},
                               {"offset", "0x400"}, {"size", "0x"}, {"CRC", "0x5a3"}, {"RAM", "0x0"},
                               {"Attributes", "burn"}}));
    QTest::newRow("every entry left out: a description of info alone")
        << entry(0, "image.target.boot", "none", "burn") << true
        << image_of({}, detail_of({{"magic", "META"}, {"name", "image.target.boot"}, {"partition", "boot"},
                                   {"offset", "0x400"}, {"size", "none"}, {"CRC", "0x5a3"}, {"RAM", "0x0"},
                                   {"Attributes", "burn"}}));
    // The name runs up to the white space before the partition field, across line ends. Split at
    // its points it still has three parts, the last being "boot\n note: x", while info reads line
    // by line and sees a separate note field.
    QTest::newRow("a line between name and partition becomes part of the name")
        << QStringLiteral("FWC Info 0:\n magic : META\n name : image.target.boot\n note: x\n partition : boot\n"
                          " offset : 0\n size : 800\n CRC : 0\n RAM : 0\n Attributes : burn\n")
        << true
        << image_of({{"target", {{"boot\n note: x", partition_of(2048, {"burn"}, "boot")}}}},
                    detail_of({{"magic", "META"}, {"name", "image.target.boot"}, {"note", "x"},
                               {"partition", "boot"}, {"offset", "0"}, {"size", "800"}, {"CRC", "0"},
                               {"RAM", "0"}, {"Attributes", "burn"}}));
    // The first entry has no offset, so its partition value runs on to the offset of the second
    // entry. The result is one entry with the first name and the second's size and attributes, and
    // no rootfs partition. Info lists offset last because that field first appears in the second
    // entry.
    QTest::newRow("an entry that lacks a field runs on into the next")
        << QStringLiteral("FWC Info 0:\n magic : META\n name : image.target.boot\n partition : boot\n"
                          " size : 800\n CRC : 0\n RAM : 0\n Attributes : burn\n")
               + entry(1, "image.target.rootfs", "0x1000", "burn;verify")
        << true
        << image_of({{"target", {{"boot", partition_of(4096, {"burn", "verify"},
                                                         "boot\n size : 800\n CRC : 0\n RAM : 0\n Attributes : burn\n"
                                                         "FWC Info 1:\n    magic : META\n"
                                                         "    name : image.target.rootfs\n"
                                                         "    partition : rootfs")}}}},
                    detail_of({{"magic", "META"}, {"name", "image.target.rootfs"}, {"partition", "rootfs"},
                               {"size", "0x1000"}, {"CRC", "0x5a3"}, {"RAM", "0x0"},
                               {"Attributes", "burn"}, {"offset", "0x400"}}));
}

void TestImageReportParser::parse()
{
    QFETCH(QString, report);
    QFETCH(bool, described);
    QFETCH(ImageInfo, expected);
    const std::optional<ImageInfo> image = parse_image_report(report);
    QCOMPARE(image.has_value(), described);
    // A row that expects no description carries an empty ImageInfo only to fill its column; it is
    // not compared.
    if (image) {
        QCOMPARE(*image, expected);
        QCOMPARE(image->info.has_value(), true);
    }
}

void TestImageReportParser::hex_sizes_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qulonglong>("size");

    QTest::newRow("0x prefix") << "0x800" << true << 2048ull;
    QTest::newRow("0X prefix, upper-case digits") << "0XAbC" << true << 0xabcull;
    QTest::newRow("no prefix is still hexadecimal") << "20000" << true << 131072ull;
    // U+3000 is the ideographic space, so trimming must know more than the ASCII blanks.
    QTest::newRow("blanks around") << " \t0x10 \u3000" << true << 16ull;
    QTest::newRow("zero") << "0x0" << true << 0ull;
    QTest::newRow("the largest 64-bit size") << "0xffffffffffffffff" << true << 0xffffffffffffffffull;
    // The text has more than sixteen digits, yet its value is 1; a limit on the count of digits
    // alone would refuse it.
    QTest::newRow("leading zeros do not count against the width")
        << "0x0000000000000000001" << true << 1ull;
    // A one followed by sixteen zeros is 2 to the power of 64, one more than the largest size in
    // the row above.
    QTest::newRow("beyond 64 bits") << "0x10000000000000000" << false << 0ull;
    QTest::newRow("empty") << "" << false << 0ull;
    QTest::newRow("prefix alone") << "0x" << false << 0ull;
    QTest::newRow("a letter beyond f") << "0x80g" << false << 0ull;
    QTest::newRow("blanks inside") << "0x8 00" << false << 0ull;
    QTest::newRow("a sign") << "-0x800" << false << 0ull;
}

void TestImageReportParser::hex_sizes()
{
    QFETCH(QString, field);
    QFETCH(bool, valid);
    QFETCH(qulonglong, size);
    const std::optional<std::uint64_t> read = read_hex_size(field);
    QCOMPARE(read.has_value(), valid);
    if (read)
        QCOMPARE(qulonglong(*read), size);
}

void TestImageReportParser::info_lines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("blanks around name and value") << "  media type  :  spi nand  " << true << "media type"
                                                  << "spi nand";
    QTest::newRow("the value ends before other characters") << "version : V1.0 (build 7)" << true << "version"
                                                            << "V1.0";
    QTest::newRow("dashes and points in the value") << "product : board-x.2" << true << "product" << "board-x.2";
    QTest::newRow("a dash before the colon") << "- Boot stage : 1" << false << "" << "";
    // The value needs at least one character, and the trailing blank serves as it. The line
    // matches, with a value that is empty once trimmed.
    QTest::newRow("a heading with a trailing blank") << "Image header: " << true << "Image header" << "";
    QTest::newRow("a heading that ends at its colon") << "Image header:" << false << "" << "";
    QTest::newRow("another character right after the colon") << "time :(none)" << false << "" << "";
    // The semicolon cannot be part of a value, so information lines keep the first attribute only.
    QTest::newRow("only the first colon counts") << "Attributes : required;burn" << true << "Attributes"
                                                 << "required";
    QTest::newRow("a colon without a name") << ": value" << false << "" << "";
    QTest::newRow("word characters of any script") << "平台 : 芯片A_٣" << true << "平台" << "芯片A_٣";
    // Each of these characters takes two QChar units, so a scanner that judges single units would
    // not see them as letters.
    QTest::newRow("a character beyond the basic plane") << "\U00020000 : \U00020001x" << true << "\U00020000"
                                                        << "\U00020001x";
}

void TestImageReportParser::info_lines()
{
    QFETCH(QString, line);
    QFETCH(bool, matches);
    const std::optional<InfoLine> found = match_info_line(line);
    QCOMPARE(found.has_value(), matches);
    // Key and value are trimmed here because the match may include the blanks around them.
    if (found) {
        QTEST(found->key.trimmed().toString(), "key");
        QTEST(found->value.trimmed().toString(), "value");
    }
}

namespace {

// Writes every match as the start and length of its groups, with blanks between groups and commas
// between matches. No match gives an empty string. With `global` false only the first match is
// described.
QString spans_of_pattern(const QRegularExpression &pattern, const QString &text, bool global)
{
    QStringList spans;
    auto describe_match = [&](const QRegularExpressionMatch &match) {
        QStringList groups;
        // Group 0 is the whole match and is left out, as the scanners report only the fields.
        for (int group = 1; group <= pattern.captureCount(); ++group)
            groups << QStringLiteral("%1+%2").arg(match.capturedStart(group)).arg(match.capturedLength(group));
        spans << groups.join(u' ');
    };
    if (global) {
        for (auto it = pattern.globalMatch(text); it.hasNext();)
            describe_match(it.next());
    } else if (const QRegularExpressionMatch match = pattern.match(text); match.hasMatch()) {
        describe_match(match);
    }
    return spans.join(u',');
}

// `part` must be a view into the buffer of `text` itself, because its offset is the distance
// between the two pointers. That holds for an empty part as well: the pattern reports where an
// empty group lies, so the view must point there.
QString span(const QString &text, QStringView part)
{
    return QStringLiteral("%1+%2").arg(part.data() - text.constData()).arg(part.size());
}

} // namespace

// The entry scanner must find what the entry pattern finds. Reports are
// made of entries cut up at random: pieces dropped, doubled, swapped for
// others, blanks changed.
void TestImageReportParser::same_entries_as_the_pattern()
{
    // The dot has to match line feeds too, or a value could not run across lines as it does in the
    // rows of parse_data(). Each value is matched lazily and ends at the first place where the
    // rest of the pattern fits.
    const QRegularExpression pattern(
        QStringLiteral("FWC Info \\d+:\\s+magic\\s+:\\sMETA\\s+name\\s+:\\s(.*?)\\s+partition\\s+:\\s(.*?)"
                       "\\s+offset\\s+:\\s(.*?)\\s+size\\s+:\\s(.*?)\\s+CRC\\s+:\\s(.*?)\\s+RAM\\s+:\\s(.*?)"
                       "\\s+Attributes\\s+:\\s(.*?)\\s"),
        QRegularExpression::DotMatchesEverythingOption);
    // Joined unchanged, the pieces form one matching entry. Blanks, colons and words are separate
    // pieces so that each can be damaged on its own.
    const QStringList entry_pieces = {"FWC Info ", "12", ":", "\n ", "magic", " ", ":", " ", "META", "\n ",
                                      "name", " ", ":", " ", "a.b.c", "\n ", "partition", " ", ":", " ", "boot",
                                      "\n ", "offset", " ", ":", " ", "0", "\n ", "size", " ", ":", " ", "800",
                                      "\n ", "CRC", " ", ":", " ", "0", "\n ", "RAM", " ", ":", " ", "0",
                                      "\n ", "Attributes", " ", ":", " ", "burn", "\n"};
    // Field names and a second entry start are among the replacements, so fields turn up in the
    // wrong place and entries begin inside others.
    const QStringList others = {" ", "  ", "\n", "\t", "", ":", "x", "size", "name", "Attributes", "FWC Info 3:"};
    QRandomGenerator random(99);
    for (int round = 0; round < 3000; ++round) {
        QString report;
        const int entries = 1 + int(random.bounded(3));
        for (int e = 0; e < entries; ++e) {
            for (const QString &piece : entry_pieces) {
                // Of 100 rolls, 0 to 2 drop the piece, 3 to 5 double it, 6 to 9 replace it and the
                // other 90 keep it. With 52 pieces, about five per entry are touched, so some
                // entries still match and others just fail to.
                const quint32 roll = random.bounded(100);
                if (roll < 3)
                    continue;
                report += roll < 6 ? piece + piece : roll < 10 ? others[random.bounded(int(others.size()))] : piece;
            }
        }
        QStringList found;
        for (const FwcEntry &fwc : find_fwc_entries(report)) {
            // The fields follow the order of the groups in the pattern; a different order would
            // make equal matches compare as different.
            found << QStringList{span(report, fwc.name), span(report, fwc.partition), span(report, fwc.offset),
                                 span(report, fwc.size), span(report, fwc.crc), span(report, fwc.ram),
                                 span(report, fwc.attributes)}
                         .join(u' ');
        }
        QCOMPARE(found.join(u','), spans_of_pattern(pattern, report, true));
    }
}

// The information-line scanner must match what the header pattern matches
// at the start of a line, with word characters and blanks of any script.
void TestImageReportParser::same_info_lines_as_the_pattern()
{
    // The key takes the blanks before the colon, while those after it stay outside the value
    // unless nothing else follows. The Unicode option makes word characters and blanks of other
    // scripts count, as the scanner must do.
    const QRegularExpression pattern(QStringLiteral("^(?P<key>[\\w\\s]+)\\s*:\\s*(?P<value>[\\w\\s\\-.]+)"),
                                     QRegularExpression::UseUnicodePropertiesOption);
    // The blank and the colon are listed twice, which doubles their chance and gives more lines
    // that match.
    const QStringList pieces = {"a", "平台", "\U00020000", "٣", "_", "é", " ", " ", "\t", "\u3000", ":", ":",
                                "-", ".", ";", "(", "/"};
    QRandomGenerator random(3);
    for (int round = 0; round < 5000; ++round) {
        QString line;
        // Between 0 and 11 pieces, so the empty line is tried as well.
        const int count = int(random.bounded(12));
        for (int i = 0; i < count; ++i)
            line += pieces[random.bounded(int(pieces.size()))];
        const std::optional<InfoLine> found = match_info_line(line);
        // No match gives an empty string on both sides, so a line that only one of them accepts
        // fails the comparison.
        const QString ours = found ? span(line, found->key) + u' ' + span(line, found->value) : QString();
        QCOMPARE(ours, spans_of_pattern(pattern, line, false));
    }
}

// Supplies main(). The class with Q_OBJECT is defined in this source file, so the generated moc
// code has to be included after it.
QTEST_MAIN(TestImageReportParser)
#include "tst_image_report_parser.moc"

// Every report parser on hostile input: it must come back, with an answer
// that fits what the input holds. How long each takes is measured by
// bench/parse_bench, not here.

#include "bad_inputs.h"
#include "report_strings.h"

#include "libs/burn_line_parser.h"
#include "libs/image_report_parser.h"
#include "libs/uart_report_parser.h"
#include "libs/usb_listing_parser.h"

#include <QTest>

class TestParserBadInput : public QObject
{
    Q_OBJECT

private slots:
    void random_bytes_data();
    void random_bytes();
    void reports_inside_random_bytes();
    void many_empty_headers();
    void long_lines_for_the_listing();
    void long_lines_for_the_serial_report();
    void long_lines_for_the_image_report();
    void long_lines_for_burn_lines();
};

namespace {

constexpr qsizetype megabyte = 1 << 20;

const QString listing = QStringLiteral("Bus:Port 2:1-2\n  - Boot stage : 2\n  - Secure boot : 0\n"
                                       "  - Encrypt boot : 0\n  - Anti-rollback : 1\n\n");
const QString serial_report = QStringLiteral("Device with port COM3\n- Boot stage : 2\n- Secure boot : 0\n"
                                             "- Encrypt boot : 1\n- Anti-rollback : 0\n");
const QString image_report = QStringLiteral(
    "  platform : chipA\nFWC Info 0:\n    magic : META\n    name : image.target.boot\n    partition : boot\n"
    "    offset : 0x400\n    size : 0x800\n    CRC : 0x5a3\n    RAM : 0x0\n    Attributes : required;burn\n");

// The lines of `text` as the burn reads them: each with its line feed.
QList<QStringView> burn_lines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype begin = 0;
    while (begin < text.size()) {
        qsizetype end = text.indexOf(u'\n', begin);
        end = end < 0 ? text.size() : end + 1;
        lines << text.sliced(begin, end - begin);
        begin = end;
    }
    return lines;
}

void verify_fields_stay_on_their_lines(const std::vector<UartField> &fields)
{
    for (const UartField &field : fields) {
        QVERIFY(!field.name.isEmpty());
        QVERIFY(!field.value.isEmpty());
        QVERIFY(!field.name.contains(u'\n'));
        QVERIFY(!field.value.contains(u'\n'));
    }
}

} // namespace

void TestParserBadInput::random_bytes_data()
{
    QTest::addColumn<QString>("text");
    const QByteArray bytes = bad_inputs::random_bytes(megabyte, 1);
    QTest::newRow("as a collected run decodes them") << bad_inputs::collected_text(bytes);
    QTest::newRow("as UTF-8, with replacement characters") << QString::fromUtf8(bytes);
    QTest::newRow("as Latin-1, every control character kept") << QString::fromLatin1(bytes);
}

// A megabyte of noise holds none of the markers; the parsers must say so,
// and the many stray dashes and colons may make serial-port fields, but
// never fields that run over a line.
void TestParserBadInput::random_bytes()
{
    QFETCH(QString, text);
    QVERIFY(!text.contains(QStringLiteral("Bus:Port")) && !text.contains(QStringLiteral("Device with port")) && !text.contains(QStringLiteral("FWC Info"))
            && !text.contains(QStringLiteral("Progress: %")) && !text.contains(QStringLiteral("Upgrade fwc: ")));

    QCOMPARE(parse_usb_listing(text), DeviceTable());
    const UartReport serial = parse_uart_report(text);
    QVERIFY(!serial.found);
    QVERIFY(serial.table.empty());
    verify_fields_stay_on_their_lines(find_uart_fields(text));
    QVERIFY(!parse_image_report(text));
    QCOMPARE(parse_burn_line(text).kind, BurnLine::Kind::none);
    for (const QStringView line : burn_lines(text))
        QCOMPARE(parse_burn_line(line).kind, BurnLine::Kind::none);
}

// Noise after a report does not change what the report says.
void TestParserBadInput::reports_inside_random_bytes()
{
    const QString noise = bad_inputs::collected_text(bad_inputs::random_bytes(megabyte, 2));

    const DeviceTable devices = parse_usb_listing(noise.first(megabyte / 2) + u'\n' + listing + noise);
    QCOMPARE(devices.keys(), std::vector<QString>{"2:1-2"});
    QCOMPARE(devices.value("2:1-2").value("Antirollback"), QStringLiteral("1"));

    const UartReport serial = parse_uart_report(serial_report + noise);
    QVERIFY(serial.found);
    QCOMPARE(serial.table.keys(), std::vector<QString>{"COM3"});
    const DeviceDetail detail = serial.table.value("COM3");
    QCOMPARE(detail.value("Boot stage"), QStringLiteral("2"));
    QCOMPARE(detail.value("Antirollback"), QStringLiteral("0"));

    const std::optional<ImageInfo> image = parse_image_report(image_report + noise);
    QVERIFY(image);
    QCOMPARE(image->types.keys(), std::vector<QString>{"target"});
    QCOMPARE(image->types.value("target").value("boot").size, 2048u);
    QCOMPARE(image->info->value("platform"), QStringLiteral("chipA"));

    const BurnLine progress = parse_burn_line(noise.first(megabyte / 2) + QStringLiteral("Progress: %42.50") + noise);
    QCOMPARE(progress.kind, BurnLine::Kind::progress);
    QCOMPARE(progress.debug_text, QStringLiteral("progress: 42.5"));
}

// Ten thousand component headers without their fields describe nothing,
// however far each header's fields are looked for. One whole entry after
// them is found, but the first header that can reach its fields takes them.
void TestParserBadInput::many_empty_headers()
{
    const QString bare = bad_inputs::bare_headers(10000);
    const QString named = bad_inputs::headers_with_names(10000);
    const QString without_attributes = bad_inputs::headers_without_attributes(10000);
    for (const QString &report : {bare, named, without_attributes}) {
        QVERIFY(!parse_image_report(report));
        QVERIFY(!parse_image_report(report + QStringLiteral("    Attributes :")));
        QCOMPARE(parse_usb_listing(report), DeviceTable());
        QVERIFY(!parse_uart_report(report).found);
        for (const QStringView line : burn_lines(report))
            QCOMPARE(parse_burn_line(line).kind, BurnLine::Kind::none);
    }

    const QString after_bare = bare + image_report;
    const std::vector<FwcEntry> alone = find_fwc_entries(after_bare);
    QCOMPARE(alone.size(), 1u);
    QCOMPARE(alone[0].name, QStringLiteral("image.target.boot"));

    // The first named header's name runs on to the last entry's partition
    // field; a name of so many dotted parts cannot be placed.
    const QString after_named = named + image_report;
    const std::vector<FwcEntry> swallowed = find_fwc_entries(after_named);
    QCOMPARE(swallowed.size(), 1u);
    QVERIFY(swallowed[0].name.startsWith(QStringLiteral("image.target.p0\n")));
    QVERIFY(swallowed[0].name.endsWith(QStringLiteral("name : image.target.boot")));
    QVERIFY(parse_image_report(after_named)->types.empty());

    // Without Attributes, the first header's RAM value runs on to the last
    // entry's Attributes field; the first header's own fields are placed.
    const QString after_incomplete = without_attributes + image_report;
    const std::vector<FwcEntry> runs_on = find_fwc_entries(after_incomplete);
    QCOMPARE(runs_on.size(), 1u);
    QVERIFY(runs_on[0].ram.size() > 10000 * 100);
    const ImageType target = parse_image_report(after_incomplete)->types.value("target");
    QCOMPARE(target.keys(), std::vector<QString>{"p0"});
    QCOMPARE(target.value("p0").size, 16u);
    QCOMPARE(target.value("p0").attr, QStringList({"required", "burn"}));
}

void TestParserBadInput::long_lines_for_the_listing()
{
    using bad_inputs::long_line;
    QCOMPARE(parse_usb_listing(long_line("Bus:Port ", megabyte)), DeviceTable());
    QCOMPARE(parse_usb_listing(QStringLiteral("Bus:Port") + long_line(" ", megabyte) + QStringLiteral("2:1-2")), DeviceTable());
    // With a line feed at the end, the first marker takes the rest of the
    // line as its key.
    const QString markers = long_line("Bus:Port \t", megabyte);
    QCOMPARE(parse_usb_listing(markers + u'\n').keys(), std::vector<QString>{markers.sliced(10).trimmed()});

    const QString field_line = long_line("  - Boot stage : 1", megabyte);
    const DeviceTable one = parse_usb_listing(QStringLiteral("Bus:Port 1:4\n") + field_line);
    QCOMPARE(one.keys(), std::vector<QString>{"1:4"});
    QCOMPARE(one.value("1:4").value("Boot stage").size(), field_line.size() - 17);

    const QString key = long_line("1", megabyte);
    QCOMPARE(parse_usb_listing(QStringLiteral("Bus:Port ") + key + QStringLiteral("\n- a : 1\n")).keys(), std::vector<QString>{key});
}

void TestParserBadInput::long_lines_for_the_serial_report()
{
    using bad_inputs::long_line;
    const QString port = QStringLiteral("Device with port COM3\n");
    QVERIFY(!parse_uart_report(port + long_line("-", megabyte) + u':').found);
    QVERIFY(!parse_uart_report(port + long_line("-", megabyte) + QStringLiteral("\n:")).found);
    QVERIFY(!parse_uart_report(port + long_line("- ", megabyte)).found);
    QVERIFY(!parse_uart_report(port + u'-' + long_line(" ", megabyte) + u'x').found);
    QVERIFY(!parse_uart_report(port + long_line("-a", megabyte) + u'\n' + long_line(" ", megabyte) + u'z').found);

    const QString value = long_line("x", megabyte);
    const UartReport one = parse_uart_report(port + QStringLiteral("- Boot stage : ") + value);
    QVERIFY(one.found);
    QCOMPARE(one.table.value("COM3").value("Boot stage"), value);

    // Fields without line ends between them: the first value takes the rest.
    const QString run_on = long_line("- a : 1 ", megabyte);
    const UartReport joined = parse_uart_report(port + run_on);
    QCOMPARE(joined.table.value("COM3").value("a").size(), run_on.size() - 6 - 1);

    const QString port_name = long_line("A", megabyte);
    QCOMPARE(parse_uart_report(QStringLiteral("Device with port ") + port_name + QStringLiteral("\n- a : 1")).table.keys(),
             std::vector<QString>{port_name});
}

void TestParserBadInput::long_lines_for_the_image_report()
{
    using bad_inputs::long_line;
    QVERIFY(!parse_image_report(QStringLiteral("FWC Info 0:\n magic : META\n name : ") + long_line("a", megabyte)));
    QVERIFY(!parse_image_report(QStringLiteral("FWC Info ") + long_line("7", megabyte)));
    QVERIFY(!parse_image_report(long_line("FWC Info 0: magic : META name : ", megabyte)));

    // Lines that are long runs of the characters an information line is
    // made of.
    const QString blanks = long_line(" ", megabyte);
    const QString word = long_line("k", megabyte);
    const std::optional<ImageInfo> image = parse_image_report(
        image_report + blanks + QStringLiteral(":!\n") + word + QStringLiteral(" : ") + word + QStringLiteral("\n") + blanks + QStringLiteral("\n") + word + QStringLiteral(":") + blanks);
    QVERIFY(image);
    QCOMPARE(image->types.value("target").keys(), std::vector<QString>{"boot"});
    // The key line of blanks stops at "!"; the word key's later line, whose
    // value is blanks alone, wins.
    QVERIFY(image->info->contains(word));
    QCOMPARE(image->info->value(word), QString());
    QVERIFY(!image->info->contains(QString()));

    const QString name = long_line("image.", megabyte) + QStringLiteral("target.boot");
    QString huge_name = image_report;
    huge_name.replace("image.target.boot", name);
    const std::optional<ImageInfo> long_name = parse_image_report(huge_name);
    QVERIFY(long_name);
    QVERIFY(long_name->types.empty());
    QCOMPARE(long_name->info->value("name"), name);
}

void TestParserBadInput::long_lines_for_burn_lines()
{
    using bad_inputs::long_line;
    const QString nothing[] = {
        long_line("Upgrade fwc: ", megabyte),
        long_line("Upgrade fwc: , size x", megabyte),
        QStringLiteral("Upgrade fwc: ") + long_line(", size ", megabyte),
        QStringLiteral("Progress: %") + long_line("1", megabyte),
        long_line("Progress: %1", megabyte),
        QStringLiteral("Upgrade fwc: a.b, size ") + long_line("9", megabyte),
        long_line("x", megabyte),
    };
    for (const QString &line : nothing) {
        const BurnLine parsed = parse_burn_line(line);
        QCOMPARE(parsed.kind, BurnLine::Kind::none);
        QVERIFY(parsed.debug_text.isEmpty());
    }

    const BurnLine huge = parse_burn_line(QStringLiteral("Progress: %") + long_line("1", megabyte) + QStringLiteral(".5\n"));
    QCOMPARE(huge.kind, BurnLine::Kind::progress);
    QCOMPARE(huge.debug_text, QStringLiteral("progress: inf"));
    const BurnLine tiny = parse_burn_line(QStringLiteral("Progress: %0.") + long_line("0", megabyte) + QStringLiteral("1\n"));
    QCOMPARE(tiny.kind, BurnLine::Kind::progress);
    QCOMPARE(tiny.debug_text, QStringLiteral("progress: 0.0"));

    const QString name = long_line("a.", megabyte) + u'b';
    const BurnLine component = parse_burn_line(QStringLiteral("Upgrade fwc: ") + name + QStringLiteral(", size 00000000000000000000042\n"));
    QCOMPARE(component.kind, BurnLine::Kind::component);
    QCOMPARE(component.partition, QStringLiteral("b"));
    QCOMPARE(component.partition_size, 42);
    QCOMPARE(component.debug_text, QStringLiteral("name: ") + name + QStringLiteral(", size: 42"));
}

QTEST_MAIN(TestParserBadInput)
#include "tst_parser_bad_input.moc"

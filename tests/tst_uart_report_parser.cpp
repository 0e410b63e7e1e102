// The serial-port device report parser, on report texts.

#include "report_strings.h"

#include "libs/uart_report_parser.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

// Two checks from opposite sides: parse() runs whole reports through parse_uart_report and
// compares found and table with values written by hand, while same_fields_as_the_pattern() runs
// random text through find_uart_fields and compares positions with a regular expression.
class TestUartReportParser : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void same_fields_as_the_pattern();
};

void TestUartReportParser::parse_data()
{
    // The column names must match the QFETCH names in parse(), and the row values follow the
    // column order.
    QTest::addColumn<QString>("report");
    QTest::addColumn<bool>("found");
    QTest::addColumn<DeviceTable>("expected");

    const QString port_line = QStringLiteral("Device with port COM3\n");

    QTest::newRow("a device, anti-rollback copied last")
        << QStringLiteral("Device with port COM3\n- Boot stage : 2\n- Secure boot : 0\n- Encrypt boot : 1\n"
                          "- Anti-rollback : 0\n")
        << true
        << table_of({{"COM3", detail_of({{"Boot stage", "2"}, {"Secure boot", "0"}, {"Encrypt boot", "1"},
                                         {"Anti-rollback", "0"}, {"Antirollback", "0"}})}});
    // Without a port there is no key to file the fields under, so the table stays empty.
    QTest::newRow("fields but no port") << QStringLiteral("- Boot stage : 2\n- Anti-rollback : 0\n") << false
                                        << DeviceTable();
    QTest::newRow("a port but no field") << QStringLiteral("Device with port COM3\nnothing else\n") << false
                                         << DeviceTable();
    QTest::newRow("no output") << QString() << false << DeviceTable();
    // The comma ends the port, so COM12 is kept and the baud rate is left out.
    QTest::newRow("the port is the run of word characters and slashes")
        << QStringLiteral("Device with port COM12, baud 115200\n- Boot stage : 2\n") << true
        << table_of({{"COM12", detail_of({{"Boot stage", "2"}})}});
    QTest::newRow("a port path")
        << QStringLiteral("Device with port /dev/ttyUSB0\n- Boot stage : 2\n") << true
        << table_of({{"/dev/ttyUSB0", detail_of({{"Boot stage", "2"}})}});
    QTest::newRow("the first port counts")
        << QStringLiteral("Device with port COM3\nDevice with port COM4\n- Boot stage : 2\n") << true
        << table_of({{"COM3", detail_of({{"Boot stage", "2"}})}});
    // The text after "port " is \\.\COM3. A backslash is neither a word character nor a slash, so
    // the search moves on to COM4.
    QTest::newRow("a port line without a port name is passed over")
        << QStringLiteral("Device with port \\\\.\\COM3\nDevice with port COM4\n- Boot stage : 2\n") << true
        << table_of({{"COM4", detail_of({{"Boot stage", "2"}})}});
    QTest::newRow("a port that begins with a backslash is no port")
        << QStringLiteral("Device with port \\COM3\n- Boot stage : 2\n") << false << DeviceTable();
    QTest::newRow("no Anti-rollback: found, without Antirollback")
        << port_line + QStringLiteral("- Boot stage : 2\n- Secure boot : 0\n") << true
        << table_of({{"COM3", detail_of({{"Boot stage", "2"}, {"Secure boot", "0"}})}});
    // The blanks skipped after a colon include line feeds, so the value starts on the next line.
    // That line is then used up and gives no Secure boot field; the search goes on at Encrypt
    // boot.
    QTest::newRow("an empty value takes the next line, which gives no field")
        << port_line + QStringLiteral("- Boot stage :\n  - Secure boot : 0  \n- Encrypt boot : 1\n") << true
        << table_of({{"COM3", detail_of({{"Boot stage", "- Secure boot : 0"}, {"Encrypt boot", "1"}})}});
    // A name cannot cross a line end, so the first nine dashes fail. The tenth skips the line feed
    // as a blank, and its name starts at the second line's own dash.
    QTest::newRow("a line ending in a dash above a field")
        << port_line + QStringLiteral("----------\n- Boot stage : 2\n") << true
        << table_of({{"COM3", detail_of({{"- Boot stage", "2"}})}});
    QTest::newRow("a dash inside a name: the name starts after it")
        << port_line + QStringLiteral("Chip-ID: 5\n") << true << table_of({{"COM3", detail_of({{"ID", "5"}})}});
    // The first dash, after 2024, opens the name, which runs to the first colon: "01-02 10", with
    // 30 as the value.
    QTest::newRow("a date and a time make a field")
        << port_line + QStringLiteral("Built 2024-01-02 10:30\n") << true
        << table_of({{"COM3", detail_of({{"01-02 10", "30"}})}});
    QTest::newRow("two colons: the value keeps the second")
        << port_line + QStringLiteral("- Mode : fast : 2\n") << true
        << table_of({{"COM3", detail_of({{"Mode", "fast : 2"}})}});
    QTest::newRow("a repeated field keeps its place and takes the later value")
        << port_line + QStringLiteral("- Boot stage : 1\n- Secure boot : 0\n- Boot stage : 2\n") << true
        << table_of({{"COM3", detail_of({{"Boot stage", "2"}, {"Secure boot", "0"}})}});
    QTest::newRow("Antirollback printed too: it keeps its place, takes Anti-rollback's value")
        << port_line + QStringLiteral("- Antirollback : 9\n- Boot stage : 1\n- Anti-rollback : 1\n") << true
        << table_of({{"COM3", detail_of({{"Antirollback", "1"}, {"Boot stage", "1"}, {"Anti-rollback", "1"}})}});
    QTest::newRow("the end of the text ends the last value")
        << port_line + QStringLiteral("- Boot stage : 2 \t ") << true
        << table_of({{"COM3", detail_of({{"Boot stage", "2"}})}});
    // A value needs at least one character, so the last blank, the tab, is given back to it.
    QTest::newRow("only blanks after the last colon: a blank value")
        << port_line + QStringLiteral("- Boot stage : 2\n- Secure boot :  \t") << true
        << table_of({{"COM3", detail_of({{"Boot stage", "2"}, {"Secure boot", "\t"}})}});
    // A line feed cannot serve as that one character, so here the field is dropped.
    QTest::newRow("nothing but line feeds after the last colon: no field")
        << port_line + QStringLiteral("- Boot stage : 2\n- Secure boot :\n\n") << true
        << table_of({{"COM3", detail_of({{"Boot stage", "2"}})}});
    QTest::newRow("a carriage return ends a value")
        << port_line + QStringLiteral("- Boot stage : 2\r- Secure boot : 0\r\n") << true
        << table_of({{"COM3", detail_of({{"Boot stage", "2"}, {"Secure boot", "0"}})}});
    QTest::newRow("Unicode blanks and Chinese")
        << QStringLiteral("Device with port 串口1\n-\u3000启动阶段\u00a0:\u2003二\n") << true
        << table_of({{"串口1", detail_of({{"启动阶段", "二"}})}});
}

void TestUartReportParser::parse()
{
    QFETCH(QString, report);
    QFETCH(bool, found);
    QFETCH(DeviceTable, expected);
    const UartReport result = parse_uart_report(report);
    QCOMPARE(result.found, found);
    QCOMPARE(result.table, expected);
}

// The scanner must find the fields that the report's field pattern finds:
// random reports of dashes, colons, blanks, line ends and words, read both
// ways.
void TestUartReportParser::same_fields_as_the_pattern()
{
    // Both groups are lazy: the name stops at the first colon that lets the rest match, and the
    // value at the first line end or the end of the text, each without its trailing blanks.
    const QRegularExpression pattern(QStringLiteral("-\\s*(.+?)\\s*:\\s*(.+?)\\s*(?:$|\\r|\\n)"));
    // Repeated entries raise the odds: 3 of the 17 pieces are dashes and 2 are colons, so fields
    // turn up often. The pieces are ASCII because \s in this pattern, without the Unicode option,
    // matches ASCII blanks only.
    const QString pieces[] = {"-", "-", "-", ":", ":", " ", " ", "  ", "\t", "\n", "\n", "\r", "\r\n",
                              "a", "Boot stage", "2", "\f"};
    // The fixed seed gives the same reports in every run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (int round = 0; round < 5000; ++round) {
        QString report;
        // The count runs from 0 to 19, so empty reports occur too.
        const int count = int(random.bounded(20));
        for (int i = 0; i < count; ++i)
            report += pieces[random.bounded(int(std::size(pieces)))];

        QStringList expected;
        for (auto it = pattern.globalMatch(report); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            // Start and length are compared instead of text, so equal words at different places
            // stay distinct. For "- a:2" the entry is 2+1|4+1.
            expected << QStringLiteral("%1+%2|%3+%4")
                            .arg(match.capturedStart(1)).arg(match.capturedLength(1))
                            .arg(match.capturedStart(2)).arg(match.capturedLength(2));
        }
        QStringList found;
        for (const UartField &field : find_uart_fields(report)) {
            // The subtraction holds only while name and value point into this report's own buffer;
            // a field with copied text would give meaningless offsets.
            found << QStringLiteral("%1+%2|%3+%4")
                         .arg(field.name.data() - report.constData()).arg(field.name.size())
                         .arg(field.value.data() - report.constData()).arg(field.value.size());
        }
        // On failure the message shows the report, then the pattern's fields, then after the slash
        // the scanner's.
        QVERIFY2(found == expected, qPrintable(quoted(report) + u' ' + expected.join(u',') + QStringLiteral(" / ")
                                               + found.join(u',')));
    }
}

QTEST_MAIN(TestUartReportParser)
#include "tst_uart_report_parser.moc"

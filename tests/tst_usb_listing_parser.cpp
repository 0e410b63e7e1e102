// The USB device listing parser, on listing texts.

#include "report_strings.h"

#include "libs/usb_listing_parser.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

class TestUsbListingParser : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void same_blocks_as_the_pattern();
};

namespace {

const DeviceDetail usual_fields = detail_of(
    {{"Boot stage", "2"}, {"Secure boot", "0"}, {"Encrypt boot", "0"}, {"Antirollback", "1"}});

} // namespace

void TestUsbListingParser::parse_data()
{
    QTest::addColumn<QString>("listing");
    QTest::addColumn<DeviceTable>("expected");

    QTest::newRow("two devices, heading ignored")
        << QStringLiteral("upgcmd 1.0, scanning\n"
                          "Bus:Port 2:1-2\n"
                          "  - Boot stage : 2\n  - Secure boot : 0\n  - Encrypt boot : 0\n  - Anti-rollback : 1\n"
                          "\n"
                          "Bus:Port 1:4\n"
                          "  - Boot stage : 1\n  - Secure boot : 1\n  - Encrypt boot : 0\n  - Anti-rollback : 0\n")
        << table_of({{"2:1-2", usual_fields},
                     {"1:4", detail_of({{"Boot stage", "1"}, {"Secure boot", "1"}, {"Encrypt boot", "0"},
                                        {"Antirollback", "0"}})}});
    QTest::newRow("no device listed: an empty table")
        << QStringLiteral("No device found\n") << DeviceTable();
    QTest::newRow("no output at all") << QString() << DeviceTable();
    QTest::newRow("field names: every dash removed, a dash needed")
        << QStringLiteral("Bus:Port 2:1-2\n"
                          "  - Anti-rollback : 0\n"
                          "  Chip-ID : 7\n"
                          "  Serial : 5\n"
                          "  - Anti-roll-back-: 3\n"
                          "  no colon - here\n"
                          "  -   Boot   stage   :   2   \n")
        << table_of({{"2:1-2", detail_of({{"Antirollback", "3"}, {"ChipID", "7"}, {"Boot   stage", "2"}})}});
    QTest::newRow("the first colon splits")
        << QStringLiteral("Bus:Port 1:4\n  - Time : 12:30\n  - Mode:fast: 2\n")
        << table_of({{"1:4", detail_of({{"Time", "12:30"}, {"Mode", "fast: 2"}})}});
    QTest::newRow("blanks around the key are trimmed")
        << QStringLiteral("Bus:Port   2:1-2 \t \n  - Boot stage : 2\n")
        << table_of({{"2:1-2", detail_of({{"Boot stage", "2"}})}});
    QTest::newRow("a key on the line after Bus:Port")
        << QStringLiteral("Bus:Port\n  2:1-2\n  - Boot stage : 2\n")
        << table_of({{"2:1-2", detail_of({{"Boot stage", "2"}})}});
    QTest::newRow("no empty line between blocks: one device")
        << QStringLiteral("Bus:Port 2:1-2\n  - Boot stage : 2\n  - Secure boot : 0\n"
                          "Bus:Port 1:4\n  - Boot stage : 1\n  - Encrypt boot : 0\n")
        << table_of({{"2:1-2", detail_of({{"Boot stage", "1"}, {"Secure boot", "0"}, {"Encrypt boot", "0"}})}});
    QTest::newRow("a line of blanks separates nothing")
        << QStringLiteral("Bus:Port 2:1-2\n  - Boot stage : 2\n   \t\n"
                          "Bus:Port 1:4\n  - Secure boot : 1\n")
        << table_of({{"2:1-2", detail_of({{"Boot stage", "2"}, {"Secure boot", "1"}})}});
    QTest::newRow("the last block ends at the end of the text")
        << QStringLiteral("Bus:Port 1:4\n  - Boot stage : 1")
        << table_of({{"1:4", detail_of({{"Boot stage", "1"}})}});
    QTest::newRow("Bus:Port as the very last line starts no block")
        << QStringLiteral("Bus:Port 1:4\n  - Boot stage : 1\n\nBus:Port 2:1-2")
        << table_of({{"1:4", detail_of({{"Boot stage", "1"}})}});
    QTest::newRow("a key line that ends the text after a line feed: a device without fields")
        << QStringLiteral("Bus:Port 2:1-2\n") << table_of({{"2:1-2", DeviceDetail()}});
    QTest::newRow("only blanks and a line break after the last Bus:Port: an empty key")
        << QStringLiteral("Bus:Port \n  2:1-2") << table_of({{"", DeviceDetail()}});
    QTest::newRow("Bus:Port glued to its key is no block")
        << QStringLiteral("Bus:Port2:1-2\n  - Boot stage : 2\n") << DeviceTable();
    QTest::newRow("a device without fields runs on past one empty line")
        << QStringLiteral("Bus:Port 2:1-2\n\nBus:Port 1:4\n  - Boot stage : 1\n")
        << table_of({{"2:1-2", detail_of({{"Boot stage", "1"}})}});
    QTest::newRow("a repeated field keeps its place and takes the later value")
        << QStringLiteral("Bus:Port 1:4\n  - Boot stage : 1\n  - Secure boot : 0\n  - Boot stage : 2\n")
        << table_of({{"1:4", detail_of({{"Boot stage", "2"}, {"Secure boot", "0"}})}});
    QTest::newRow("a repeated key keeps its place and takes the later block whole")
        << QStringLiteral("Bus:Port 1:4\n  - Boot stage : 1\n  - Secure boot : 1\n\n"
                          "Bus:Port 2:1-2\n  - Boot stage : 2\n\n"
                          "Bus:Port 1:4\n  - Boot stage : 3\n")
        << table_of({{"1:4", detail_of({{"Boot stage", "3"}})}, {"2:1-2", detail_of({{"Boot stage", "2"}})}});
    QTest::newRow("Unicode blanks trimmed, Chinese kept")
        << QStringLiteral("Bus:Port\u00a02:1-2\u3000\n  - 启动阶段\u2003:\u00a0二\n")
        << table_of({{"2:1-2", detail_of({{"启动阶段", "二"}})}});
}

void TestUsbListingParser::parse()
{
    QFETCH(QString, listing);
    QFETCH(DeviceTable, expected);
    QCOMPARE(parse_usb_listing(listing), expected);
}

// The scanner must find the blocks that the listing's pattern finds. Random
// listings made of the pieces that matter (the marker, blanks, line feeds,
// keys and fields) are read both ways.
void TestUsbListingParser::same_blocks_as_the_pattern()
{
    const QRegularExpression pattern(QStringLiteral("Bus:Port\\s+(.*?)\\n(.*?)(?=\\n\\n|\\z)"),
                                     QRegularExpression::DotMatchesEverythingOption);
    const QString pieces[] = {"Bus:Port", "Bus:Port", " ", "  ", "\t", "\n", "\n", "\n\n", "2:1-2", "x",
                              "- a : 1", "-", ":", "\r", "\v"};
    QRandomGenerator random(20240611);
    for (int round = 0; round < 3000; ++round) {
        QString listing;
        const int count = int(random.bounded(24));
        for (int i = 0; i < count; ++i)
            listing += pieces[random.bounded(int(std::size(pieces)))];

        QStringList expected;
        for (auto it = pattern.globalMatch(listing); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            expected << QStringLiteral("%1+%2|%3+%4")
                            .arg(match.capturedStart(1)).arg(match.capturedLength(1))
                            .arg(match.capturedStart(2)).arg(match.capturedLength(2));
        }
        QStringList found;
        for (const UsbBlock &block : find_usb_blocks(listing)) {
            found << QStringLiteral("%1+%2|%3+%4")
                         .arg(block.key.data() - listing.constData()).arg(block.key.size())
                         .arg(block.body.data() - listing.constData()).arg(block.body.size());
        }
        QVERIFY2(found == expected, qPrintable(quoted(listing)));
    }
}

QTEST_MAIN(TestUsbListingParser)
#include "tst_usb_listing_parser.moc"

// The burn line parser, on single output lines, and the float text of its
// progress log line.

#include "libs/burn_line_parser.h"

#include <QTest>

#include <cmath>
#include <limits>

// Gives single lines to parse_burn_line() and numbers to float_text(), and compares the results
// with tables filled by the matching _data() functions, one run for each row. A line yields a
// progress, a component or nothing, and fields that do not belong to its kind are expected to be 0
// or empty. The debug text of a progress line shows its number in the form that the float_text()
// rows pin down.
class TestBurnLineParser : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void float_text_data();
    void float_text();
};

// Lets Kind be a column type of the table; it has to stand outside the class and before
// lines_data() uses it.
Q_DECLARE_METATYPE(BurnLine::Kind)

void TestBurnLineParser::lines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<BurnLine::Kind>("kind");
    QTest::addColumn<double>("progress");
    QTest::addColumn<QString>("partition");
    QTest::addColumn<qlonglong>("size");
    QTest::addColumn<QString>("debug_text");

    using Kind = BurnLine::Kind;
    QTest::newRow("progress") << "[12:00] Progress: %42.50\r\n" << Kind::progress << 42.5 << "" << 0ll
                              << "progress: 42.5";
    QTest::newRow("progress at a hundred") << "Progress: %100.00\n" << Kind::progress << 100.0 << "" << 0ll
                                           << "progress: 100.0";
    QTest::newRow("progress without a point changes nothing") << "Progress: %100\n" << Kind::none << 0.0 << ""
                                                              << 0ll << "";
    // The %100 has no point and is passed over, but the search goes on and takes 99.5.
    QTest::newRow("a later progress on the line is found") << "Progress: %100 Progress: %99.5" << Kind::progress
                                                           << 99.5 << "" << 0ll << "progress: 99.5";
    QTest::newRow("progress reports joined by carriage returns: the first")
        << "Progress: %10.00\rProgress: %20.00\r\n" << Kind::progress << 10.0 << "" << 0ll << "progress: 10.0";
    QTest::newRow("digits of another script")
        << "Progress: %\u0664\u0662.\u0665" << Kind::progress << 42.5 << "" << 0ll << "progress: 42.5";
    // Progress wins although the component comes first on the line; partition and size stay unset.
    QTest::newRow("a line with both parts sets only the progress")
        << "Upgrade fwc: demo.target.system, size 1048576 Progress: %3.25\n" << Kind::progress << 3.25 << "" << 0ll
        << "progress: 3.25";
    // The partition is what follows the last dot; the debug text keeps the whole name.
    QTest::newRow("component") << "Upgrade fwc: demo.target.system, size 1048576\n" << Kind::component << 0.0
                               << "system" << 1048576ll << "name: demo.target.system, size: 1048576";
    QTest::newRow("a name without a dot is the partition")
        << "Upgrade fwc: uboot, size 512\r\n" << Kind::component << 0.0 << "uboot" << 512ll
        << "name: uboot, size: 512";
    QTest::newRow("a name ending in a dot gives an empty partition")
        << "Upgrade fwc: demo.target., size 1\n" << Kind::component << 0.0 << "" << 1ll
        << "name: demo.target., size: 1";
    // The first ", size " is followed by x and not by a digit, so the name runs on up to ", size
    // 7". What follows its last dot is c, and the size 8 is ignored.
    QTest::newRow("the name is the shortest text before a size")
        << "Upgrade fwc: a.b, size x.c, size 7, size 8" << Kind::component << 0.0 << "c" << 7ll
        << "name: a.b, size x.c, size: 7";
    QTest::newRow("leading zeros of the size") << "Upgrade fwc: a.b, size 0010" << Kind::component << 0.0 << "b"
                                               << 10ll << "name: a.b, size: 10";
    QTest::newRow("the largest size that fits")
        << "Upgrade fwc: a.b, size 9223372036854775807" << Kind::component << 0.0 << "b"
        << std::numeric_limits<qlonglong>::max() << "name: a.b, size: 9223372036854775807";
    // One more than the row above, the largest signed 64-bit number: the whole line is dropped,
    // the size is not cut to fit.
    QTest::newRow("a size beyond 64 bits: not taken") << "Upgrade fwc: a.b, size 9223372036854775808"
                                                      << Kind::none << 0.0 << "" << 0ll << "";
    QTest::newRow("a size without digits") << "Upgrade fwc: a.b, size \n" << Kind::none << 0.0 << "" << 0ll << "";
    QTest::newRow("the name stays on its line") << "Upgrade fwc: a\n, size 5" << Kind::none << 0.0 << "" << 0ll
                                                << "";
    QTest::newRow("any other line") << "Writing block 5 of 9\n" << Kind::none << 0.0 << "" << 0ll << "";
    QTest::newRow("an empty line") << "" << Kind::none << 0.0 << "" << 0ll << "";
}

void TestBurnLineParser::lines()
{
    QFETCH(QString, line);
    const BurnLine parsed = parse_burn_line(line);
    QTEST(parsed.kind, "kind");
    // Doubles are compared with a tolerance here; the debug text below checks the digits exactly.
    QTEST(parsed.progress, "progress");
    QTEST(parsed.partition, "partition");
    QTEST(qlonglong(parsed.partition_size), "size");
    QTEST(parsed.debug_text, "debug_text");
}

void TestBurnLineParser::float_text_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("a fraction") << 42.5 << "42.5";
    QTest::newRow("a whole number keeps its point") << 100.0 << "100.0";
    QTest::newRow("zero") << 0.0 << "0.0";
    QTest::newRow("shortest digits that read back") << 0.1 << "0.1";
    QTest::newRow("a third") << 100.0 / 3 << "33.333333333333336";
    // The shorter 0.3 would read back as a different double, so no digit can be left out.
    QTest::newRow("all seventeen digits") << 0.30000000000000004 << "0.30000000000000004";
    QTest::newRow("the largest without exponent") << 1e15 << "1000000000000000.0";
    // The form changes between 1e15 and 1e16. With an exponent no .0 is added, and the exponent
    // has a sign and at least two digits, as in 1e-05 below.
    QTest::newRow("exponent from 1e16") << 1e16 << "1e+16";
    QTest::newRow("exponent with a fraction") << 1.25e17 << "1.25e+17";
    QTest::newRow("a three-digit exponent") << 1e300 << "1e+300";
    QTest::newRow("the smallest without exponent") << 0.0001 << "0.0001";
    QTest::newRow("exponent below 1e-4") << 0.00001 << "1e-05";
    QTest::newRow("a small fraction") << 1.5e-7 << "1.5e-07";
    QTest::newRow("a subnormal") << 5e-324 << "5e-324";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "inf";
    QTest::newRow("negative") << -2.5 << "-2.5";
}

void TestBurnLineParser::float_text()
{
    QFETCH(double, value);
    // The :: is needed: inside the class the plain name means this test method, which takes no
    // argument.
    QTEST(::float_text(value), "text");
}

QTEST_MAIN(TestBurnLineParser)
#include "tst_burn_line_parser.moc"

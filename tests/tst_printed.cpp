// How values are written into log lines.

#include "libs/printed.h"
#include "libs/records.h"

#include <QtTest>

#include <set>

// QTest calls printedForms once for each row that printedForms_data adds, so a new case is one
// more row and no new function. Sets of several elements stay out of the table because a row holds
// a single expected text, while their order may vary.
class TestPrinted : public QObject
{
    Q_OBJECT

private slots:
    void printedForms_data();
    void printedForms();
    void setOfSeveralKeys();
};

namespace {

// Makes a text of one code point, which takes two code units above 0xffff: 0x1f600 becomes 0xd83d
// followed by 0xde00.
QString from_code(char32_t code)
{
    // Not fromUcs4(), which takes a leading U+FEFF for a byte order mark.
    if (QChar::requiresSurrogates(code))
        return QString(QChar(QChar::highSurrogate(code))) + QChar(QChar::lowSurrogate(code));
    // Only codes up to 0xffff get here, so the cast to 16 bits loses nothing.
    return QString(QChar(char16_t(code)));
}

} // namespace

void TestPrinted::printedForms_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");

    // Texts: the quotes.
    QTest::newRow("plain") << printed(QStringLiteral("abc")) << R"('abc')";
    // A null QString has to print like an empty one, as a pair of quotes.
    QTest::newRow("empty") << printed(QString()) << R"('')";
    // Single quotes are the rule. Double quotes are used only when the text holds a single quote
    // and no double quote, which saves the escape.
    QTest::newRow("single quote only") << printed(QStringLiteral("it's")) << R"("it's")";
    QTest::newRow("double quote only") << printed(QStringLiteral(R"(say "hi")")) << R"('say "hi"')";
    // With both kinds inside, the outer quotes are single again, and only the inner single quote
    // gets a backslash.
    QTest::newRow("both quotes") << printed(QStringLiteral(R"(it's "x")")) << R"('it\'s "x"')";
    QTest::newRow("lone single quote") << printed(QStringLiteral("'")) << R"("'")";

    // Texts: escapes.
    QTest::newRow("backslash") << printed(QStringLiteral(R"(tools\windows\upgcmd.exe)"))
                               << R"('tools\\windows\\upgcmd.exe')";
    QTest::newRow("tab, line feed, carriage return") << printed(QStringLiteral("a\tb\nc\rd")) << R"('a\tb\nc\rd')";
    QTest::newRow("NUL") << printed(from_code(0)) << R"('\x00')";
    QTest::newRow("escape, form feed, vertical tab") << printed(QStringLiteral("\x1b\x0c\x0b")) << R"('\x1b\x0c\x0b')";
    QTest::newRow("delete") << printed(from_code(0x7f)) << R"('\x7f')";
    QTest::newRow("next line (control)") << printed(from_code(0x85)) << R"('\x85')";
    QTest::newRow("no-break space (separator)") << printed(from_code(0xa0)) << R"('\xa0')";
    QTest::newRow("soft hyphen (format)") << printed(from_code(0xad)) << R"('\xad')";
    QTest::newRow("zero-width space (format)") << printed(from_code(0x200b)) << R"('\u200b')";
    QTest::newRow("line separator") << printed(from_code(0x2028)) << R"('\u2028')";
    QTest::newRow("paragraph separator") << printed(from_code(0x2029)) << R"('\u2029')";
    // Unlike the ordinary blank, which stays as it is, other separators are escaped even though
    // they are only spaces.
    QTest::newRow("ideographic space") << printed(from_code(0x3000)) << R"('\u3000')";
    QTest::newRow("private use") << printed(from_code(0xe000)) << R"('\ue000')";
    QTest::newRow("unassigned") << printed(from_code(0x0378)) << R"('\u0378')";
    QTest::newRow("byte order mark") << printed(from_code(0xfeff)) << R"('\ufeff')";
    QTest::newRow("tag character above 0xffff") << printed(from_code(0xe0001)) << R"('\U000e0001')";
    QTest::newRow("last code point") << printed(from_code(0x10ffff)) << R"('\U0010ffff')";
    // Half of a surrogate pair without its partner is printed as its own code unit, whereas the
    // complete pairs in the two rows above are joined into one code point first.
    QTest::newRow("lone surrogate") << printed(QString(QChar(char16_t(0xd800)))) << R"('\ud800')";

    // Texts: what stays as it is.
    QTest::newRow("blank") << printed(QStringLiteral("a b")) << R"('a b')";
    QTest::newRow("Chinese") << printed(QStringLiteral("查询成功 设备")) << R"('查询成功 设备')";
    QTest::newRow("accented Latin") << printed(QStringLiteral("é ü")) << R"('é ü')";
    // Lying above 0xffff is no reason to escape: this character is kept, while the tag character
    // 0xe0001 is not.
    QTest::newRow("emoji above 0xffff") << printed(from_code(0x1f600)) << "'" + from_code(0x1f600) + "'";
    QTest::newRow("punctuation") << printed(QStringLiteral("%&^|<>!:,[]{}")) << R"('%&^|<>!:,[]{}')";

    // Lists.
    QTest::newRow("empty list") << printed(QStringList()) << "[]";
    // Each element is printed by the rules for texts, so backslashes are doubled and the empty
    // argument still shows as a pair of quotes.
    QTest::newRow("argument list") << printed(QStringList{R"(tools\windows\upgcmd.exe)", "-i", "a b.img", ""})
                                   << R"(['tools\\windows\\upgcmd.exe', '-i', 'a b.img', ''])";
    QTest::newRow("list of lists") << printed(QList<QStringList>{{"a"}, {}}) << "[['a'], []]";
    QTest::newRow("list of numbers") << printed(std::vector<int>{1, -2, 300}) << "[1, -2, 300]";

    // Maps, in insertion order.
    DeviceDetail detail;
    // The keys are deliberately out of alphabetical order, so a map that sorted them would fail
    // the rows below.
    detail[QStringLiteral("Boot stage")] = QStringLiteral("2");
    detail[QStringLiteral("Anti-rollback")] = QStringLiteral("0");
    detail[QStringLiteral("Antirollback")] = QStringLiteral("0");
    QTest::newRow("empty map") << printed(DeviceDetail()) << "{}";
    QTest::newRow("device detail") << printed(detail)
                                   << R"({'Boot stage': '2', 'Anti-rollback': '0', 'Antirollback': '0'})";
    DeviceTable table;
    table[QStringLiteral("2:1-2")] = detail;
    table[QStringLiteral("1:4")] = DeviceDetail();
    QTest::newRow("device table") << printed(table)
                                  << "{'2:1-2': {'Boot stage': '2', 'Anti-rollback': '0', 'Antirollback': '0'}, "
                                     "'1:4': {}}";
    DeviceTable reordered;
    reordered[QStringLiteral("b")] = DeviceDetail();
    reordered[QStringLiteral("a")] = DeviceDetail();
    // Writing to a key that is already there must not move it: "b" was inserted first and stays
    // ahead of "a".
    reordered[QStringLiteral("b")][QStringLiteral("k")] = QStringLiteral("v");
    QTest::newRow("map keeps first places") << printed(reordered) << R"({'b': {'k': 'v'}, 'a': {}})";

    // Sets.
    QTest::newRow("empty set") << printed(QSet<QString>()) << "set()";
    QTest::newRow("empty std::set") << printed(std::set<QString>()) << "set()";
    QTest::newRow("set of one key") << printed(QSet<QString>{QStringLiteral("2:1-2")}) << R"({'2:1-2'})";
}

// The values were already printed while the table was being filled, so this only compares two
// finished texts.
void TestPrinted::printedForms()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);

    QCOMPARE(actual, expected);
}

// Takes the printed set apart, sorts the elements and compares them with a sorted list, which
// makes the result independent of the set's order.
void TestPrinted::setOfSeveralKeys()
{
    // A set has no order of its own: any order of the elements will do.
    const QString text = printed(QSet<QString>{QStringLiteral("1:4"), QStringLiteral("2:1-2"), QStringLiteral("it's")});

    // The braces are checked first because the next step cuts off the first and last characters
    // whatever they are.
    QVERIFY2(text.startsWith(QLatin1Char('{')) && text.endsWith(QLatin1Char('}')), qPrintable(text));
    // Splitting at comma and blank works only while no element contains that sequence itself.
    QStringList elements = text.mid(1, text.size() - 2).split(QStringLiteral(", "));
    elements.sort();
    // Listed in code order, as sort() leaves them: the double quote (0x22) comes before the single
    // quote (0x27), so "it's" is first.
    const QStringList expected{R"("it's")", R"('1:4')", R"('2:1-2')"};
    QCOMPARE(elements, expected);
}

QTEST_MAIN(TestPrinted)
#include "tst_printed.moc"

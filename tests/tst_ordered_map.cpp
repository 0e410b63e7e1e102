// The insertion-ordered map behind the device tables and the image
// description: first place kept, last value taken, lookups that agree with
// the order however the map was built, copied or cleared.

#include "libs/ordered_map.h"

#include <QTest>

#include <type_traits>
#include <utility>

namespace {

using Map = OrderedMap<QString, QString>;
using Pairs = QList<std::pair<QString, QString>>;

Pairs pairs_of(const Map &map)
{
    Pairs result;
    for (const auto &[key, value] : map)
        result.append({key, value});
    return result;
}

// Every key found again, at the value its place holds.
void verify_lookups(const Map &map)
{
    for (const auto &[key, value] : map) {
        QVERIFY2(map.contains(key), qPrintable(key));
        const QString *found = map.find(key);
        QVERIFY2(found != nullptr, qPrintable(key));
        QCOMPARE(*found, value);
    }
}

// The entries can be read through the iterators but not changed: a key
// changed in place would no longer be found.
static_assert(std::is_const_v<std::remove_reference_t<decltype(*std::declval<Map &>().begin())>>);

} // namespace


class TestOrderedMap : public QObject
{
    Q_OBJECT

private slots:
    void order_and_values_data()
    {
        QTest::addColumn<Pairs>("assigned");
        QTest::addColumn<Pairs>("held");
        QTest::newRow("distinct keys in the order of insertion")
            << Pairs{{"b", "1"}, {"a", "2"}, {"c", "3"}} << Pairs{{"b", "1"}, {"a", "2"}, {"c", "3"}};
        QTest::newRow("a repeated key keeps its first place and takes the last value")
            << Pairs{{"magic", "META"}, {"name", "a.b.c"}, {"magic", "X"}, {"size", "0x10"}, {"magic", "Y"}}
            << Pairs{{"magic", "Y"}, {"name", "a.b.c"}, {"size", "0x10"}};
        QTest::newRow("the same value again changes nothing")
            << Pairs{{"a", "1"}, {"b", "2"}, {"a", "1"}} << Pairs{{"a", "1"}, {"b", "2"}};
        QTest::newRow("empty key and empty value") << Pairs{{"", ""}, {"a", ""}, {"", "x"}}
                                                   << Pairs{{"", "x"}, {"a", ""}};
        QTest::newRow("keys that differ only in case stay apart")
            << Pairs{{"Boot stage", "1"}, {"boot stage", "2"}} << Pairs{{"Boot stage", "1"}, {"boot stage", "2"}};
        QTest::newRow("Chinese keys") << Pairs{{"启动阶段", "1"}, {"安全启动", "0"}, {"启动阶段", "2"}}
                                      << Pairs{{"启动阶段", "2"}, {"安全启动", "0"}};
    }
    void order_and_values()
    {
        QFETCH(Pairs, assigned);
        QFETCH(Pairs, held);
        Map by_key;
        Map by_view;
        Map by_index;
        for (const auto &[key, value] : assigned) {
            by_key.insert_or_assign(key, value);
            by_view.insert_or_assign(QStringView(key), value);
            by_index[key] = value;
        }
        QCOMPARE(pairs_of(by_key), held);
        QCOMPARE(pairs_of(by_view), held);
        QCOMPARE(pairs_of(by_index), held);
        QCOMPARE(by_key.size(), std::size_t(held.size()));
        verify_lookups(by_key);
        verify_lookups(by_view);
    }

    // Thousands of keys, each assigned again in the reverse order: every key
    // stays where it first came and is found at its last value.
    void many_keys_assigned_again()
    {
        Map map;
        constexpr int count = 5000;
        for (int i = 0; i < count; ++i)
            map.insert_or_assign(QString::number(i), QStringLiteral("first"));
        for (int i = count - 1; i >= 0; i -= 2)
            map[QString::number(i)] = QStringLiteral("again %1").arg(i);
        QCOMPARE(map.size(), std::size_t(count));
        int i = 0;
        for (const auto &[key, value] : map) {
            QCOMPARE(key, QString::number(i));
            QCOMPARE(value, i % 2 == 1 ? QStringLiteral("again %1").arg(i) : QStringLiteral("first"));
            ++i;
        }
        verify_lookups(map);
        QVERIFY(!map.contains(QString::number(count)));
        QVERIFY(map.find(QStringLiteral("-1")) == nullptr);
    }

    // A key given as a view of a report's text is stored as a copy of its
    // own: the map does not depend on the text it was read from.
    void key_from_a_view_is_a_copy()
    {
        Map map;
        QString text = QStringLiteral("Boot stage : 1");
        map.insert_or_assign(QStringView(text).first(10), QStringLiteral("1"));
        text.fill(u'x');
        text = QStringLiteral("something else entirely");
        QCOMPARE(map.keys(), std::vector<QString>{QStringLiteral("Boot stage")});
        QVERIFY(map.contains(QStringLiteral("Boot stage")));
        QCOMPARE(map.value(QStringLiteral("Boot stage")), QStringLiteral("1"));
    }

    void missing_key_gives_the_fallback()
    {
        Map map;
        map.insert_or_assign(QStringLiteral("a"), QStringLiteral("1"));
        QCOMPARE(map.value(QStringLiteral("b")), QString());
        QCOMPARE(map.value(QStringLiteral("b"), QStringLiteral("-")), QStringLiteral("-"));
        QCOMPARE(map.size(), std::size_t(1)); // a read adds nothing
    }

    void copies_are_independent()
    {
        Map original;
        original.insert_or_assign(QStringLiteral("a"), QStringLiteral("1"));
        original.insert_or_assign(QStringLiteral("b"), QStringLiteral("2"));
        Map copy = original;
        copy[QStringLiteral("a")] = QStringLiteral("changed");
        copy.insert_or_assign(QStringLiteral("c"), QStringLiteral("3"));
        QCOMPARE(pairs_of(original), (Pairs{{"a", "1"}, {"b", "2"}}));
        QVERIFY(!original.contains(QStringLiteral("c")));
        QCOMPARE(pairs_of(copy), (Pairs{{"a", "changed"}, {"b", "2"}, {"c", "3"}}));
        verify_lookups(original);
        verify_lookups(copy);

        copy = original; // assigned back whole
        QCOMPARE(pairs_of(copy), pairs_of(original));
        QVERIFY(!copy.contains(QStringLiteral("c")));
    }

    void cleared_map_starts_afresh()
    {
        Map map;
        map.insert_or_assign(QStringLiteral("a"), QStringLiteral("1"));
        map.insert_or_assign(QStringLiteral("b"), QStringLiteral("2"));
        map.clear();
        QVERIFY(map.empty());
        QVERIFY(!map.contains(QStringLiteral("a")));
        map.insert_or_assign(QStringLiteral("b"), QStringLiteral("3"));
        map.insert_or_assign(QStringLiteral("a"), QStringLiteral("4"));
        QCOMPARE(pairs_of(map), (Pairs{{"b", "3"}, {"a", "4"}}));
        verify_lookups(map);
    }

    void equality_compares_contents_in_order_data()
    {
        QTest::addColumn<Pairs>("left");
        QTest::addColumn<Pairs>("right");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same entries, same order") << Pairs{{"a", "1"}, {"b", "2"}} << Pairs{{"a", "1"}, {"b", "2"}}
                                                  << true;
        QTest::newRow("same entries, other order") << Pairs{{"a", "1"}, {"b", "2"}} << Pairs{{"b", "2"}, {"a", "1"}}
                                                   << false;
        QTest::newRow("other value") << Pairs{{"a", "1"}} << Pairs{{"a", "2"}} << false;
        QTest::newRow("one more entry") << Pairs{{"a", "1"}} << Pairs{{"a", "1"}, {"b", "2"}} << false;
        QTest::newRow("both empty") << Pairs{} << Pairs{} << true;
        // Reached by other ways, the same contents are equal.
        QTest::newRow("a value replaced on one side")
            << Pairs{{"a", "0"}, {"b", "2"}, {"a", "1"}} << Pairs{{"a", "1"}, {"b", "2"}} << true;
    }
    void equality_compares_contents_in_order()
    {
        QFETCH(Pairs, left);
        QFETCH(Pairs, right);
        QFETCH(bool, equal);
        Map left_map;
        for (const auto &[key, value] : left)
            left_map.insert_or_assign(key, value);
        Map right_map;
        for (const auto &[key, value] : right)
            right_map.insert_or_assign(key, value);
        QCOMPARE(left_map == right_map, equal);
        QCOMPARE(right_map == left_map, equal);
    }

    // The nested form the device tables take.
    void nested_maps()
    {
        OrderedMap<QString, Map> table;
        table[QStringLiteral("2:1-2")][QStringLiteral("Boot stage")] = QStringLiteral("2");
        table[QStringLiteral("1:4")][QStringLiteral("Boot stage")] = QStringLiteral("1");
        table[QStringLiteral("2:1-2")][QStringLiteral("Secure boot")] = QStringLiteral("0");
        QCOMPARE(table.keys(), (std::vector<QString>{QStringLiteral("2:1-2"), QStringLiteral("1:4")}));
        const Map *first = table.find(QStringLiteral("2:1-2"));
        QVERIFY(first != nullptr);
        QCOMPARE(pairs_of(*first), (Pairs{{"Boot stage", "2"}, {"Secure boot", "0"}}));
    }
};

QTEST_GUILESS_MAIN(TestOrderedMap)
#include "tst_ordered_map.moc"

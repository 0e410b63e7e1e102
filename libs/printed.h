#pragma once

// How values appear in log lines. A text is quoted, in single quotes unless
// it holds a single quote and no double quote, with the backslash, the quote
// in use, tab, line feed and carriage return escaped and every other
// character that cannot be shown (control, format, private-use, unassigned
// and separator characters, the blank excepted) written as \xhh, \uhhhh or
// \Uhhhhhhhh; everything else, Chinese included, stays as it is. Lists read
// "[a, b]", maps "{k: v}" in their own order, sets "{a, b}" in theirs, with the
// empty set written "set()" so that it is not taken for an empty map "{}".

#include "libs/ordered_map.h"

#include <QList>
#include <QSet>
#include <QString>

#include <set>
#include <type_traits>
#include <vector>

QString printed(const QString &text);

template <typename Number, std::enable_if_t<std::is_integral_v<Number> && !std::is_same_v<Number, bool>, int> = 0>
QString printed(Number number)
{
    return QString::number(number);
}

template <typename T>
QString printed(const QList<T> &list);
template <typename T>
QString printed(const std::vector<T> &list);
template <typename Key, typename Value>
QString printed(const OrderedMap<Key, Value> &map);
template <typename T>
QString printed(const QSet<T> &set);
template <typename T>
QString printed(const std::set<T> &set);

namespace printed_detail {

template <typename Range>
QString elements(const Range &range, const char *open, const char *close)
{
    QString result = QLatin1String(open);
    bool first = true;
    for (const auto &element : range) {
        if (!first)
            result += QLatin1String(", ");
        first = false;
        result += printed(element);
    }
    return result + QLatin1String(close);
}

template <typename Range>
QString set_elements(const Range &range)
{
    if (range.empty())
        return QStringLiteral("set()");
    return elements(range, "{", "}");
}

} // namespace printed_detail

template <typename T>
QString printed(const QList<T> &list)
{
    return printed_detail::elements(list, "[", "]");
}

template <typename T>
QString printed(const std::vector<T> &list)
{
    return printed_detail::elements(list, "[", "]");
}

template <typename Key, typename Value>
QString printed(const OrderedMap<Key, Value> &map)
{
    QString result = QStringLiteral("{");
    bool first = true;
    for (const auto &[key, value] : map) {
        if (!first)
            result += QLatin1String(", ");
        first = false;
        result += printed(key) + QLatin1String(": ") + printed(value);
    }
    return result + QLatin1Char('}');
}

template <typename T>
QString printed(const QSet<T> &set)
{
    return printed_detail::set_elements(set);
}

template <typename T>
QString printed(const std::set<T> &set)
{
    return printed_detail::set_elements(set);
}

#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <type_traits>
#include <utility>
#include <vector>

// A map that keeps the order in which its keys were first inserted. Assigning
// to a key that is there already keeps its place and replaces the value, as
// the tool's reports need ("a later line wins" without moving the line).
// Most tables are small, but a report may hold tens of thousands of field
// lines, so a hash index beside the entries finds a key in constant time.
// The entries can only be read through the iterators: a key changed in place
// would leave the index pointing at the wrong entry.
template <typename Key, typename Value>
class OrderedMap
{
public:
    using value_type = std::pair<Key, Value>;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using iterator = const_iterator;

    Value &operator[](const Key &key)
    {
        const auto found = index.constFind(key);
        if (found != index.constEnd())
            return entries[found.value()].second;
        index.insert(key, entries.size());
        entries.emplace_back(key, Value{});
        return entries.back().second;
    }

    void insert_or_assign(const Key &key, Value value) { (*this)[key] = std::move(value); }

    // A text key read from a report is looked up in place and copied only
    // when it is new: most lines of a long report repeat a name.
    Value &operator[](QStringView key)
        requires std::is_same_v<Key, QString>
    {
        const auto found = index.constFind(QString::fromRawData(key.data(), key.size()));
        if (found != index.constEnd())
            return entries[found.value()].second;
        return (*this)[key.toString()];
    }
    void insert_or_assign(QStringView key, Value value)
        requires std::is_same_v<Key, QString>
    {
        (*this)[key] = std::move(value);
    }

    const Value *find(const Key &key) const
    {
        const auto found = index.constFind(key);
        return found == index.constEnd() ? nullptr : &entries[found.value()].second;
    }
    bool contains(const Key &key) const { return index.contains(key); }
    Value value(const Key &key, const Value &fallback = Value{}) const
    {
        const Value *found = find(key);
        return found ? *found : fallback;
    }

    std::vector<Key> keys() const
    {
        std::vector<Key> result;
        result.reserve(entries.size());
        for (const auto &entry : entries)
            result.push_back(entry.first);
        return result;
    }

    bool empty() const { return entries.empty(); }
    std::size_t size() const { return entries.size(); }
    void clear()
    {
        entries.clear();
        index.clear();
    }

    const_iterator begin() const { return entries.begin(); }
    const_iterator end() const { return entries.end(); }

    // The index follows from the entries; comparing them, in order, is enough.
    friend bool operator==(const OrderedMap &left, const OrderedMap &right) { return left.entries == right.entries; }

private:
    std::vector<value_type> entries;
    QHash<Key, std::size_t> index; // key -> its place in `entries`
};

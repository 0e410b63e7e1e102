#pragma once

#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

// A map that keeps the order in which its keys were first inserted. Assigning
// to a key that is there already keeps its place and replaces the value, as
// the tool's reports need ("a later line wins" without moving the line).
// The tables it holds are small (a few devices, a few dozen partitions), so a
// plain search is the fastest lookup.
template <typename Key, typename Value>
class OrderedMap
{
public:
    using value_type = std::pair<Key, Value>;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using iterator = typename std::vector<value_type>::iterator;

    Value &operator[](const Key &key)
    {
        const auto found = find_key(key);
        if (found != entries.end())
            return found->second;
        entries.emplace_back(key, Value{});
        return entries.back().second;
    }

    void insert_or_assign(const Key &key, Value value) { (*this)[key] = std::move(value); }

    const Value *find(const Key &key) const
    {
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&](const value_type &entry) { return entry.first == key; });
        return found == entries.end() ? nullptr : &found->second;
    }
    bool contains(const Key &key) const { return find(key) != nullptr; }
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
    void clear() { entries.clear(); }

    const_iterator begin() const { return entries.begin(); }
    const_iterator end() const { return entries.end(); }
    iterator begin() { return entries.begin(); }
    iterator end() { return entries.end(); }

    friend bool operator==(const OrderedMap &, const OrderedMap &) = default;

private:
    iterator find_key(const Key &key)
    {
        return std::find_if(entries.begin(), entries.end(),
                            [&](const value_type &entry) { return entry.first == key; });
    }

    std::vector<value_type> entries;
};

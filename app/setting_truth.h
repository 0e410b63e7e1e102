#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

// Whether a stored setting counts as switched on: every value does except
// false, null, 0, 0.0, the empty text, the empty list and the empty object.
// The program itself stores 1 or 0 (and false), but the file may have been
// edited by hand.
inline bool setting_is_true(const nlohmann::ordered_json &value)
{
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::null:
    case nlohmann::ordered_json::value_t::discarded:
        return false;
    case nlohmann::ordered_json::value_t::boolean:
        return value.get<bool>();
    case nlohmann::ordered_json::value_t::number_integer:
        return value.get<std::int64_t>() != 0;
    case nlohmann::ordered_json::value_t::number_unsigned:
        return value.get<std::uint64_t>() != 0;
    case nlohmann::ordered_json::value_t::number_float:
        return value.get<double>() != 0.0;
    case nlohmann::ordered_json::value_t::string:
        // empty() tells only containers apart; a text is looked at itself.
        return !value.get_ref<const std::string &>().empty();
    case nlohmann::ordered_json::value_t::binary:
        return !value.get_binary().empty();
    case nlohmann::ordered_json::value_t::array:
    case nlohmann::ordered_json::value_t::object:
        return !value.empty();
    }
    return true;
}

/*
 * Chooses a scripted reply for a command line from a JSON scenario. select_rule tries the rules in
 * array order, and rule_matches tests the argument pattern before the file condition, so the disk
 * is touched only for rules whose pattern fits. The caller passes the chosen rule to reply_of with
 * its own count of earlier runs, as nothing is counted here. Malformed rules throw instead of
 * counting as a mismatch.
 */
#include "scenario.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace sim {
namespace {

bool match_from(const nlohmann::json &pattern, std::size_t p, const Args &args, std::size_t a)
{
    if (p == pattern.size())
        return a == args.size();
    const std::string element = pattern[p].get<std::string>();
    if (element == "**") {
        // Tries each length for the run, from none up to all remaining arguments, hence <=. With
        // pattern ["**", "x"] and arguments x, b, x, rest = 0 fails because two arguments are left
        // over, rest = 1 fails on b, and rest = 2 matches.
        for (std::size_t rest = a; rest <= args.size(); ++rest) {
            if (match_from(pattern, p + 1, args, rest))
                return true;
        }
        return false;
    }
    if (a == args.size())
        return false;
    if (element != "*" && element != args[a])
        return false;
    return match_from(pattern, p + 1, args, a + 1);
}

} // namespace

bool args_match(const nlohmann::json &rule, const Args &args)
{
    if (!rule.contains("args"))
        return true;
    const nlohmann::json &pattern = rule.at("args");
    if (!pattern.is_array())
        throw std::runtime_error("\"args\" must be an array of texts");
    return match_from(pattern, 0, args, 0);
}

bool file_condition_holds(const nlohmann::json &rule, const Args &args)
{
    if (!rule.contains("file"))
        return true;
    const nlohmann::json &condition = rule.at("file");
    if (!condition.is_object() || !condition.contains("arg") || !condition.at("arg").is_number_unsigned())
        throw std::runtime_error("\"file\" must be an object with an argument index \"arg\"");
    const std::size_t index = condition.at("arg").get<std::size_t>();
    // Too short a command line is a plain mismatch, so later rules still get their turn.
    if (index >= args.size())
        return false;
    const std::string &arg = args[index];
    const std::string suffix = condition.value("ends_with", std::string());
    // The length test must come first: the subtraction is unsigned and would wrap for an argument
    // shorter than the suffix.
    if (arg.size() < suffix.size() || arg.compare(arg.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    // The arguments are UTF-8 on every system.
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(std::u8string(arg.begin(), arg.end())), error);
}

bool rule_matches(const nlohmann::json &rule, const Args &args)
{
    return args_match(rule, args) && file_condition_holds(rule, args);
}

int select_rule(const nlohmann::json &scenario, const Args &args)
{
    if (!scenario.contains("rules"))
        return -1;
    const nlohmann::json &rules = scenario.at("rules");
    for (std::size_t index = 0; index < rules.size(); ++index) {
        if (rule_matches(rules[index], args))
            return int(index);
    }
    return -1;
}

const nlohmann::json &reply_of(const nlohmann::json &rule, std::size_t earlier_runs)
{
    if (rule.contains("replies")) {
        const nlohmann::json &replies = rule.at("replies");
        if (!replies.is_array() || replies.empty())
            throw std::runtime_error("\"replies\" must be a non-empty array");
        // With three replies, earlier_runs 0, 1, 2 and 5 give elements 0, 1, 2 and 2.
        return replies[std::min(earlier_runs, replies.size() - 1)];
    }
    if (rule.contains("reply"))
        return rule.at("reply");
    // Static because the function returns a reference, which must outlive the call.
    static const nlohmann::json nothing = nlohmann::json::object();
    return nothing;
}

} // namespace sim

#pragma once

// The part of the board simulator that decides which reply a command line
// gets; kept apart from the process handling so that it reads on its own.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace sim {

using Args = std::vector<std::string>;

// A rule's "args" against the command line: "*" stands for any one argument,
// "**" for any run of arguments (none included); every other element must be
// equal. A rule without "args" matches every command line.
bool args_match(const nlohmann::json &rule, const Args &args);

// A rule's "file": {"arg": N, "ends_with": ".img"} asks, besides "args", that
// the N-th argument (from 0) names an existing regular file, relative to the
// current folder, whose name ends in the given text ("ends_with" may be left
// out). A rule without "file" asks nothing of the file system.
bool file_condition_holds(const nlohmann::json &rule, const Args &args);

// Both of the above.
bool rule_matches(const nlohmann::json &rule, const Args &args);

// Index of the first rule of the scenario that matches, or -1.
int select_rule(const nlohmann::json &scenario, const Args &args);

// The reply of `rule` for the run that is the `earlier_runs`-th (from 0) to
// land on it: "reply" always, or the matching element of "replies", whose
// last element repeats.
const nlohmann::json &reply_of(const nlohmann::json &rule, std::size_t earlier_runs);

} // namespace sim

#pragma once

// Rewrites a file where it lies, for when it cannot be replaced by a copy
// written aside (on Windows, another program holds it without delete
// sharing, or maps it).

#include <filesystem>
#include <string_view>

// Writes `text` over `file` (made when missing) and gives the file the
// length of `text`. Where the file will not be shortened (on Windows while
// another program maps it), what is left of the old text past the new one
// is overwritten with `filler`, so that no tail of it stays readable.
// Returns whether all of `text` was written.
bool write_in_place(const std::filesystem::path &file, std::string_view text, char filler);

#pragma once

// The handles of this process that refer to one file, found by trying every
// handle value: no handle the program opens can hide from it, whatever access
// it was opened with.

#include "platform/windows_headers.h"

#include <filesystem>
#include <vector>

std::vector<HANDLE> handles_on(const std::filesystem::path &file);

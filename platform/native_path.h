#pragma once

#include <QString>

#include <filesystem>

// The program computes its paths by the rules of the platform it runs on
// (libs/path.h), so they reach the file system and child processes as they
// are. native_path() is where a path is handed over; it changes nothing, on
// Windows or elsewhere: off Windows a backslash belongs to a name.
QString native_path(const QString &path);

// A path ready for the standard library's file calls, in the encoding that the
// file system expects.
std::filesystem::path fs_path(const QString &path);

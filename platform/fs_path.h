#pragma once

#include <QString>

#include <filesystem>

// The program computes its paths by the rules of the platform it runs on
// (libs/path.h), so a QString path reaches Qt's files and child processes as
// it is; the standard library's file calls take it through fs_path().

// A path ready for the standard library's file calls, in the encoding that the
// file system expects.
std::filesystem::path fs_path(const QString &path);

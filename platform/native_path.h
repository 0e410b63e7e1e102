#pragma once

#include <QString>

#include <filesystem>

// The program computes its paths in the Windows form ("\\" between the
// pieces). Where such a path is handed to the file system or to a child
// process, it goes through native_path() first; on Windows that changes
// nothing, elsewhere the backslashes become "/".
QString native_path(const QString &windows_form);

// A path ready for the standard library's file calls, in the encoding that the
// file system expects.
std::filesystem::path fs_path(const QString &path);

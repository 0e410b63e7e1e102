#pragma once

#include <filesystem>

// A fresh folder under the temporary folder, removed with all it holds when
// the object goes.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    const std::filesystem::path &path() const { return folder; }

private:
    std::filesystem::path folder;
};

// The bytes of a file, empty when it cannot be read.
std::string read_bytes(const std::filesystem::path &file);
void write_bytes(const std::filesystem::path &file, const std::string &bytes);

// UTF-8 of UTF-16 text, and back.
std::string utf8(const std::wstring &text);
std::wstring wide(const std::string &utf8_text);

// Whether `text` has characters that the system's 8-bit code page cannot
// write: the kind of name that a program reading its 8-bit argv loses.
bool outside_code_page(const std::wstring &text);

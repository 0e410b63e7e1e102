/*
 * Gives each test a scratch folder of its own, and carries file contents and text between raw
 * bytes, UTF-8 and UTF-16 so that tests can compare them exactly.
 */
#include "temporary_folder.h"

#include "platform/windows_headers.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <system_error>

TemporaryFolder::TemporaryFolder()
{
    static std::atomic<int> counter{0};
    // The process id keeps test programs running side by side apart, the counter the folders
    // within one: the first in process 4120 ends in "4120-1".
    folder = std::filesystem::temp_directory_path()
             / (L"tovrimex-windows-tests-" + std::to_wstring(GetCurrentProcessId()) + L"-"
                + std::to_wstring(++counter));
    // Process ids are reused, so an ended run may have left a folder of this name.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code error;
    // The overload with an error code does not throw on a file still held open; an exception
    // leaving a destructor would end the program.
    std::filesystem::remove_all(folder, error);
}

std::string read_bytes(const std::filesystem::path &file)
{
    // Binary mode keeps CRLF as two bytes.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::filesystem::path &file, const std::string &bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string utf8(const std::wstring &text)
{
    // The conversion call fails on a length of zero.
    if (text.empty())
        return {};
    // Without a buffer the call only measures. The explicit length leaves out a terminating null:
    // "é" gives 2.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring wide(const std::string &utf8_text)
{
    if (utf8_text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8_text.data(), int(utf8_text.size()), nullptr, 0);
    std::wstring out(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8_text.data(), int(utf8_text.size()), out.data(), size);
    return out;
}

bool outside_code_page(const std::wstring &text)
{
    BOOL lost = FALSE;
    // Without this flag a look-alike character could stand in, and `lost` would stay FALSE.
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), int(text.size()), nullptr, 0, nullptr, &lost);
    return lost != FALSE;
}

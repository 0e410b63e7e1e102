#include "platform/in_place_write.h"

#include <algorithm>
#include <cstdint>
#include <string>

#ifdef _WIN32
#include "platform/windows_headers.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
using Handle = HANDLE;
const Handle kNoFile = INVALID_HANDLE_VALUE;

Handle open_for_writing(const std::filesystem::path &file)
{
    // Others may go on reading and writing it, as with any program's open.
    return CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool write_at(Handle handle, std::uint64_t offset, std::string_view bytes)
{
    LARGE_INTEGER position;
    position.QuadPart = LONGLONG(offset);
    if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN))
        return false;
    while (!bytes.empty()) {
        const DWORD piece = DWORD(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), piece, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

bool set_length(Handle handle, std::uint64_t length)
{
    LARGE_INTEGER position;
    position.QuadPart = LONGLONG(length);
    return SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

bool length_of(Handle handle, std::uint64_t *length)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle, &size))
        return false;
    *length = std::uint64_t(size.QuadPart);
    return true;
}

void close_file(Handle handle)
{
    CloseHandle(handle);
}
#else
using Handle = int;
const Handle kNoFile = -1;

Handle open_for_writing(const std::filesystem::path &file)
{
    return ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
}

bool write_at(Handle handle, std::uint64_t offset, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(handle, bytes.data(), bytes.size(), off_t(offset));
        if (written <= 0)
            return false;
        bytes.remove_prefix(std::size_t(written));
        offset += std::uint64_t(written);
    }
    return true;
}

bool set_length(Handle handle, std::uint64_t length)
{
    return ::ftruncate(handle, off_t(length)) == 0;
}

bool length_of(Handle handle, std::uint64_t *length)
{
    struct stat status {};
    if (::fstat(handle, &status) != 0)
        return false;
    *length = std::uint64_t(status.st_size);
    return true;
}

void close_file(Handle handle)
{
    ::close(handle);
}
#endif

// Overwrites the bytes from `from` up to `to` with `filler`.
bool fill(Handle handle, std::uint64_t from, std::uint64_t to, char filler)
{
    if (from >= to)
        return true;
    const std::string blanks(std::size_t(std::min<std::uint64_t>(to - from, 64 * 1024)), filler);
    while (from < to) {
        const std::size_t piece = std::size_t(std::min<std::uint64_t>(to - from, blanks.size()));
        if (!write_at(handle, from, std::string_view(blanks.data(), piece)))
            return false;
        from += piece;
    }
    return true;
}

} // namespace

bool write_in_place(const std::filesystem::path &file, std::string_view text, char filler)
{
    const Handle handle = open_for_writing(file);
    if (handle == kNoFile)
        return false;
    bool written = write_at(handle, 0, text);
    if (written) {
        // Checked, not trusted: the system may refuse to shorten the file.
        set_length(handle, text.size());
        std::uint64_t length = 0;
        if (!length_of(handle, &length))
            written = false;
        else
            written = fill(handle, text.size(), length, filler);
    }
    close_file(handle);
    return written;
}

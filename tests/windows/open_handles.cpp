#include "open_handles.h"

#include <string>

namespace {

// The system's own full name of the file behind a handle; empty for a handle
// that is no file.
std::wstring final_name(HANDLE handle)
{
    std::wstring name(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(handle, name.data(), DWORD(name.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= name.size())
        return {};
    name.resize(length);
    return name;
}

bool same_name(const std::wstring &a, const std::wstring &b)
{
    return !a.empty()
           && CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

} // namespace

std::vector<HANDLE> handles_on(const std::filesystem::path &file)
{
    // The file's name as the system writes it, through a handle of our own
    // that is closed before the search.
    std::wstring wanted;
    const HANDLE probe = CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        return {};
    wanted = final_name(probe);
    CloseHandle(probe);

    std::vector<HANDLE> found;
    for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
        const HANDLE handle = reinterpret_cast<HANDLE>(value);
        if (same_name(final_name(handle), wanted))
            found.push_back(handle);
    }
    return found;
}

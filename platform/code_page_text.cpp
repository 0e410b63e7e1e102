#ifdef _WIN32

#include "platform/code_page_text.h"

#include "platform/windows_headers.h"

#include <climits>
#include <string>

std::optional<std::string> utf8_from_ansi_code_page(std::string_view bytes)
{
    if (bytes.empty())
        return std::string();
    if (bytes.size() > std::size_t(INT_MAX))
        return std::nullopt;
    const int length = int(bytes.size());
    const int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    if (units <= 0)
        return std::nullopt;
    std::wstring wide(std::size_t(units), L'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), length, wide.data(), units) != units)
        return std::nullopt;
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return std::nullopt;
    std::string utf8(std::size_t(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, utf8.data(), size, nullptr, nullptr) != size)
        return std::nullopt;
    return utf8;
}

#endif

#ifdef _WIN32

#include "platform/command_line.h"

#include "platform/windows_headers.h"
#include <shellapi.h>

std::wstring program_path_from_command_line()
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr)
        return {};
    std::wstring first = count > 0 ? std::wstring(arguments[0]) : std::wstring();
    LocalFree(arguments);
    return first;
}

#endif

#ifdef _WIN32

#include "platform/command_line.h"

#include "platform/windows_headers.h"
#include <shellapi.h>

std::vector<std::wstring> wide_command_line_arguments()
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> result;
    if (arguments == nullptr)
        return result;
    for (int i = 0; i < count; ++i)
        result.emplace_back(arguments[i]);
    LocalFree(arguments);
    return result;
}

std::wstring program_path_from_command_line()
{
    const std::vector<std::wstring> arguments = wide_command_line_arguments();
    return arguments.empty() ? std::wstring() : arguments.front();
}

#endif

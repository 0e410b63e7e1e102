#pragma once

// The few Windows calls the program makes, in one place. On Windows they are
// the real user32/kernel32 functions; elsewhere a stand-in of our own takes
// their place (platform/win32_standin.cpp), so the code that uses them is the
// same on every system.
//
// Types and functions live in namespace win32; the constants keep the
// platform's macro names, as the system headers define them, so a user writes
// `WM_DEVICECHANGE` unqualified and `win32::SetWindowLongPtrW(...)` qualified
// (or brings the namespace in with a using-directive inside a .cpp).
//
// Only the calls below are offered: the window procedure and device-interface
// notifications of a window (user32), and a named mutex with its last error
// (kernel32).

#ifdef _WIN32

#include "platform/windows_headers.h"
#include <dbt.h>

// 64-bit headers only name the pointer-sized index; both have the value -4.
#ifndef GWL_WNDPROC
#define GWL_WNDPROC GWLP_WNDPROC
#endif

#define TOVRIMEX_WNDPROC_CALL CALLBACK

namespace win32 {
using ::BOOL;
using ::DWORD;
using ::HANDLE;
using ::HDEVNOTIFY;
using ::HWND;
using ::LONG_PTR;
using ::LPARAM;
using ::LPCWSTR;
using ::LPSECURITY_ATTRIBUTES;
using ::LPVOID;
using ::LRESULT;
using ::UINT;
using ::WCHAR;
using ::WNDPROC;
using ::WPARAM;

using ::CallWindowProcW;
using ::RegisterDeviceNotificationW;
using ::SetWindowLongPtrW;

using ::CloseHandle;
using ::CreateMutexW;
using ::GetLastError;
using ::SetLastError;
} // namespace win32

#else // a stand-in of our own

#include <cstdint>

#define TOVRIMEX_WNDPROC_CALL

namespace win32 {

using BOOL = int;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using LONG_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using WCHAR = char16_t; // UTF-16 code units, as on Windows
using LPCWSTR = const WCHAR *;
using LPVOID = void *;
using HANDLE = void *;
using HDEVNOTIFY = void *;
struct HWND__;
using HWND = HWND__ *;
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES *;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// user32. A window's procedure is kept in a table per window handle: any
// handle other than null has an entry, empty until a procedure is set. No
// system message reaches a window here; win32_standin.h delivers messages
// the way the system's dispatch would.
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wparam, LPARAM lparam);
HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags);

// kernel32. A named mutex lives while any handle to it is open in any
// process of the user, and goes with its last holder however that holder
// ends; handles are not inherited by child processes.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCWSTR name);
BOOL CloseHandle(HANDLE object);
DWORD GetLastError();
void SetLastError(DWORD error);

} // namespace win32

#define WM_DESTROY 0x0002
#define WM_DEVICECHANGE 0x0219
#define GWL_WNDPROC (-4)
#define DBT_DEVICEARRIVAL 0x8000
#define DBT_DEVICEQUERYREMOVE 0x8001
#define DBT_DEVICEQUERYREMOVEFAILED 0x8002
#define DBT_DEVICEREMOVEPENDING 0x8003
#define DBT_DEVICEREMOVECOMPLETE 0x8004
#define DBT_CUSTOMEVENT 0x8006
#define DBT_DEVTYP_OEM 0x00000000
#define DBT_DEVTYP_VOLUME 0x00000002
#define DBT_DEVTYP_PORT 0x00000003
#define DBT_DEVTYP_DEVICEINTERFACE 0x00000005
#define DBT_DEVTYP_HANDLE 0x00000006
#define DEVICE_NOTIFY_WINDOW_HANDLE 0x00000000
#define DEVICE_NOTIFY_ALL_INTERFACE_CLASSES 0x00000004

#define ERROR_SUCCESS 0L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_GEN_FAILURE 31L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INVALID_NAME 123L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_INVALID_INDEX 1413L

#endif

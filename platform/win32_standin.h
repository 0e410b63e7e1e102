#pragma once

// What the system would do around the stand-in user32 calls of win32.h, for
// the tests: windows with a procedure of their own, delivery of a message to
// a window as the system's dispatch does it, and the record of the
// device-notification registrations. Off Windows only.

#ifndef _WIN32

#include "platform/win32.h"

#include <cstdint>
#include <vector>

namespace win32::standin {

// A new window handle whose procedure is `procedure`.
HWND create_window(WNDPROC procedure);

// The window's current procedure, as SetWindowLongPtrW stored it (0 when none).
LONG_PTR window_procedure(HWND window);

// Calls the window's current procedure with the message, as the system's
// dispatch would, and returns its result (0 when the window has none).
LRESULT dispatch(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

struct Registration
{
    HANDLE recipient = nullptr;
    std::vector<std::uint8_t> filter; // the filter's bytes, as long as its first field says
    DWORD flags = 0;
    HDEVNOTIFY result = nullptr;
};

// Every RegisterDeviceNotificationW call so far, oldest first.
std::vector<Registration> registrations();

// From now on RegisterDeviceNotificationW fails with `error` (0: succeeds
// again), as it does on a system that refuses the registration.
void fail_registrations(DWORD error);

} // namespace win32::standin

#endif

#pragma once

// Tells the program that a USB device was plugged in or pulled out: the main
// window's native handle is registered for device-interface broadcasts and
// its window procedure replaced by localWndProc, which turns each arrival or
// completed removal of a USB device interface into a call of the callback and
// passes every message on to the window's previous procedure. On WM_DESTROY
// the previous procedure goes back into the window.
//
// The hook holds the state of one window and is installed once per process,
// from the GUI thread; a later installation takes the place of the earlier
// one's state, and in the same window keeps the window's own procedure as
// the one that messages go on to. On systems other than Windows no
// device-change message reaches the window, so the callback never runs
// there: the engine's periodic rescan finds boards instead.

#include "platform/win32.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace usb_hot_plug {

// Class GUID of USB device interfaces, braces and hyphens included.
inline constexpr char16_t GUID_DEVINTERFACE_USB_DEVICE[] = u"{A5DCBF10-6530-11D2-901F-00C04FB951ED}";

// Size of the registration filter and of the broadcast view: the published
// device-interface structure up to its name, then a name buffer of 256
// UTF-16 units.
inline constexpr std::size_t kFilterSize = 540;
inline constexpr std::size_t kNameOffset = 28;
inline constexpr std::size_t kNameUnits = 256;

using WndProcType = win32::WNDPROC;

// Called with `attach` true when a USB device interface arrived and false when
// its removal completed, inside the window procedure, in the GUI thread.
using Callback = std::function<void(bool attach)>;

// Registers `handle` for device-interface broadcasts (of the class `guid`,
// a GUID text such as "{A5DCBF10-6530-11D2-901F-00C04FB951ED}", or of every
// class when there is none or it is empty) and installs localWndProc in the
// window, whether or not the registration succeeded. Returns the
// notification handle, null when the registration failed. A `guid` that is
// no GUID text throws std::invalid_argument before anything is registered or
// replaced.
win32::HDEVNOTIFY register_device_notification(win32::HWND handle, Callback callback,
                                               std::optional<std::string_view> guid = std::nullopt,
                                               win32::DWORD devicetype = DBT_DEVTYP_DEVICEINTERFACE);

// The replacement window procedure. Nothing escapes it: an invalid-value
// error from the callback is dropped, any other one is logged, and the
// message goes on to the previous procedure all the same.
win32::LRESULT TOVRIMEX_WNDPROC_CALL localWndProc(win32::HWND hWnd, win32::UINT msg, win32::WPARAM wParam,
                                                   win32::LPARAM lParam);

// Puts the previous procedure back into the window.
void unhookWndProc();

// The object behind `handle`'s callback is going away while the window still
// stands: from now on the window's device messages call nobody and go on to
// its previous procedure as every other message does. A handle that is not
// the hooked window changes nothing.
void release_callback(win32::HWND handle);

} // namespace usb_hot_plug

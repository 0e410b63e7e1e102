#include "libs/usb_hot_plug.h"

#include "platform/log_call.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

constexpr char kLogModule[] = "libs.usb_hot_plug";

constexpr std::size_t kHeaderTypeOffset = 4;
constexpr std::size_t kClassGuidOffset = 12;

// The hook's one state, for the one window it is installed in. Empty until
// the registration; the previous procedure is kept after the unhook, since
// the WM_DESTROY that unhooks still goes on to it.
struct HookState
{
    win32::HWND handle = nullptr;
    usb_hot_plug::Callback callback;
    usb_hot_plug::WndProcType localWndProcWrapped = nullptr;
    win32::LONG_PTR oldWndProc = 0;
};
HookState hook;

// The lower-case form of the USB device interface GUID, as it appears inside
// device interface names.
constexpr std::array<char16_t, 38> lower_usb_guid()
{
    std::array<char16_t, 38> lower{};
    for (std::size_t i = 0; i < lower.size(); ++i) {
        const char16_t c = usb_hot_plug::GUID_DEVINTERFACE_USB_DEVICE[i];
        lower[i] = (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
    }
    return lower;
}
constexpr std::array<char16_t, 38> kUsbGuidLower = lower_usb_guid();

void put_u32(std::uint8_t *at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = std::uint8_t(value >> (8 * i));
}

std::uint32_t get_u32(const std::uint8_t *at)
{
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16
           | std::uint32_t(at[3]) << 24;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in the platform's GUID layout: the
// first three groups as little-endian numbers of 4, 2 and 2 bytes, the last
// eight bytes in the order written.
std::array<std::uint8_t, 16> parse_guid(std::string_view text)
{
    static constexpr char kForm[] = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
    if (text.size() != sizeof(kForm) - 1)
        throw std::invalid_argument("not a GUID text: " + std::string(text));
    std::array<std::uint8_t, 16> written{}; // the bytes in the order of the text
    std::size_t nibble = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (kForm[i] != 'x') {
            if (text[i] != kForm[i])
                throw std::invalid_argument("not a GUID text: " + std::string(text));
            continue;
        }
        const int digit = hex_digit(text[i]);
        if (digit < 0)
            throw std::invalid_argument("not a GUID text: " + std::string(text));
        written[nibble / 2] = std::uint8_t(written[nibble / 2] << 4 | digit);
        ++nibble;
    }
    return {written[3],  written[2],  written[1],  written[0],  written[5],  written[4],
            written[7],  written[6],  written[8],  written[9],  written[10], written[11],
            written[12], written[13], written[14], written[15]};
}

// Whether the device interface name of the broadcast at `broadcast` holds the
// lower-case USB GUID text. The name is read in place, up to its first NUL and
// never past its buffer.
bool names_usb_device(const std::uint8_t *broadcast)
{
    std::array<char16_t, usb_hot_plug::kNameUnits> name;
    std::size_t length = 0;
    const std::uint8_t *unit = broadcast + usb_hot_plug::kNameOffset;
    for (; length < name.size(); ++length, unit += 2) {
        const char16_t c = char16_t(unit[0] | unit[1] << 8);
        if (c == 0)
            break;
        name[length] = c;
    }
    const std::u16string_view text(name.data(), length);
    return text.find(std::u16string_view(kUsbGuidLower.data(), kUsbGuidLower.size())) != std::u16string_view::npos;
}

// What a device-change message means for the callback: true for the arrival
// of a USB device interface, false for its completed removal, nothing for
// everything else.
std::optional<bool> usb_device_event(win32::WPARAM wParam, win32::LPARAM lParam)
{
    if (lParam == 0)
        return std::nullopt; // a notice without a broadcast
    const auto *broadcast = reinterpret_cast<const std::uint8_t *>(lParam);
    if (get_u32(broadcast + kHeaderTypeOffset) != DBT_DEVTYP_DEVICEINTERFACE)
        return std::nullopt;
    if (!names_usb_device(broadcast))
        return std::nullopt;
    if (wParam != DBT_DEVICEARRIVAL && wParam != DBT_DEVICEREMOVECOMPLETE)
        return std::nullopt;
    return wParam == DBT_DEVICEARRIVAL;
}

std::string failure_text(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace

namespace usb_hot_plug {

win32::HDEVNOTIFY register_device_notification(win32::HWND handle, Callback callback,
                                               std::optional<std::string_view> guid, win32::DWORD devicetype)
{
    alignas(8) std::array<std::uint8_t, kFilterSize> filter{};
    put_u32(filter.data(), std::uint32_t(kFilterSize));
    put_u32(filter.data() + kHeaderTypeOffset, devicetype);
    win32::DWORD flags = DEVICE_NOTIFY_WINDOW_HANDLE;
    if (guid && !guid->empty()) {
        const auto class_guid = parse_guid(*guid);
        std::copy(class_guid.begin(), class_guid.end(), filter.begin() + kClassGuidOffset);
    } else {
        flags |= DEVICE_NOTIFY_ALL_INTERFACE_CLASSES;
    }

    // The filter is needed for this call only.
    const win32::HDEVNOTIFY notification = win32::RegisterDeviceNotificationW(handle, filter.data(), flags);

    hook.handle = handle;
    hook.callback = std::move(callback);
    hook.localWndProcWrapped = &localWndProc;
    const win32::LONG_PTR previous =
        win32::SetWindowLongPtrW(handle, GWL_WNDPROC, reinterpret_cast<win32::LONG_PTR>(hook.localWndProcWrapped));
    // Installed once more in a window that has it already, the hook would
    // find itself as the previous procedure and pass every message to itself
    // until the stack ran out: the window's own procedure stays the one.
    if (previous != reinterpret_cast<win32::LONG_PTR>(&localWndProc))
        hook.oldWndProc = previous;
    return notification;
}

win32::LRESULT TOVRIMEX_WNDPROC_CALL localWndProc(win32::HWND hWnd, win32::UINT msg, win32::WPARAM wParam,
                                                   win32::LPARAM lParam)
{
    if (msg == WM_DEVICECHANGE) {
        if (const std::optional<bool> attach = usb_device_event(wParam, lParam)) {
            // Nothing may leave a window procedure into the system's dispatch.
            try {
                hook.callback(*attach);
            } catch (const std::invalid_argument &) {
                // An invalid value inside the callback is the callback's own affair.
            } catch (...) {
                try {
                    LOG_ERROR("usb hot-plug callback failed: " + failure_text(std::current_exception()));
                } catch (...) {
                    // Not even the report may escape.
                }
            }
        }
    } else if (msg == WM_DESTROY) {
        unhookWndProc();
    }
    return win32::CallWindowProcW(reinterpret_cast<win32::WNDPROC>(hook.oldWndProc), hWnd, msg, wParam, lParam);
}

void unhookWndProc()
{
    win32::SetWindowLongPtrW(hook.handle, GWL_WNDPROC, hook.oldWndProc);
    hook.localWndProcWrapped = nullptr;
}

void release_callback(win32::HWND handle)
{
    // Nothing to call rather than no callback at all: an empty callback is a
    // registration's fault and is reported as one.
    if (handle == hook.handle)
        hook.callback = [](bool) {};
}

} // namespace usb_hot_plug

#pragma once

// The cases of the hot-plug hook that both of its test programs run: the
// stand-in test (tests/tst_usb_hot_plug.cpp) hands them to a stand-in window,
// the Windows test program (tests/windows/) sends them with SendMessageW to a
// real window under Wine. One table for both, so that the two cannot drift
// apart. Without Qt, since the Windows program has none.
//
// Broadcasts are built byte by byte in the platform's little-endian layout,
// each exactly as long as the system would make it, so that a read past its
// end shows under the sanitizers.

#include "libs/usb_hot_plug.h"
#include "platform/win32.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace hot_plug_cases {

using Bytes = std::vector<std::uint8_t>;

// What the window's own procedure, the one the hook replaces, saw of each
// message it was handed; both tests' procedures record here and answer with
// previous_result, so that a result passed back unchanged can be told.
struct Message
{
    win32::HWND window;
    win32::UINT msg;
    win32::WPARAM wparam;
    win32::LPARAM lparam;
    win32::LONG_PTR procedure_in_window; // what the window held while this message ran
};

inline std::vector<Message> previous_seen;

inline win32::LRESULT previous_result(win32::UINT msg, win32::WPARAM wparam)
{
    return win32::LRESULT(0x5000 + msg) ^ win32::LRESULT(wparam);
}

inline constexpr char16_t kUsbLower[] = u"{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
inline constexpr char16_t kUsbUpper[] = u"{A5DCBF10-6530-11D2-901F-00C04FB951ED}";
inline constexpr char16_t kHidLower[] = u"{4d1e55b2-f16f-11cf-88cb-001111000030}";

inline void put_u32(Bytes &bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(std::uint8_t(value >> (8 * i)));
}

inline void put_utf16(Bytes &bytes, const std::u16string &text)
{
    for (const char16_t unit : text) {
        bytes.push_back(std::uint8_t(unit & 0xFF));
        bytes.push_back(std::uint8_t(unit >> 8));
    }
}

// A device-interface broadcast: header, class GUID, the name and its NUL.
inline Bytes interface_broadcast(const std::u16string &name, std::uint32_t type = DBT_DEVTYP_DEVICEINTERFACE)
{
    Bytes bytes;
    put_u32(bytes, std::uint32_t(28 + 2 * (name.size() + 1)));
    put_u32(bytes, type);
    put_u32(bytes, 0);
    bytes.insert(bytes.end(), 16, 0x11); // class GUID, not read by the hook
    put_utf16(bytes, name);
    put_utf16(bytes, std::u16string(1, u'\0'));
    return bytes;
}

// A volume broadcast: header, unit mask, flags (18 bytes).
inline Bytes volume_broadcast()
{
    Bytes bytes;
    put_u32(bytes, 18);
    put_u32(bytes, DBT_DEVTYP_VOLUME);
    put_u32(bytes, 0);
    put_u32(bytes, 1u << 4); // drive E:
    bytes.insert(bytes.end(), 2, 0);
    return bytes;
}

// A serial-port broadcast: header and the port name.
inline Bytes port_broadcast()
{
    const std::u16string name = u"COM3";
    Bytes bytes;
    put_u32(bytes, std::uint32_t(12 + 2 * (name.size() + 1)));
    put_u32(bytes, DBT_DEVTYP_PORT);
    put_u32(bytes, 0);
    put_utf16(bytes, name);
    put_utf16(bytes, std::u16string(1, u'\0'));
    return bytes;
}

inline std::u16string usb_name()
{
    return std::u16string(u"\\\\?\\USB#VID_1A86&PID_7523#5&2f3a1c&0&2#") + kUsbLower;
}

struct BroadcastCase
{
    std::string name;
    win32::WPARAM event;
    std::optional<Bytes> broadcast; // none: the message carries a zero lParam
    std::vector<bool> calls;        // what reaches the callback, in order
};

// Whatever a device change carries, the message goes on unchanged and its
// result comes back unchanged; only USB arrivals and completed removals
// reach the callback, once each.
inline std::vector<BroadcastCase> broadcast_cases()
{
    const Bytes usb = interface_broadcast(usb_name());
    return {
        {"arrival", DBT_DEVICEARRIVAL, usb, {true}},
        {"removal complete", DBT_DEVICEREMOVECOMPLETE, usb, {false}},
        {"query remove", DBT_DEVICEQUERYREMOVE, usb, {}},
        {"query remove failed", DBT_DEVICEQUERYREMOVEFAILED, usb, {}},
        {"remove pending", DBT_DEVICEREMOVEPENDING, usb, {}},
        {"custom event", DBT_CUSTOMEVENT, usb, {}},
        {"no broadcast", DBT_DEVICEARRIVAL, std::nullopt, {}},
        {"upper-case GUID only", DBT_DEVICEARRIVAL,
         interface_broadcast(std::u16string(u"\\\\?\\USB#VID_1A86&PID_7523#1#") + kUsbUpper), {}},
        {"other interface class", DBT_DEVICEARRIVAL,
         interface_broadcast(std::u16string(u"\\\\?\\HID#VID_046D&PID_C52B&MI_00#7&1#") + kHidLower), {}},
        {"volume", DBT_DEVICEARRIVAL, volume_broadcast(), {}},
        {"port", DBT_DEVICEARRIVAL, port_broadcast(), {}},
        {"USB GUID text under another header type", DBT_DEVICEARRIVAL,
         interface_broadcast(usb_name(), DBT_DEVTYP_HANDLE), {}},
        {"GUID alone as the name", DBT_DEVICEARRIVAL, interface_broadcast(kUsbLower), {true}},
        {"empty name", DBT_DEVICEARRIVAL, interface_broadcast(u""), {}},
        // The name's buffer holds 256 units: a name that runs on is searched
        // in those only, and a NUL ends it earlier.
        {"GUID ends at unit 256", DBT_DEVICEARRIVAL, interface_broadcast(std::u16string(256 - 38, u'x') + kUsbLower),
         {true}},
        {"GUID runs past unit 256", DBT_DEVICEARRIVAL,
         interface_broadcast(std::u16string(256 - 37, u'x') + kUsbLower), {}},
        {"GUID after the first NUL", DBT_DEVICEARRIVAL,
         interface_broadcast(std::u16string(u"\\\\?\\USB#VID_1A86") + u'\0' + kUsbLower), {}},
    };
}

enum class Failure { invalid_value, derived_invalid_value, runtime_error, not_a_standard_exception, empty_callback };

struct CallbackFailureCase
{
    std::string name;
    Failure failure;
    std::string logged; // the one ERROR message of the hook; empty: nothing logged
};

// Nothing the callback throws leaves the window procedure: an invalid value
// is dropped in silence, anything else is logged.
inline std::vector<CallbackFailureCase> callback_failure_cases()
{
    return {
        {"invalid value", Failure::invalid_value, ""},
        {"invalid value, derived", Failure::derived_invalid_value, ""},
        {"runtime error", Failure::runtime_error, "usb hot-plug callback failed: board went away"},
        {"not a standard exception", Failure::not_a_standard_exception, "usb hot-plug callback failed: unknown error"},
        {"empty callback", Failure::empty_callback, "usb hot-plug callback failed: bad_function_call"},
    };
}

inline usb_hot_plug::Callback failing_callback(Failure failure)
{
    struct OutOfRange : std::invalid_argument
    {
        using std::invalid_argument::invalid_argument;
    };
    switch (failure) {
    case Failure::invalid_value: return [](bool) { throw std::invalid_argument("bad value"); };
    case Failure::derived_invalid_value: return [](bool) { throw OutOfRange("bad value"); };
    case Failure::runtime_error: return [](bool) { throw std::runtime_error("board went away"); };
    case Failure::not_a_standard_exception: return [](bool) { throw 42; };
    case Failure::empty_callback: break;
    }
    return nullptr;
}

struct RegistrationCase
{
    std::string name;
    std::optional<std::string> guid; // none: no GUID given
    win32::DWORD devicetype;
    win32::DWORD flags;
    Bytes class_guid; // the 16 bytes of the filter's class GUID
};

inline std::vector<RegistrationCase> registration_cases()
{
    const Bytes zero(16, 0);
    // {A5DCBF10-6530-11D2-901F-00C04FB951ED}: three little-endian groups,
    // then eight bytes as written.
    const Bytes usb = {0x10, 0xbf, 0xdc, 0xa5, 0x30, 0x65, 0xd2, 0x11,
                       0x90, 0x1f, 0x00, 0xc0, 0x4f, 0xb9, 0x51, 0xed};
    return {
        {"no GUID", std::nullopt, DBT_DEVTYP_DEVICEINTERFACE, 4, zero},
        {"empty GUID", std::string(), DBT_DEVTYP_DEVICEINTERFACE, 4, zero},
        {"USB GUID", std::string("{A5DCBF10-6530-11D2-901F-00C04FB951ED}"), DBT_DEVTYP_DEVICEINTERFACE, 0, usb},
        {"lower-case GUID", std::string("{a5dcbf10-6530-11d2-901f-00c04fb951ed}"), DBT_DEVTYP_DEVICEINTERFACE, 0,
         usb},
        {"another device type", std::nullopt, DBT_DEVTYP_VOLUME, 4, zero},
    };
}

// The 540 bytes of the registration filter the case must produce.
inline Bytes expected_filter(const RegistrationCase &registration)
{
    Bytes bytes;
    put_u32(bytes, 540);
    put_u32(bytes, registration.devicetype);
    put_u32(bytes, 0);
    bytes.insert(bytes.end(), registration.class_guid.begin(), registration.class_guid.end());
    bytes.insert(bytes.end(), 512, 0);
    return bytes;
}

struct InvalidGuidCase
{
    std::string name;
    std::string guid;
};

// GUID texts that register nothing and leave the window as it was.
inline std::vector<InvalidGuidCase> invalid_guid_cases()
{
    return {
        {"words", "not a guid"},
        {"no braces", "A5DCBF10-6530-11D2-901F-00C04FB951ED"},
        {"group too short", "{A5DCBF1-6530-11D2-901F-00C04FB951ED0}"},
        {"not hexadecimal", "{A5DCBF10-6530-11D2-901F-00C04FB951EG}"},
        {"too long", "{A5DCBF10-6530-11D2-901F-00C04FB951ED}0"},
        {"blank", " "},
    };
}

} // namespace hot_plug_cases

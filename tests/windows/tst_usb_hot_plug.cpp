// The hot-plug hook in a real top-level window: the system's own
// SetWindowLongPtrW, CallWindowProcW and RegisterDeviceNotificationW, and
// messages sent with SendMessageW. The cases are those the stand-in test runs
// (tests/usb_hot_plug_cases.h).

#include "libs/usb_hot_plug.h"

#include "child_process.h"
#include "recorded_log.h"
#include "temporary_folder.h"
#include "usb_hot_plug_cases.h"

#include <doctest/doctest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using hot_plug_cases::Bytes;
using hot_plug_cases::previous_result;
using hot_plug_cases::previous_seen;

bool sent_by_the_tests(UINT msg)
{
    return msg == WM_DEVICECHANGE || msg == WM_DESTROY || (msg >= WM_APP && msg < 0xC000);
}

// The window's own procedure, the one the hook replaces. The system's own
// messages of a window's life go to the default procedure.
LRESULT CALLBACK previous_procedure(HWND window, UINT msg, WPARAM wparam, LPARAM lparam)
{
    if (!sent_by_the_tests(msg))
        return DefWindowProcW(window, msg, wparam, lparam);
    previous_seen.push_back({window, msg, wparam, lparam, GetWindowLongPtrW(window, GWLP_WNDPROC)});
    return previous_result(msg, wparam);
}

const LONG_PTR kPrevious = reinterpret_cast<LONG_PTR>(&previous_procedure);
const LONG_PTR kHook = reinterpret_cast<LONG_PTR>(&usb_hot_plug::localWndProc);

// What the hook handed to RegisterDeviceNotificationW, and what the system
// gave back: a recorder in this program's import table passes every call on
// to the system's function.
struct Registration
{
    HANDLE recipient = nullptr;
    Bytes filter;
    DWORD flags = 0;
    HDEVNOTIFY result = nullptr;
};
std::vector<Registration> registrations;
decltype(&::RegisterDeviceNotificationW) system_register = nullptr;

HDEVNOTIFY WINAPI recording_register(HANDLE recipient, LPVOID filter, DWORD flags)
{
    Registration made;
    made.recipient = recipient;
    made.flags = flags;
    if (filter != nullptr) {
        std::uint32_t size = 0; // every broadcast structure begins with its own size
        std::memcpy(&size, filter, sizeof size);
        const auto *bytes = static_cast<const std::uint8_t *>(filter);
        made.filter.assign(bytes, bytes + size);
    }
    made.result = system_register(recipient, filter, flags);
    const DWORD error = GetLastError();
    registrations.push_back(made);
    SetLastError(error);
    return made.result;
}

// The entry of this program's import table through which its code calls
// `function` of the DLL `library`; null when there is none.
void **import_slot(const char *library, const char *function)
{
    auto *const base = reinterpret_cast<std::uint8_t *>(GetModuleHandleW(nullptr));
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto *dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress); dll->Name != 0;
         ++dll) {
        if (lstrcmpiA(reinterpret_cast<const char *>(base + dll->Name), library) != 0)
            continue;
        const auto *name = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + dll->OriginalFirstThunk);
        auto *slot = reinterpret_cast<IMAGE_THUNK_DATA *>(base + dll->FirstThunk);
        for (; name->u1.AddressOfData != 0; ++name, ++slot) {
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal))
                continue;
            const auto *by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + name->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(by_name->Name), function) == 0)
                return reinterpret_cast<void **>(&slot->u1.Function);
        }
    }
    return nullptr;
}

void record_registrations()
{
    if (system_register != nullptr)
        return;
    void **slot = import_slot("user32.dll", "RegisterDeviceNotificationW");
    REQUIRE(slot != nullptr);
    system_register = reinterpret_cast<decltype(&::RegisterDeviceNotificationW)>(*slot);
    DWORD protection = 0;
    REQUIRE(VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection));
    *slot = reinterpret_cast<void *>(&recording_register);
    VirtualProtect(slot, sizeof *slot, protection, &protection);
}

const wchar_t kWindowClass[] = L"TovrimexHotPlugTest";

HWND create_window()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = &previous_procedure;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = kWindowClass;
        registered = RegisterClassW(&window_class) != 0;
    }
    return CreateWindowExW(0, kWindowClass, L"hot-plug test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

std::string hex(const Bytes &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t byte : bytes) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 0xF]);
    }
    return out;
}

// A real top-level window of its own for each test, destroyed at the end.
struct RealWindow
{
    HWND window = nullptr;
    std::vector<bool> calls;

    RealWindow()
    {
        record_registrations();
        window = create_window();
        REQUIRE(window != nullptr);
        REQUIRE(GetWindowLongPtrW(window, GWLP_WNDPROC) == kPrevious);
        logged_entries().clear();
    }
    ~RealWindow()
    {
        if (IsWindow(window))
            DestroyWindow(window);
    }

    // Hooked as the main window does it.
    void hook()
    {
        usb_hot_plug::register_device_notification(window, [this](bool attach) { calls.push_back(attach); });
    }

    LRESULT send(UINT msg, WPARAM wparam, LPARAM lparam)
    {
        previous_seen.clear();
        return SendMessageW(window, msg, wparam, lparam);
    }

    // The previous procedure saw exactly this one message, unchanged.
    void check_passed_on(UINT msg, WPARAM wparam, LPARAM lparam) const
    {
        REQUIRE(previous_seen.size() == 1);
        CHECK(previous_seen[0].window == window);
        CHECK(previous_seen[0].msg == msg);
        CHECK(previous_seen[0].wparam == wparam);
        CHECK(previous_seen[0].lparam == lparam);
    }
};

LPARAM address(const std::optional<Bytes> &broadcast)
{
    return broadcast ? reinterpret_cast<LPARAM>(broadcast->data()) : 0;
}

} // namespace

TEST_CASE("hook: registration with the 540-byte filter, its handle handed back")
{
    for (const hot_plug_cases::RegistrationCase &example : hot_plug_cases::registration_cases()) {
        INFO(example.name);
        RealWindow real;
        const std::size_t before = registrations.size();

        const HDEVNOTIFY result = usb_hot_plug::register_device_notification(
            real.window, [](bool) {},
            example.guid ? std::optional<std::string_view>(*example.guid) : std::nullopt, example.devicetype);

        REQUIRE(registrations.size() == before + 1);
        const Registration &made = registrations.back();
        CHECK(made.recipient == HANDLE(real.window));
        CHECK(made.flags == example.flags);
        CHECK(hex(made.filter) == hex(hot_plug_cases::expected_filter(example)));
        CHECK(result == made.result);
        if (example.devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
            // The system took the filter: a real notification handle.
            REQUIRE(result != nullptr);
            CHECK(UnregisterDeviceNotification(result));
        }
        CHECK(GetWindowLongPtrW(real.window, GWLP_WNDPROC) == kHook);
    }
}

TEST_CASE("hook: device changes sent to the window")
{
    for (const hot_plug_cases::BroadcastCase &example : hot_plug_cases::broadcast_cases()) {
        INFO(example.name);
        RealWindow real;
        real.hook();

        const LRESULT result = real.send(WM_DEVICECHANGE, example.event, address(example.broadcast));

        CHECK(real.calls == example.calls);
        CHECK(result == previous_result(WM_DEVICECHANGE, example.event));
        real.check_passed_on(WM_DEVICECHANGE, example.event, address(example.broadcast));
        CHECK(logged_entries().empty());
    }
}

TEST_CASE("hook: other messages reach the previous procedure unchanged")
{
    struct Sent
    {
        UINT msg;
        WPARAM wparam;
        LPARAM lparam; // no address: the hook must not look at it
    };
    const Sent messages[] = {
        {WM_APP, 0, 1},
        {WM_APP + 5, 2, 0x03000400},
        {WM_APP + 0x3FFF, ~WPARAM(0), LPARAM(-1)},
        {WM_APP + 1, DBT_DEVICEARRIVAL, 3},
    };
    RealWindow real;
    real.hook();
    for (const Sent &sent : messages) {
        INFO("message " << sent.msg);
        const LRESULT result = real.send(sent.msg, sent.wparam, sent.lparam);
        CHECK(result == previous_result(sent.msg, sent.wparam));
        real.check_passed_on(sent.msg, sent.wparam, sent.lparam);
    }
    CHECK(real.calls.empty());
    CHECK(GetWindowLongPtrW(real.window, GWLP_WNDPROC) == kHook);
}

TEST_CASE("hook: what the callback throws stays inside the window procedure")
{
    const Bytes usb = hot_plug_cases::interface_broadcast(hot_plug_cases::usb_name());
    for (const hot_plug_cases::CallbackFailureCase &example : hot_plug_cases::callback_failure_cases()) {
        INFO(example.name);
        RealWindow real;
        usb_hot_plug::register_device_notification(real.window, hot_plug_cases::failing_callback(example.failure));

        const LRESULT result = real.send(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, LPARAM(usb.data()));

        CHECK(result == previous_result(WM_DEVICECHANGE, DBT_DEVICEARRIVAL));
        real.check_passed_on(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, LPARAM(usb.data()));
        if (example.logged.empty()) {
            CHECK(logged_entries().empty());
            continue;
        }
        REQUIRE(logged_entries().size() == 1);
        CHECK(logged_entries()[0].module == "libs.usb_hot_plug");
        CHECK(logged_entries()[0].function == "localWndProc");
        CHECK(logged_entries()[0].level == spdlog::level::err);
        CHECK(logged_entries()[0].message == example.logged);
    }
}

TEST_CASE("hook: WM_DESTROY puts the previous procedure back before it sees the message")
{
    const Bytes usb = hot_plug_cases::interface_broadcast(hot_plug_cases::usb_name());
    SUBCASE("sent")
    {
        RealWindow real;
        real.hook();

        const LRESULT result = real.send(WM_DESTROY, 7, 8);

        CHECK(result == previous_result(WM_DESTROY, 7));
        real.check_passed_on(WM_DESTROY, 7, 8);
        CHECK(previous_seen[0].procedure_in_window == kPrevious);
        CHECK(GetWindowLongPtrW(real.window, GWLP_WNDPROC) == kPrevious);

        const LRESULT later = real.send(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, LPARAM(usb.data()));
        CHECK(real.calls.empty());
        CHECK(later == previous_result(WM_DEVICECHANGE, DBT_DEVICEARRIVAL));
        real.check_passed_on(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, LPARAM(usb.data()));
    }
    SUBCASE("by the window's destruction")
    {
        RealWindow real;
        real.hook();
        previous_seen.clear();

        REQUIRE(DestroyWindow(real.window));

        REQUIRE(previous_seen.size() == 1);
        CHECK(previous_seen[0].msg == UINT(WM_DESTROY));
        CHECK(previous_seen[0].procedure_in_window == kPrevious);
    }
}

// A hook that passes messages to itself overflows the stack, and under Wine
// that hangs the program rather than ending it: this case runs in a copy of
// the program of its own (the next one), with a deadline.
const char kSecondRegistration[] =
    "hook: a second registration in the same window keeps the window's own procedure";

TEST_CASE(kSecondRegistration * doctest::skip())
{
    RealWindow real;
    real.hook();
    std::vector<bool> second_calls;
    usb_hot_plug::register_device_notification(real.window, [&](bool attach) { second_calls.push_back(attach); });
    CHECK(GetWindowLongPtrW(real.window, GWLP_WNDPROC) == kHook);
    const Bytes usb = hot_plug_cases::interface_broadcast(hot_plug_cases::usb_name());

    const LRESULT result = real.send(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, LPARAM(usb.data()));

    CHECK(result == previous_result(WM_DEVICECHANGE, DBT_DEVICEARRIVAL));
    real.check_passed_on(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, LPARAM(usb.data()));
    CHECK(second_calls == std::vector<bool>{true});
    CHECK(real.calls.empty());

    const LRESULT destroyed = real.send(WM_DESTROY, 0, 0);
    CHECK(destroyed == previous_result(WM_DESTROY, 0));
    real.check_passed_on(WM_DESTROY, 0, 0);
    CHECK(GetWindowLongPtrW(real.window, GWLP_WNDPROC) == kPrevious);
}

TEST_CASE("hook: a second registration, in a process of its own")
{
    ChildProcess copy(own_program(), {L"--no-skip", L"--minimal", L"--test-case=" + wide(kSecondRegistration)});
    REQUIRE_MESSAGE(copy.started(), "CreateProcessW failed: " << copy.start_error());
    const std::optional<DWORD> status = copy.wait(60000);
    CHECK_MESSAGE(status == std::optional<DWORD>(0),
                  std::string(status ? "the copy failed" : "a message sent to the window did not come back within 60 s"));
}

TEST_CASE("hook: a GUID text that is no GUID registers nothing and leaves the window alone")
{
    for (const hot_plug_cases::InvalidGuidCase &example : hot_plug_cases::invalid_guid_cases()) {
        INFO(example.name);
        RealWindow real;
        const std::size_t before = registrations.size();

        CHECK_THROWS_AS(usb_hot_plug::register_device_notification(real.window, [](bool) {}, example.guid),
                        std::invalid_argument);

        CHECK(registrations.size() == before);
        CHECK(GetWindowLongPtrW(real.window, GWLP_WNDPROC) == kPrevious);
    }
}

TEST_CASE("hook: a registration the system refuses still installs the hook")
{
    RealWindow real;
    const std::size_t before = registrations.size();

    // The system takes device-interface and handle filters only.
    const HDEVNOTIFY result = usb_hot_plug::register_device_notification(real.window, [](bool) {}, std::nullopt,
                                                                          DBT_DEVTYP_VOLUME);

    REQUIRE(registrations.size() == before + 1);
    CHECK(registrations.back().result == nullptr);
    CHECK(result == nullptr);
    CHECK(GetWindowLongPtrW(real.window, GWLP_WNDPROC) == kHook);
    const LRESULT passed = real.send(WM_APP + 2, 1, 2);
    CHECK(passed == previous_result(WM_APP + 2, 1));
    real.check_passed_on(WM_APP + 2, 1, 2);
}

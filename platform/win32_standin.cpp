#ifndef _WIN32

#include "platform/win32.h"
#include "platform/win32_standin.h"

#include "platform/named_mutex_lock.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace win32 {
namespace {

thread_local DWORD last_error = 0;

// Every table below may be reached from any thread, as on Windows; the lock
// is never held while a window procedure runs, since a procedure may well
// call back into these functions.
struct User32
{
    std::mutex mutex;
    std::unordered_map<HWND, LONG_PTR> procedures;
    std::vector<standin::Registration> registrations;
    DWORD refuse_registrations = 0;
    std::uintptr_t next_window = 0x10000;
    std::uintptr_t next_notification = 0x20000;
};

User32 &user32()
{
    static User32 *instance = new User32; // kept to the very end of the process
    return *instance;
}

struct Kernel32
{
    std::mutex mutex;
    // Open handles and what they stand for: a share of a named mutex, or no
    // lock at all for a mutex without a name.
    std::unordered_map<HANDLE, std::unique_ptr<NamedMutexLock>> handles;
};

Kernel32 &kernel32()
{
    static Kernel32 *instance = new Kernel32;
    return *instance;
}

std::uint32_t read_u32(const void *at)
{
    const auto *bytes = static_cast<const std::uint8_t *>(at);
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16
           | std::uint32_t(bytes[3]) << 24;
}

} // namespace

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value)
{
    if (window == nullptr) {
        last_error = ERROR_INVALID_WINDOW_HANDLE;
        return 0;
    }
    if (index != GWL_WNDPROC) {
        last_error = ERROR_INVALID_INDEX;
        return 0;
    }
    User32 &u = user32();
    std::lock_guard lock(u.mutex);
    LONG_PTR &slot = u.procedures[window];
    const LONG_PTR previous = slot;
    slot = value;
    return previous;
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (procedure == nullptr)
        return 0;
    return procedure(window, message, wparam, lparam);
}

HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags)
{
    standin::Registration record;
    record.recipient = recipient;
    record.flags = flags;
    if (filter != nullptr) {
        // Every broadcast structure begins with its own size.
        const auto *bytes = static_cast<const std::uint8_t *>(filter);
        record.filter.assign(bytes, bytes + read_u32(filter));
    }
    User32 &u = user32();
    std::lock_guard lock(u.mutex);
    DWORD error = u.refuse_registrations;
    if (recipient == nullptr)
        error = ERROR_INVALID_HANDLE;
    else if (filter == nullptr || record.filter.size() < 12)
        error = ERROR_INVALID_PARAMETER;
    if (error == 0) {
        u.next_notification += 16;
        record.result = reinterpret_cast<HDEVNOTIFY>(u.next_notification);
    } else {
        last_error = error;
    }
    u.registrations.push_back(record);
    return record.result;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR name)
{
    // The program never takes the mutex, it only uses it as a marker, so the
    // initial owner is not kept.
    std::unique_ptr<NamedMutexLock> lock;
    DWORD error = ERROR_SUCCESS;
    if (name != nullptr && name[0] != 0) {
        lock = std::make_unique<NamedMutexLock>(std::u16string_view(name));
        if (!lock->held()) {
            last_error = lock->error();
            return nullptr;
        }
        if (lock->existed())
            error = ERROR_ALREADY_EXISTS;
    }
    Kernel32 &k = kernel32();
    HANDLE handle = nullptr;
    {
        std::lock_guard guard(k.mutex);
        // A handle is the address of a fresh allocation, so it is unique
        // while open.
        handle = new char;
        k.handles.emplace(handle, std::move(lock));
    }
    last_error = error;
    return handle;
}

BOOL CloseHandle(HANDLE object)
{
    Kernel32 &k = kernel32();
    std::unique_ptr<NamedMutexLock> lock;
    {
        std::lock_guard guard(k.mutex);
        auto found = k.handles.find(object);
        if (found == k.handles.end()) {
            last_error = ERROR_INVALID_HANDLE;
            return 0;
        }
        lock = std::move(found->second);
        k.handles.erase(found);
    }
    delete static_cast<char *>(object);
    return 1;
}

DWORD GetLastError()
{
    return last_error;
}

void SetLastError(DWORD error)
{
    last_error = error;
}

namespace standin {

HWND create_window(WNDPROC procedure)
{
    User32 &u = user32();
    std::lock_guard lock(u.mutex);
    u.next_window += 16;
    const auto window = reinterpret_cast<HWND>(u.next_window);
    u.procedures[window] = reinterpret_cast<LONG_PTR>(procedure);
    return window;
}

LONG_PTR window_procedure(HWND window)
{
    User32 &u = user32();
    std::lock_guard lock(u.mutex);
    const auto found = u.procedures.find(window);
    return found == u.procedures.end() ? 0 : found->second;
}

LRESULT dispatch(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return CallWindowProcW(reinterpret_cast<WNDPROC>(window_procedure(window)), window, message, wparam, lparam);
}

std::vector<Registration> registrations()
{
    User32 &u = user32();
    std::lock_guard lock(u.mutex);
    return u.registrations;
}

void fail_registrations(DWORD error)
{
    User32 &u = user32();
    std::lock_guard lock(u.mutex);
    u.refuse_registrations = error;
}

} // namespace standin
} // namespace win32

#endif

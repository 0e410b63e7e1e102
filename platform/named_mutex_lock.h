#pragma once

// The stand-in's named mutex: one holder's share of a lock that the kernel
// drops together with its holder, so that no marker outlives a process that
// crashed or was killed. Off Windows only.
//
// Every mutex is a file named after it, locked with an open-file-description
// lock (fcntl F_OFD_SETLK): every holder keeps a shared lock on its own open
// description, and a holder made the mutex when its test for an exclusive
// lock succeeded, that is when nobody else held it at that moment. Such locks
// conflict between two opens of one process too, and vanish when the last
// descriptor of the description closes, at whatever end of the process.
//
// The file lies in $XDG_RUNTIME_DIR, the user's own runtime folder. Without
// one (or with a relative value, which the folder rules treat as none), it
// lies in a folder "tovrimex-<uid>" under the temporary folder ($TMPDIR when
// absolute, else /tmp), made with mode 0700 and refused unless it is a real
// folder (no symbolic link), owned by the user and closed to everybody else:
// a predictable name in a shared folder would let another user take the lock
// first, and so refuse every start, or plant a link.

#ifndef _WIN32

#include <cstdint>
#include <string>
#include <string_view>

class NamedMutexLock
{
public:
    // Claims a share of the mutex `name` (UTF-16 units, not empty).
    explicit NamedMutexLock(std::u16string_view name);
    ~NamedMutexLock();
    NamedMutexLock(const NamedMutexLock &) = delete;
    NamedMutexLock &operator=(const NamedMutexLock &) = delete;

    bool held() const { return descriptor >= 0; }
    // Another holder had the mutex already when this one was claimed.
    bool existed() const { return was_there; }
    // The Windows error code of a failed claim (0 when held).
    std::uint32_t error() const { return failure; }

    // The file name that stands for the mutex `name`: the name's UTF-8 bytes,
    // every one but letters, digits, ".", "_" and "-" written as %XX, then
    // ".mutex". Distinct names give distinct files, and none leaves the folder.
    static std::string file_name(std::u16string_view name);

private:
    int descriptor = -1;
    bool was_there = false;
    std::uint32_t failure = 0;
};

#endif

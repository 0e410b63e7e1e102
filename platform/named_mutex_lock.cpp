#ifndef _WIN32

#include "platform/named_mutex_lock.h"

#include "platform/win32.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Longest file name that the usual file systems take.
constexpr std::size_t kMaxFileName = 255;
// Windows refuses longer object names.
constexpr std::size_t kMaxName = 260;

std::uint32_t windows_error(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case ELOOP: // the lock file is a symbolic link
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM:
    case ENOLCK:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_GEN_FAILURE;
    }
}

void append_utf8(std::string &out, char32_t code)
{
    if (code < 0x80) {
        out.push_back(char(code));
    } else if (code < 0x800) {
        out.push_back(char(0xC0 | (code >> 6)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(char(0xE0 | (code >> 12)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (code >> 18)));
        out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    }
}

// UTF-8 of the name; a lone surrogate is written as its own three-byte form,
// so that names that differ only there still give different files.
std::string utf8(std::u16string_view name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char32_t code = name[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < name.size() && name[i + 1] >= 0xDC00
            && name[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        }
        append_utf8(out, code);
    }
    return out;
}

bool absolute(const char *path)
{
    return path != nullptr && path[0] == '/';
}

// The folder that holds the lock files, opened; -1 with `error` set when there
// is none fit for it.
int open_lock_folder(std::uint32_t &error)
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (absolute(runtime)) {
        const int folder = ::open(runtime, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            error = windows_error(errno);
        return folder;
    }

    const char *temporary = std::getenv("TMPDIR");
    std::string path = absolute(temporary) ? temporary : "/tmp";
    path += "/tovrimex-" + std::to_string(::geteuid());
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = windows_error(errno);
        return -1;
    }
    // Checked on the opened folder itself, so that nothing can be swapped in
    // between the check and the use.
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        error = windows_error(errno);
        return -1;
    }
    struct stat status {};
    if (::fstat(folder, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()
        || (status.st_mode & 077) != 0) {
        ::close(folder);
        error = ERROR_ACCESS_DENIED;
        return -1;
    }
    return folder;
}

bool set_lock(int descriptor, short type, bool wait)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // the whole file
    lock.l_pid = 0; // required for open-file-description locks
    for (;;) {
        if (::fcntl(descriptor, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

} // namespace

std::string NamedMutexLock::file_name(std::u16string_view name)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char byte : utf8(name)) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
            || c == '-') {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0xF]);
        }
    }
    return out + ".mutex";
}

NamedMutexLock::NamedMutexLock(std::u16string_view name)
{
    const std::string file = file_name(name);
    if (name.size() > kMaxName || file.size() > kMaxFileName) {
        failure = ERROR_FILENAME_EXCED_RANGE;
        return;
    }
    const int folder = open_lock_folder(failure);
    if (folder < 0)
        return;
    const int opened = ::openat(folder, file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    const int open_error = errno;
    ::close(folder);
    if (opened < 0) {
        failure = windows_error(open_error);
        return;
    }
    struct stat status {};
    if (::fstat(opened, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(opened);
        failure = ERROR_ACCESS_DENIED;
        return;
    }

    if (set_lock(opened, F_WRLCK, false)) {
        // Nobody held it: this holder made the mutex. Turning the lock into a
        // shared one lets the next starts in beside it.
        if (!set_lock(opened, F_RDLCK, false)) {
            failure = windows_error(errno);
            ::close(opened);
            return;
        }
    } else if (errno == EAGAIN || errno == EACCES) {
        // Somebody holds it. An exclusive lock is only ever held for the
        // moment between a creator's test and its downgrade, so the wait for
        // a shared one is short.
        was_there = true;
        if (!set_lock(opened, F_RDLCK, true)) {
            failure = windows_error(errno);
            ::close(opened);
            return;
        }
    } else {
        failure = windows_error(errno);
        ::close(opened);
        return;
    }
    descriptor = opened;
}

NamedMutexLock::~NamedMutexLock()
{
    if (descriptor >= 0)
        ::close(descriptor);
}

#endif

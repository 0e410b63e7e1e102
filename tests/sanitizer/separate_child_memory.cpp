// Linked into the test programs of the ThreadSanitizer build only.
//
// QProcess starts its child with clone(CLONE_VM | CLONE_VFORK): until the
// child calls exec it runs in the parent's memory. The sanitizer's runtime
// treats any clone of a process as a fork and, in the child, resets its own
// state: it releases locks that the parent still holds, and marks the forking
// thread as one whose reads, writes and synchronisation are ignored from then
// on. In shared memory that happens to the parent, so the thread that started
// a tool is never checked again, and a lock released twice can trip the
// runtime's own assertions in any other thread.
//
// This definition comes before the runtime's and the C library's: it leaves
// out CLONE_VM for a new process, so the child works on a copy of the memory,
// as after fork. CLONE_VFORK stays: the parent's thread still waits until the
// child has called exec or ended. Threads (CLONE_THREAD) pass unchanged.

#include <dlfcn.h>
#include <sched.h>

#include <cstdarg>
#include <sys/types.h>

extern "C" int clone(int (*fn)(void *), void *stack, int flags, void *arg, ...) noexcept
{
    va_list rest;
    va_start(rest, arg);
    pid_t *parent_tid = va_arg(rest, pid_t *);
    void *tls = va_arg(rest, void *);
    pid_t *child_tid = va_arg(rest, pid_t *);
    va_end(rest);

    using CloneFunction = int (*)(int (*)(void *), void *, int, void *, ...);
    static const auto next_clone = reinterpret_cast<CloneFunction>(dlsym(RTLD_NEXT, "clone"));
    if (!(flags & CLONE_THREAD))
        flags &= ~CLONE_VM;
    return next_clone(fn, stack, flags, arg, parent_tid, tls, child_tid);
}

#pragma once

// The named mutex that keeps the program to one copy per session, claimed
// the way the application object claims it: made without security
// attributes and not owned, the last error read right after the call, before
// anything else can change it. The program never waits on it; it is only a
// marker that lives while any process holds a handle to it.

#include "platform/win32.h"

struct MutexClaim
{
    win32::HANDLE handle = nullptr; // null when the call failed
    win32::DWORD last_error = 0;    // ERROR_ALREADY_EXISTS when another holder had it
};

// `name`: UTF-16, ended by a NUL.
MutexClaim claim_named_mutex(const char16_t *name);

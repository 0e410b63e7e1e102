#include "platform/instance_mutex.h"

MutexClaim claim_named_mutex(const char16_t *name)
{
    MutexClaim claim;
    claim.handle = win32::CreateMutexW(nullptr, false, reinterpret_cast<win32::LPCWSTR>(name));
    claim.last_error = win32::GetLastError();
    return claim;
}

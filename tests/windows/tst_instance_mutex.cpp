// The single-instance mutex through the code the application object uses,
// on the system's own named mutex: the first claim makes it, a claim from
// another process finds it (183), and the name is free again once every
// holder closed its handle or ended.

#include "platform/instance_mutex.h"

#include "child_process.h"
#include "roles.h"

#include <doctest/doctest.h>

namespace {

const char16_t kName[] = u"TovrimebBurn";

// The last error that a claim from another process sees.
std::optional<DWORD> claim_elsewhere()
{
    return run_role({L"--role=claim-mutex"});
}

} // namespace

int role_claim_mutex()
{
    const MutexClaim claim = claim_named_mutex(kName);
    return claim.handle == nullptr ? 1000 : int(claim.last_error);
}

int role_hold_mutex(const std::vector<std::wstring> &arguments)
{
    if (arguments.size() != 1)
        return 2;
    const MutexClaim claim = claim_named_mutex(kName);
    if (claim.handle == nullptr)
        return 3;
    const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, arguments[0].c_str());
    if (ready == nullptr || !SetEvent(ready))
        return 4;
    // Held until the test ends this process; a test that never does leaves
    // no copy behind for long.
    WaitForSingleObject(GetCurrentProcess(), 120000);
    return 0;
}

TEST_CASE("instance mutex: the second claim comes from another process and sees 183")
{
    SetLastError(12345);
    const MutexClaim first = claim_named_mutex(kName);
    REQUIRE(first.handle != nullptr);
    CHECK(first.last_error == 0);

    CHECK(claim_elsewhere() == std::optional<DWORD>(ERROR_ALREADY_EXISTS));

    // The other process's handle went with it; once ours is closed too, the
    // next claim makes the mutex anew.
    CHECK(CloseHandle(first.handle));
    CHECK(claim_elsewhere() == std::optional<DWORD>(0));
}

TEST_CASE("instance mutex: a holder that is ended leaves the name free")
{
    const std::wstring ready_name = unique_object_name(L"mutex-held");
    const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str());
    REQUIRE(ready != nullptr);
    ChildProcess holder(own_program(), {L"--role=hold-mutex", ready_name});
    REQUIRE_MESSAGE(holder.started(), "CreateProcessW failed: " << holder.start_error());
    REQUIRE(WaitForSingleObject(ready, 30000) == WAIT_OBJECT_0);

    const MutexClaim second = claim_named_mutex(kName);
    REQUIRE(second.handle != nullptr);
    CHECK(second.last_error == DWORD(ERROR_ALREADY_EXISTS));
    CHECK(CloseHandle(second.handle));

    holder.terminate();
    CHECK(!holder.running());
    const MutexClaim after = claim_named_mutex(kName);
    REQUIRE(after.handle != nullptr);
    CHECK(after.last_error == 0);
    CHECK(CloseHandle(after.handle));
    CloseHandle(ready);
}

#ifdef _WIN32

#include "platform/output_pipe.h"

#include <algorithm>

namespace {

constexpr DWORD kPieceBytes = 64 * 1024;

// Room for a piece in the pipe itself: a writer that outpaces us fills it
// while we look away, and each look then takes a whole piece instead of one
// page.
constexpr DWORD kPipeBytes = kPieceBytes;

// How long to look away while the pipe is empty. The system rounds a sleep up
// to its timer tick, so this only says "the next tick".
constexpr DWORD kIdleMs = 1;

} // namespace

bool make_output_pipe(OutputPipe &pipe)
{
    // Made with neither end inheritable, so that the read end never is, not
    // even for a moment; a child holding it too would never see its writes
    // fail once we stop reading, and would stall on a full pipe instead.
    OutputPipe made;
    if (!CreatePipe(&made.read, &made.write, nullptr, kPipeBytes))
        return false;
    if (!SetHandleInformation(made.write, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        close_pipe_end(made.read);
        close_pipe_end(made.write);
        return false;
    }
    pipe = made;
    return true;
}

std::string read_output_piece(HANDLE read_end, DWORD wait_ms, bool &open)
{
    const ULONGLONG until = GetTickCount64() + wait_ms;
    for (;;) {
        DWORD available = 0;
        // Fails, with ERROR_BROKEN_PIPE, once every writer has closed the
        // pipe and nothing is left in it.
        if (!PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr)) {
            open = false;
            return {};
        }
        if (available > 0) {
            std::string piece(std::min(available, kPieceBytes), '\0');
            DWORD got = 0;
            // What the look saw is there: this read does not block.
            if (!ReadFile(read_end, piece.data(), DWORD(piece.size()), &got, nullptr)) {
                open = false;
                return {};
            }
            piece.resize(got);
            return piece;
        }
        if (GetTickCount64() >= until)
            return {};
        Sleep(kIdleMs);
    }
}

void close_pipe_end(HANDLE &end)
{
    if (end != nullptr)
        CloseHandle(end);
    end = nullptr;
}

#endif

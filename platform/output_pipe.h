#pragma once

// The pipe that a tool's output comes through on Windows: an anonymous pipe
// whose write end the tool inherits as its standard output, read by us until
// every writer has closed it. Anonymous pipes know no overlapped reads, so a
// read that must not block past a wait looks at the pipe before it reads.

#ifdef _WIN32

#include "platform/windows_headers.h"

#include <string>

struct OutputPipe
{
    HANDLE read = nullptr;  // ours alone: no child ever inherits it
    HANDLE write = nullptr; // inheritable, to be handed to the child
};

// False when the system gives no pipe; `pipe` is left empty then.
bool make_output_pipe(OutputPipe &pipe);

// Waits up to `wait_ms` for output and returns what came, empty when nothing
// did. `open` turns false once every writer has closed the pipe and all that
// they wrote has been read.
std::string read_output_piece(HANDLE read_end, DWORD wait_ms, bool &open);

// Closes `end` unless it is null, and makes it null.
void close_pipe_end(HANDLE &end);

#endif

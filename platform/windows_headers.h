#pragma once

// The system's own headers, as every Windows branch of ours takes them: without
// the min and max macros, which break std::min and std::max, and without the
// rarely used parts, which only slow the build down.

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

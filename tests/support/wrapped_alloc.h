// malloc and calloc of the code linked into a test executable, wrapped (link the executable with
// -Wl,--wrap=malloc -Wl,--wrap=calloc and compile tests/support/wrapped_alloc.cpp into it): every call is
// counted, and the next failingMallocs of them return null. Both count as one allocation, because
// clang turns a malloc followed by clearing the block into one calloc. Calls made inside the C
// library itself (realpath, strdup) are not wrapped.
#pragma once

extern int failingMallocs;
extern int mallocCalls;

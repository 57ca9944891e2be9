// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "window/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace window {

void keepFreedMemoryForTexts() noexcept
{
#if defined(__GLIBC__)
    // A text of a million characters takes 2 MiB, and a conversion makes three of them. By
    // default such blocks are mapped afresh and returned on free, or trimmed from the heap's
    // top, so that each conversion pays a page fault for every 4 KiB again: four times the
    // conversion itself. Blocks below 32 MiB (the largest threshold the allocator takes) now
    // come from the heap, which keeps up to 64 MiB free at its top.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

} // namespace window

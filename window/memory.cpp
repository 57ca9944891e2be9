// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "window/memory.h"

#include <cstdlib>

namespace window {

bool memoryAvailable(std::size_t bytes) noexcept
{
    // Smaller needs go unasked: they rarely fail, and freeing a probe below 32 MiB would raise
    // the size from which malloc maps blocks of their own.
    constexpr std::size_t smallestProbe = std::size_t { 64 } << 20;
    if (bytes < smallestProbe)
        return true;
    // The volatile pointer keeps the compiler from dropping the pair of calls.
    static void *volatile block = nullptr;
    block = std::malloc(bytes);
    const bool available = block != nullptr;
    std::free(block);
    block = nullptr;
    return available;
}

} // namespace window

// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "conversion/os/memory.h"

#include <algorithm>
#include <limits>
#include <windows.h>

namespace conversion::memory {

std::uint64_t available() noexcept
{
    // Free physical memory, and the room left in this process's address space, whichever is
    // less; a job object's limit shows in both.
    MEMORYSTATUSEX status {};
    status.dwLength = sizeof(status);
    if (!::GlobalMemoryStatusEx(&status))
        return std::numeric_limits<std::uint64_t>::max();
    return std::min<std::uint64_t>(status.ullAvailPhys, status.ullAvailVirtual);
}

} // namespace conversion::memory

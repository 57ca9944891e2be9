// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "conversion/os/file_system.h"

#include "conversion/os/file_system_shared.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <random>

// What both sides of the file layer share: the platforms' own sources are
// file_system_posix.cpp and file_system_windows.cpp.
namespace conversion::file_system {

namespace {

    constexpr std::size_t noLimit = std::numeric_limits<std::size_t>::max();
    std::atomic<std::size_t> currentWriteLimit = noLimit;

} // namespace

bool isPossiblePath(std::u16string_view path) noexcept
{
    return !path.empty() && path.find(u'\0') == std::u16string_view::npos;
}

std::size_t writeLimit() noexcept { return currentWriteLimit.load(); }

void setWriteLimit(std::optional<std::size_t> limit) noexcept
{
    currentWriteLimit = limit.value_or(noLimit);
}

std::string randomTemporaryName()
{
    static constexpr char digits[] = "0123456789abcdef";
    std::random_device random;
    std::string name = ".new-";
    for (int i = 0; i < 4; ++i) {
        std::uint32_t value = random();
        for (int digit = 0; digit < 8; ++digit, value >>= 4)
            name.push_back(digits[value & 0xF]);
    }
    return name + ".tmp";
}

} // namespace conversion::file_system

// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

// The rules that the POSIX and the Windows side of the file layer both follow, written once
// (file_system.cpp). Internal to the file layer.
namespace conversion::file_system {

// False for a path that no platform takes: the empty path, and one that holds a NUL, which
// cut short there would name another file.
[[nodiscard]] bool isPossiblePath(std::u16string_view path) noexcept;

// How many bytes a new file takes before further writes fail as on a full disk; setWriteLimit
// sets it for tests, and it is the largest size_t otherwise.
[[nodiscard]] std::size_t writeLimit() noexcept;

// Writes all of bytes, in pieces of at most mostAtOnce bytes, through writeSome(data, size),
// which returns how many bytes it wrote, a count below 1 where it failed. Stops as on a full
// disk at the write limit. True once every byte is written.
template <typename WriteSome>
[[nodiscard]] bool writeAll(std::string_view bytes, std::size_t mostAtOnce, WriteSome &&writeSome)
{
    const std::size_t limit = writeLimit();
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (done >= limit)
            return false;
        const std::size_t chunk = std::min({ bytes.size() - done, limit - done, mostAtOnce });
        const auto written = writeSome(bytes.data() + done, chunk);
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// The name of a new hidden temporary file in the directory of the file it becomes:
// ".new-" and 32 random hexadecimal digits, then ".tmp".
[[nodiscard]] std::string randomTemporaryName();

// True for a name that randomTemporaryName gives, in bytes (POSIX) or UTF-16 units (Windows).
template <typename Char>
[[nodiscard]] bool isTemporaryName(std::basic_string_view<Char> name)
{
    constexpr std::size_t start = 5;
    constexpr std::size_t digits = 32;
    const auto is = [&](std::size_t at, std::string_view text) {
        return std::equal(text.begin(), text.end(), name.begin() + static_cast<std::ptrdiff_t>(at),
            [](char expected, Char unit) { return unit == static_cast<Char>(expected); });
    };
    if (name.size() != start + digits + 4 || !is(0, ".new-") || !is(start + digits, ".tmp"))
        return false;
    return std::all_of(name.begin() + start, name.begin() + start + digits, [](Char digit) {
        return (digit >= Char('0') && digit <= Char('9'))
            || (digit >= Char('a') && digit <= Char('f'));
    });
}

} // namespace conversion::file_system

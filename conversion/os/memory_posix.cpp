// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "conversion/os/file_system_posix.h"
#include "conversion/os/memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>

namespace conversion::memory {

namespace {

    using file_system::FileDescriptor;
    using file_system::retryInterrupted;

    constexpr std::uint64_t unknown = std::numeric_limits<std::uint64_t>::max();

    // The first number in a small file of the kernel's, at the line that starts with key
    // (the first line where key is empty). Files under /proc and /sys report size 0, so the
    // file is read to its end.
    std::optional<std::uint64_t> numberIn(const char *path, std::string_view key = {})
    {
        const FileDescriptor file(::open(path, O_RDONLY | O_CLOEXEC));
        if (!file)
            return std::nullopt;
        std::string text;
        char buffer[4096];
        for (;;) {
            const ssize_t got =
                retryInterrupted([&] { return ::read(file.get(), buffer, sizeof buffer); });
            if (got < 0)
                return std::nullopt;
            if (got == 0)
                break;
            text.append(buffer, static_cast<std::size_t>(got));
            if (text.size() > (std::size_t { 1 } << 20))
                return std::nullopt;
        }
        std::size_t at = 0;
        if (!key.empty()) {
            std::string line = "\n";
            line += key;
            at = text.starts_with(key) ? 0 : text.find(line);
            if (at == std::string::npos)
                return std::nullopt;
            at += text[at] == '\n' ? key.size() + 1 : key.size();
        }
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        if (at == text.size() || text[at] < '0' || text[at] > '9')
            return std::nullopt;
        std::uint64_t value = 0;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
            const auto digit = static_cast<std::uint64_t>(text[at] - '0');
            if (value > (unknown - digit) / 10)
                return std::nullopt;
            value = value * 10 + digit;
        }
        return value;
    }

    std::uint64_t pageSize()
    {
        const long size = ::sysconf(_SC_PAGE_SIZE);
        return size > 0 ? static_cast<std::uint64_t>(size) : 4096;
    }

    std::uint64_t headroom(std::uint64_t limit, std::uint64_t used)
    {
        return limit > used ? limit - used : 0;
    }

    // The room left under a soft resource limit, given what the process uses of it.
    std::uint64_t roomUnder(int resource, std::optional<std::uint64_t> usedPages)
    {
        rlimit limit {};
        if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || !usedPages)
            return unknown;
        return headroom(static_cast<std::uint64_t>(limit.rlim_cur), *usedPages * pageSize());
    }

    // Where a version of the control groups keeps the memory controller and what it calls the
    // limit, the use and the page cache that the kernel can drop.
    struct MemoryController
    {
        std::string_view entry;
        std::string_view root;
        const char *limit;
        const char *usage;
        std::string_view cache;
    };

    constexpr MemoryController controllers[] = {
        { "0::", "/sys/fs/cgroup", "/memory.max", "/memory.current", "inactive_file" },
        { ":memory:", "/sys/fs/cgroup/memory", "/memory.limit_in_bytes", "/memory.usage_in_bytes",
            "total_inactive_file" },
    };

    // The room left in the memory controller of this process's control group and of each group
    // above it; the page cache that the kernel can drop counts as room.
    std::uint64_t roomInControlGroups()
    {
        const FileDescriptor file(::open("/proc/self/cgroup", O_RDONLY | O_CLOEXEC));
        if (!file)
            return unknown;
        char buffer[4096];
        const ssize_t got =
            retryInterrupted([&] { return ::read(file.get(), buffer, sizeof buffer - 1); });
        if (got <= 0)
            return unknown;
        const std::string_view text(buffer, static_cast<std::size_t>(got));

        std::uint64_t room = unknown;
        for (const MemoryController &controller : controllers) {
            // Lines read "0::/group" (version 2) or "4:memory:/group" (version 1).
            std::size_t line = 0;
            std::string_view group;
            while (line < text.size()) {
                const std::size_t end = std::min(text.find('\n', line), text.size());
                const std::string_view entry = text.substr(line, end - line);
                const std::size_t at = entry.find(controller.entry);
                if (at != std::string_view::npos && (controller.entry != "0::" || at == 0)) {
                    group = entry.substr(at + controller.entry.size());
                    break;
                }
                line = end + 1;
            }
            if (group.empty())
                continue;
            std::string directory = std::string(controller.root) + std::string(group);
            for (;;) {
                while (directory.size() > controller.root.size() && directory.back() == '/')
                    directory.pop_back();
                const auto most = numberIn((directory + controller.limit).c_str());
                const auto used = numberIn((directory + controller.usage).c_str());
                if (most && used) {
                    const std::uint64_t cache =
                        numberIn((directory + "/memory.stat").c_str(), controller.cache)
                            .value_or(0);
                    room = std::min(room, headroom(*most, *used > cache ? *used - cache : 0));
                }
                if (directory.size() <= controller.root.size())
                    break;
                directory.resize(directory.rfind('/'));
            }
        }
        return room;
    }

} // namespace

std::uint64_t available() noexcept
{
    try {
        std::uint64_t room = unknown;
        if (const auto kib = numberIn("/proc/meminfo", "MemAvailable:")) {
            room = *kib * 1024;
        } else {
            const long pages = ::sysconf(_SC_AVPHYS_PAGES);
            if (pages > 0)
                room = static_cast<std::uint64_t>(pages) * pageSize();
        }
        // /proc/self/statm counts pages: the whole address space first, data and stack sixth.
        std::optional<std::uint64_t> addressPages;
        std::optional<std::uint64_t> dataPages;
        if (const FileDescriptor statm(::open("/proc/self/statm", O_RDONLY | O_CLOEXEC)); statm) {
            char buffer[256] = {};
            unsigned long long fields[6] = {};
            if (retryInterrupted([&] { return ::read(statm.get(), buffer, sizeof buffer - 1); }) > 0
                && std::sscanf(buffer, "%llu %llu %llu %llu %llu %llu", &fields[0], &fields[1],
                       &fields[2], &fields[3], &fields[4], &fields[5])
                    == 6) {
                addressPages = fields[0];
                dataPages = fields[5];
            }
        }
        room = std::min(room, roomUnder(RLIMIT_AS, addressPages));
        room = std::min(room, roomUnder(RLIMIT_DATA, dataPages));
        return std::min(room, roomInControlGroups());
    } catch (...) {
        return unknown;
    }
}

} // namespace conversion::memory

// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The rules by which the Windows file layer turns a full Win32 path into the form it opens.
// Plain string work, no system call: built on every platform, so that the tests check these
// rules everywhere rather than taking an emulator's word for what Windows decides.
namespace conversion::windows_path {

// Win32 calls take a path of MAX_PATH units at most, the terminating NUL included, unless the
// path has the \\?\ form; a directory's own path stops 12 units earlier.
inline constexpr std::size_t maxPath = 260;
inline constexpr std::size_t longPathFrom = maxPath - 12;

namespace detail {

    // True where text starts with prefix, ASCII letters compared in either case.
    [[nodiscard]] inline bool startsWithFolded(std::u16string_view text, std::u16string_view prefix)
    {
        const auto folded = [](char16_t unit) {
            return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 0x20) : unit;
        };
        if (text.size() < prefix.size())
            return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            if (folded(text[i]) != folded(prefix[i]))
                return false;
        }
        return true;
    }

} // namespace detail

// True for a path that names a device rather than a file on a disk: the device namespace
// (\\.\NUL, \\.\COM1, \\.\pipe\name), what GetFullPathNameW makes of a device name and of
// //./pipe/name, and a named pipe reached any other way: \\?\pipe\name, a server's pipes
// (\\server\pipe\name, \\?\UNC\server\pipe\name) and \\?\GLOBALROOT\Device\NamedPipe\name, in
// any letter case. Opening a pipe would take an instance of it from its server, so the layer
// opens no such path; a disk file is reached by its ordinary or its \\?\ form.
[[nodiscard]] inline bool isDevicePath(std::u16string_view fullPath)
{
    if (fullPath.starts_with(u"\\\\.\\") || detail::startsWithFolded(fullPath, u"\\\\?\\pipe\\")
        || detail::startsWithFolded(fullPath, u"\\\\?\\GLOBALROOT\\Device\\NamedPipe\\"))
        return true;
    // The share after a server's name, in \\server\share\... and \\?\UNC\server\share\...
    std::u16string_view rest;
    if (detail::startsWithFolded(fullPath, u"\\\\?\\UNC\\"))
        rest = fullPath.substr(8);
    else if (fullPath.starts_with(u"\\\\") && !fullPath.starts_with(u"\\\\?\\"))
        rest = fullPath.substr(2);
    else
        return false;
    const std::size_t server = rest.find(u'\\');
    if (server == 0 || server == std::u16string_view::npos)
        return false;
    const std::u16string_view share = rest.substr(server + 1);
    return detail::startsWithFolded(share, u"pipe") && (share.size() == 4 || share[4] == u'\\');
}

// The form that a full path (as GetFullPathNameW gives it) is opened by: unchanged while it is
// short enough for every Win32 call, else its \\?\ form, which lifts the limit: C:\dir\file
// becomes \\?\C:\dir\file and \\server\share\file \\?\UNC\server\share\file. GetFullPathNameW
// has already done what the \\?\ form leaves undone (slashes, "." and "..", trailing dots
// and spaces), so both forms name the same file. Other paths (\\?\ already, the device
// namespace, or anything unexpected) stay as they are.
[[nodiscard]] inline std::u16string openableForm(std::u16string_view fullPath)
{
    const std::u16string path(fullPath);
    if (path.size() < longPathFrom)
        return path;
    const bool drive = path.size() >= 3 && path[1] == u':' && path[2] == u'\\'
        && ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
    if (drive)
        return u"\\\\?\\" + path;
    const bool unc = path.size() >= 3 && path[0] == u'\\' && path[1] == u'\\' && path[2] != u'.'
        && path[2] != u'?' && path[2] != u'\\';
    if (unc)
        return u"\\\\?\\UNC\\" + path.substr(2);
    return path;
}

// True when Windows may take a file name for a device: CON, PRN, AUX, NUL, COM0 to COM9,
// LPT0 to LPT9 (with the superscript digits 1, 2 and 3 too), CONIN$ and CONOUT$, in any
// letter case, alone or before an extension or a stream name, trailing spaces ignored.
// Windows versions differ in which of these forms still open the device; a file is never
// created under any of them, so that no save ends in a device or in a file that most programs
// cannot open.
[[nodiscard]] inline bool isReservedDeviceName(std::u16string_view name)
{
    std::u16string_view base = name.substr(0, name.find_first_of(u".:"));
    while (!base.empty() && base.back() == u' ')
        base.remove_suffix(1);
    std::u16string upper;
    for (const char16_t unit : base)
        upper.push_back(unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 0x20) : unit);
    if (upper == u"CON" || upper == u"PRN" || upper == u"AUX" || upper == u"NUL"
        || upper == u"CONIN$" || upper == u"CONOUT$")
        return true;
    if (upper.size() != 4 || !(upper.starts_with(u"COM") || upper.starts_with(u"LPT")))
        return false;
    const char16_t digit = upper[3];
    return (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2'
        || digit == u'\u00B3';
}

} // namespace conversion::windows_path

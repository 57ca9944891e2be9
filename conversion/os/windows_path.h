// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The rules by which the Windows file layer turns a full Win32 path into the form it opens.
// Plain string work, no system call: built on every platform, so that the tests check these
// rules everywhere rather than taking an emulator's word for what Windows decides.
namespace conversion::windows_path {

// Win32 calls take a path of MAX_PATH units at most, the terminating NUL included, unless the
// path has the \\?\ form; a directory's own path stops 12 units earlier.
inline constexpr std::size_t maxPath = 260;
inline constexpr std::size_t longPathFrom = maxPath - 12;

namespace detail {

    // A unit in capitals where it is an ASCII letter or one of the two letters whose capital
    // is one (dotless i, long s): Windows compares the names of objects, devices and shares by
    // their capitals, so that "p\u0131pe" may name what "PIPE" names.
    [[nodiscard]] constexpr char16_t capital(char16_t unit)
    {
        if (unit >= u'a' && unit <= u'z')
            return static_cast<char16_t>(unit - 0x20);
        if (unit == u'\u0131')
            return u'I';
        if (unit == u'\u017F')
            return u'S';
        return unit;
    }

    // True where text starts with prefix, compared by capitals.
    [[nodiscard]] inline bool startsWithFolded(std::u16string_view text, std::u16string_view prefix)
    {
        if (text.size() < prefix.size())
            return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            if (capital(text[i]) != capital(prefix[i]))
                return false;
        }
        return true;
    }

    [[nodiscard]] inline bool equalsFolded(std::u16string_view text, std::u16string_view name)
    {
        return text.size() == name.size() && startsWithFolded(text, name);
    }

    [[nodiscard]] constexpr bool isSeparator(char16_t unit)
    {
        return unit == u'\\' || unit == u'/';
    }

    [[nodiscard]] constexpr bool isAsciiLetter(char16_t unit)
    {
        return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
    }

    [[nodiscard]] inline bool isDecimal(std::u16string_view text)
    {
        return !text.empty() && text.find_first_not_of(u"0123456789") == std::u16string_view::npos;
    }

    using Components = std::vector<std::u16string_view>;

    // The components between backslashes, empty ones included: what the system itself makes
    // of the part of a path after \\?\.
    [[nodiscard]] inline Components verbatimComponents(std::u16string_view text)
    {
        Components components;
        for (std::size_t from = 0;;) {
            const std::size_t to = text.find(u'\\', from);
            components.push_back(text.substr(from, to - from));
            if (to == std::u16string_view::npos)
                return components;
            from = to + 1;
        }
    }

    // What Win32 makes of the components of a path in any other form: either slash separates,
    // a run of separators counts as one, "." goes, ".." takes the component before it away
    // unless that is one of the first root ones, a component ending in one period loses it,
    // and the last one loses all its trailing periods and spaces unless a separator ends the
    // path. Nothing where "." or ".." stands within the root, or the root is incomplete.
    [[nodiscard]] inline std::optional<Components> normalizedComponents(
        std::u16string_view text, std::size_t root)
    {
        Components components;
        for (std::size_t from = 0; from < text.size();) {
            std::size_t to = from;
            while (to < text.size() && !isSeparator(text[to]))
                ++to;
            std::u16string_view component = text.substr(from, to - from);
            from = to + 1;
            if (component.empty())
                continue;
            if (component == u"." || component == u"..") {
                if (components.size() < root)
                    return std::nullopt;
                if (component == u".." && components.size() > root)
                    components.pop_back();
                continue;
            }
            if (component.ends_with(u'.') && !component.ends_with(u".."))
                component.remove_suffix(1);
            components.push_back(component);
        }
        if (!text.empty() && !isSeparator(text.back()) && components.size() > root) {
            std::u16string_view &last = components.back();
            while (!last.empty() && (last.back() == u'.' || last.back() == u' '))
                last.remove_suffix(1);
            if (last.empty())
                components.pop_back();
        }
        if (components.size() < root)
            return std::nullopt;
        return components;
    }

    [[nodiscard]] inline std::u16string joined(
        std::u16string_view head, const Components &components, std::size_t from)
    {
        std::u16string path(head);
        for (std::size_t i = from; i < components.size(); ++i) {
            path += u'\\';
            path += components[i];
        }
        return path;
    }

    // Volume{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}, in any letter case.
    [[nodiscard]] inline bool isVolumeGuid(std::u16string_view name)
    {
        constexpr std::u16string_view pattern = u"VOLUME{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
        if (name.size() != pattern.size())
            return false;
        for (std::size_t i = 0; i < name.size(); ++i) {
            const char16_t unit = name[i];
            const bool hex = (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f')
                || (unit >= u'A' && unit <= u'F');
            if (pattern[i] == u'X' ? !hex : capital(unit) != pattern[i])
                return false;
        }
        return true;
    }

} // namespace detail

// The object that a full Win32 path names, as the system's own path, with the object manager's
// other names for the same place taken away: \\?\Global\pipe\name, \\?\GLOBALROOT\??\pipe\name,
// \\?\GLOBALROOT\DosDevices\pipe\name, \\?\GLOBALROOT\GLOBAL??\pipe\name and
// \\?\GLOBALROOT\Device\NamedPipe\name all become \??\PIPE\name, repeated and mixed too, in
// any letter case; \Device\Mup becomes \??\UNC and \Device\Mailslot \??\MAILSLOT. The device's
// name is given in capitals, the rest as it stands. After \\?\ (and \??\) the system takes a
// path as it is: backslashes alone separate, and "." and ".." are names like any other.
// Every other form is first normalised as Win32 does it (slashes, "." and "..", trailing
// periods and spaces): C:\dir\file becomes \??\C:\dir\file, \\server\share\file
// \??\UNC\server\share\file, and \\.\C:\..\pipe\name \??\PIPE\name, since ".." may take
// away any component after \\.\ but none of a share's root. Nothing for a path that names no
// object this way: a relative one, one with an empty component before the device, one with
// "." or ".." in a share's root.
[[nodiscard]] inline std::optional<std::u16string> objectPath(std::u16string_view fullPath)
{
    using namespace detail;
    std::optional<Components> found;
    if (fullPath.starts_with(u"\\\\?\\") || fullPath.starts_with(u"\\??\\")) {
        found = verbatimComponents(fullPath.substr(4));
    } else if (fullPath.size() >= 4 && isSeparator(fullPath[0]) && isSeparator(fullPath[1])
        && (fullPath[2] == u'.' || fullPath[2] == u'?') && isSeparator(fullPath[3])) {
        found = normalizedComponents(fullPath.substr(4), 0);
    } else if (fullPath.size() >= 2 && isSeparator(fullPath[0]) && isSeparator(fullPath[1])) {
        if (const std::optional<Components> share = normalizedComponents(fullPath.substr(2), 2)) {
            found = Components { u"UNC" };
            found->insert(found->end(), share->begin(), share->end());
        }
    } else if (fullPath.size() >= 3 && isAsciiLetter(fullPath[0]) && fullPath[1] == u':'
        && isSeparator(fullPath[2])) {
        if (const std::optional<Components> rest = normalizedComponents(fullPath.substr(3), 0)) {
            found = Components { fullPath.substr(0, 2) };
            found->insert(found->end(), rest->begin(), rest->end());
            if (rest->empty())
                found->push_back(u"");
        }
    }
    if (!found)
        return std::nullopt;
    const Components &components = *found;

    // \??\Global (and \GLOBAL??\Global) is the global devices' directory, \??\GLOBALROOT the
    // object manager's root, and there \??, \DosDevices and \GLOBAL?? lead to the devices.
    bool inDevices = true;
    std::size_t at = 0;
    for (;; ++at) {
        if (at == components.size() || components[at].empty())
            return std::nullopt;
        const std::u16string_view name = components[at];
        if (inDevices && equalsFolded(name, u"GLOBALROOT"))
            inDevices = false;
        else if (!inDevices
            && (name == u"??" || equalsFolded(name, u"DosDevices")
                || equalsFolded(name, u"GLOBAL??")))
            inDevices = true;
        else if (!inDevices || !equalsFolded(name, u"Global"))
            break;
    }
    if (inDevices) {
        std::u16string device(u"\\??\\");
        for (const char16_t unit : components[at])
            device.push_back(capital(unit));
        return joined(device, components, at + 1);
    }
    if (!equalsFolded(components[at], u"Device") || at + 1 == components.size())
        return joined(u"", components, at);
    const std::u16string_view device = components[at + 1];
    if (equalsFolded(device, u"NamedPipe"))
        return joined(u"\\??\\PIPE", components, at + 2);
    if (equalsFolded(device, u"Mailslot"))
        return joined(u"\\??\\MAILSLOT", components, at + 2);
    if (equalsFolded(device, u"Mup"))
        return joined(u"\\??\\UNC", components, at + 2);
    return joined(u"\\Device", components, at + 1);
}

// True for a path that names anything but a file or directory on a volume, by the object
// that objectPath finds: a device (NUL, COM1, CONIN$, a volume or disk itself), a named pipe
// or mailslot however it is spelt, a server's pipe, mailslot or IPC$ share, any other
// object, and a path that names none. A file stands on a drive (C:\dir\file), on a volume
// named by its GUID (\\?\Volume{...}\file), on a server's share (\\server\share\file), or on
// a volume or shadow copy of the device tree
// (\\?\GLOBALROOT\Device\HarddiskVolumeShadowCopy1\file), in any spelling of these. Opening a
// pipe takes an instance of it from its server, and a device may act on being opened at
// all, so the layer opens no such path.
[[nodiscard]] inline bool isDevicePath(std::u16string_view fullPath)
{
    using namespace detail;
    const std::optional<std::u16string> object = objectPath(fullPath);
    if (!object)
        return true;
    const Components components = verbatimComponents(std::u16string_view(*object).substr(1));
    // A volume's own name (\??\C:) opens the volume; a file on it has a name after it.
    if (components.size() < 3)
        return true;
    const std::u16string_view device = components[1];
    if (components[0] == u"??") {
        if ((device.size() == 2 && isAsciiLetter(device[0]) && device[1] == u':')
            || isVolumeGuid(device))
            return false;
        if (device != u"UNC" || components.size() < 4)
            return true;
        // A semicolon starts the name of a redirector, not of a server.
        const std::u16string_view server = components[2];
        std::u16string_view share = components[3];
        while (!share.empty() && (share.back() == u'.' || share.back() == u' '))
            share.remove_suffix(1);
        return server.empty() || server.front() == u';' || server == u"." || server == u".."
            || share.empty() || equalsFolded(share, u"pipe") || equalsFolded(share, u"mailslot")
            || equalsFolded(share, u"IPC$");
    }
    if (components[0] != u"Device" || !startsWithFolded(device, u"HarddiskVolume"))
        return true;
    std::u16string_view number = device.substr(14);
    if (startsWithFolded(number, u"ShadowCopy"))
        number.remove_prefix(10);
    return !isDecimal(number);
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

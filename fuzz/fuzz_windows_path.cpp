// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// Any path gets a verdict of the Windows path rules without a crash, and the verdict holds for
// every spelling of the same place: behind the object manager's other names for the devices,
// and for the path of the object that the rules found. The bytes choose pieces of paths, so
// that the aliases, separators and dots meet in every order.
#include "conversion/os/windows_path.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

namespace windows_path = conversion::windows_path;

constexpr std::array<std::u16string_view, 36> pieces = { u"\\", u"/", u".", u"..", u"?", u":", u" ",
    u"\\\\?\\", u"\\\\.\\", u"\\??\\", u"//?/", u"Global", u"GLOBALROOT", u"??", u"DosDevices",
    u"GLOBAL??", u"Device", u"NamedPipe", u"pipe", u"PIPE", u"p\u0131pe", u"UNC", u"Mup",
    u"Mailslot", u"IPC$", u"C:", u"C:\\", u"Volume{0123abcd-0000-1111-2222-333344445555}",
    u"HarddiskVolume", u"ShadowCopy", u"1", u";", u"server", u"share", u"name", u"NUL" };

std::u16string pathOf(const std::uint8_t *data, std::size_t size)
{
    std::u16string path;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] < 0xC0)
            path += pieces[data[i] % pieces.size()];
        else
            path += static_cast<char16_t>(data[i]);
    }
    return path;
}

// The object's own path in the \\?\ form.
std::u16string extendedFormOf(const std::u16string &object)
{
    if (object.starts_with(u"\\??\\"))
        return u"\\\\?\\" + object.substr(4);
    return u"\\\\?\\GLOBALROOT" + object;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::u16string path = pathOf(data, size);
    const bool device = windows_path::isDevicePath(path);
    const std::optional<std::u16string> object = windows_path::objectPath(path);
    if (object && windows_path::objectPath(extendedFormOf(*object)) != object)
        std::abort();
    if (path.starts_with(u"\\\\?\\")) {
        const std::u16string rest = path.substr(4);
        for (const std::u16string_view alias : { u"Global\\", u"GLOBALROOT\\??\\",
                 u"GLOBALROOT\\DosDevices\\", u"globalroot\\GLOBAL??\\Global\\" }) {
            if (windows_path::isDevicePath(u"\\\\?\\" + std::u16string(alias) + rest) != device)
                std::abort();
        }
    }
    return 0;
}

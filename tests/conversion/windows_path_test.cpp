// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The rules of the Windows file layer that are plain string work, checked on every platform:
// Wine neither enforces Windows' path limit nor treats every device name as Windows does.
#include "conversion/os/windows_path.h"
#include "test_texts.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using testing_texts::PrintTo;

namespace windows_path = conversion::windows_path;

// A row whose path must stay as it is repeats the same text in fullPath and openable, so an
// unwanted prefix fails just as a missing one does.
struct OpenableCase
{
    const char *name;
    std::u16string fullPath;
    std::u16string openable;
};

// Each table has a fixture class of its own, because the fixture fixes the parameter type and
// carries the suite's instantiation.
class WindowsPathOpenableForm : public testing::TestWithParam<OpenableCase>
{
};

TEST_P(WindowsPathOpenableForm, LiftsTheLimitWhereThePathAllowsIt)
{
    EXPECT_EQ(windows_path::openableForm(GetParam().fullPath), GetParam().openable);
}

// At 300 units the name is past the limit by itself, so the long rows left unchanged are decided
// by the path's form and not by its length. It must stay above openableCases: both are built at
// start-up in the order they stand here.
const std::u16string longName(300, u'\u00E4');

// A drive path of length units.
std::u16string drivePath(std::size_t length) { return u"C:\\" + std::u16string(length - 3, u'a'); }

// Every Win32 call takes a path of up to 247 units; from 248 on, a directory's path no longer
// fits with a file name of 8.3 units and the path needs the \\?\ form.
const OpenableCase openableCases[] = {
    { "short-path-unchanged", u"C:\\dir\\file.txt", u"C:\\dir\\file.txt" },
    { "247-units-unchanged", drivePath(247), drivePath(247) },
    { "248-units-extended", drivePath(248), u"\\\\?\\" + drivePath(248) },
    { "259-units-extended", drivePath(259), u"\\\\?\\" + drivePath(259) },
    { "260-units-extended", drivePath(260), u"\\\\?\\" + drivePath(260) },
    { "261-units-extended", drivePath(261), u"\\\\?\\" + drivePath(261) },
    { "long-drive-path", u"C:\\" + longName, u"\\\\?\\C:\\" + longName },
    { "long-drive-path-lower-case", u"d:\\" + longName, u"\\\\?\\d:\\" + longName },
    { "long-unc-path", u"\\\\server\\share\\" + longName,
        u"\\\\?\\UNC\\server\\share\\" + longName },
    { "long-path-already-extended", u"\\\\?\\C:\\" + longName, u"\\\\?\\C:\\" + longName },
    { "long-device-path-unchanged", u"\\\\.\\pipe\\" + longName, u"\\\\.\\pipe\\" + longName },
    { "long-relative-path-unchanged", longName, longName },
};

// The last argument names each test after its row, so a failure shows the row and not an index.
// GoogleTest needs these names to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Cases, WindowsPathOpenableForm, testing::ValuesIn(openableCases),
    [](const auto &row) { return testing_texts::rowName(row.param.name); });

// The rows give a bare file name, without drive or folder.
struct DeviceNameCase
{
    const char *name;
    std::u16string fileName;
    bool reserved;
};

class WindowsPathDeviceName : public testing::TestWithParam<DeviceNameCase>
{
};

TEST_P(WindowsPathDeviceName, IsRecognised)
{
    // By the rows, the part before the first dot or colon decides, without regard to case or to
    // spaces at its end: "AUX .log" is cut to "AUX " and then "AUX". A space in front still
    // counts, so " NUL" is an ordinary file.
    EXPECT_EQ(windows_path::isReservedDeviceName(GetParam().fileName), GetParam().reserved);
}

// Several false rows lie one step from a reserved name: COM needs exactly one digit after it, so
// COM and COM10 are files, and superscript one counts as a digit where superscript four does not.
const DeviceNameCase deviceNameCases[] = {
    { "nul", u"NUL", true },
    { "nul-lower-case", u"nul", true },
    { "nul-with-extension", u"nul.txt", true },
    { "nul-with-two-extensions", u"NUL.tar.gz", true },
    { "nul-with-stream", u"NUL:stream", true },
    { "con", u"CON", true },
    { "prn", u"Prn", true },
    { "aux-space-before-extension", u"AUX .log", true },
    { "com0", u"COM0", true },
    { "com9", u"com9.dat", true },
    { "com-superscript-one", u"COM\u00B9", true },
    { "lpt-superscript-three", u"lpt\u00B3.txt", true },
    { "lpt1", u"LPT1", true },
    { "conin", u"CONIN$", true },
    { "conout", u"conout$.txt", true },
    { "nul-prefix-is-a-file", u"NULL", false },
    { "com-without-digit", u"COM", false },
    { "com10", u"COM10", false },
    { "com-superscript-four", u"COM\u2074", false },
    { "device-name-later", u"file.nul", false },
    { "leading-space", u" NUL", false },
    { "ordinary", u"new.txt", false },
    { "empty", u"", false },
};

INSTANTIATE_TEST_SUITE_P(Cases, WindowsPathDeviceName, testing::ValuesIn(deviceNameCases),
    [](const auto &row) { return testing_texts::rowName(row.param.name); });

struct ObjectPathCase
{
    const char *name;
    std::u16string fullPath;
    std::optional<std::u16string> object;
};

class WindowsPathObjectPath : public testing::TestWithParam<ObjectPathCase>
{
};

TEST_P(WindowsPathObjectPath, NamesTheObjectByItsOwnPath)
{
    EXPECT_EQ(windows_path::objectPath(GetParam().fullPath), GetParam().object);
}

// Every spelling of a place reduces to one path of the object it names: the object manager's
// aliases go, and "." and ".." count as Win32 counts them in each form.
const ObjectPathCase objectPathCases[] = {
    { "drive-path", u"C:\\dir\\file", u"\\??\\C:\\dir\\file" },
    { "drive-root", u"C:\\", u"\\??\\C:\\" },
    { "drive-letter-in-capitals", u"d:\\dir", u"\\??\\D:\\dir" },
    { "drive-path-normalised", u"C:/dir/./sub/../file", u"\\??\\C:\\dir\\file" },
    { "drive-root-stays", u"C:\\..\\..\\file", u"\\??\\C:\\file" },
    { "trailing-periods-and-spaces", u"C:\\dir.\\file. . ", u"\\??\\C:\\dir\\file" },
    { "three-periods-are-a-name", u"C:\\...\\file", u"\\??\\C:\\...\\file" },
    { "share", u"\\\\server\\share\\file", u"\\??\\UNC\\server\\share\\file" },
    { "share-root-stays", u"\\\\server\\share\\..\\..\\file", u"\\??\\UNC\\server\\share\\file" },
    { "share-root-with-parent", u"\\\\server\\..\\pipe\\name", std::nullopt },
    { "server-alone", u"\\\\server", std::nullopt },
    { "extended-drive-path", u"\\\\?\\C:\\dir\\file", u"\\??\\C:\\dir\\file" },
    { "extended-keeps-dots", u"\\\\?\\C:\\dir\\..\\file", u"\\??\\C:\\dir\\..\\file" },
    { "extended-slash-is-no-separator", u"\\\\?\\C:/dir", u"\\??\\C:/DIR" },
    { "extended-share", u"\\\\?\\UNC\\server\\share\\file", u"\\??\\UNC\\server\\share\\file" },
    { "extended-volume-guid", u"\\\\?\\Volume{0123abcd-0000-1111-2222-333344445555}\\file",
        u"\\??\\VOLUME{0123ABCD-0000-1111-2222-333344445555}\\file" },
    { "system-form", u"\\??\\C:\\file", u"\\??\\C:\\file" },
    { "device-namespace-drive", u"\\\\.\\C:\\dir\\..\\file", u"\\??\\C:\\file" },
    { "device-namespace-parent-of-a-drive", u"\\\\.\\C:\\..\\pipe\\name", u"\\??\\PIPE\\name" },
    { "device-namespace-forward-slashes", u"//./pipe/name", u"\\??\\PIPE\\name" },
    { "extended-forward-slashes-normalised", u"//?/Global/pipe/name", u"\\??\\PIPE\\name" },
    { "pipe", u"\\\\?\\pipe\\name", u"\\??\\PIPE\\name" },
    { "pipe-name-as-it-stands", u"\\\\?\\pipe\\a\\..\\B", u"\\??\\PIPE\\a\\..\\B" },
    { "global-alias", u"\\\\?\\Global\\pipe\\name", u"\\??\\PIPE\\name" },
    { "global-alias-upper-case", u"\\\\?\\GLOBAL\\PIPE\\name", u"\\??\\PIPE\\name" },
    { "global-root-session-devices", u"\\\\?\\GLOBALROOT\\??\\pipe\\name", u"\\??\\PIPE\\name" },
    { "global-root-dos-devices", u"\\\\?\\GLOBALROOT\\DosDevices\\pipe\\name",
        u"\\??\\PIPE\\name" },
    { "global-root-global-devices", u"\\\\?\\GLOBALROOT\\GLOBAL??\\pipe\\name",
        u"\\??\\PIPE\\name" },
    { "global-root-device-tree", u"\\\\?\\GLOBALROOT\\Device\\NamedPipe\\name",
        u"\\??\\PIPE\\name" },
    { "aliases-repeated-and-mixed",
        u"\\\\?\\global\\GlobalRoot\\DosDevices\\Global\\GLOBALROOT\\??\\Pipe\\name",
        u"\\??\\PIPE\\name" },
    { "device-namespace-global-alias", u"\\\\.\\Global\\pipe\\name", u"\\??\\PIPE\\name" },
    { "dotless-i", u"\\\\?\\p\u0131pe\\name", u"\\??\\PIPE\\name" },
    { "global-alias-com-port", u"\\\\?\\Global\\COM1", u"\\??\\COM1" },
    { "redirector-of-the-device-tree", u"\\\\?\\GLOBALROOT\\Device\\Mup\\server\\share\\file",
        u"\\??\\UNC\\server\\share\\file" },
    { "mailslots-of-the-device-tree", u"\\\\?\\GLOBALROOT\\Device\\Mailslot\\name",
        u"\\??\\MAILSLOT\\name" },
    { "device-of-the-device-tree", u"\\\\?\\GLOBALROOT\\Device\\Serial0", u"\\Device\\Serial0" },
    { "shadow-copy", u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy1\\file",
        u"\\Device\\HarddiskVolumeShadowCopy1\\file" },
    { "other-object", u"\\\\?\\GLOBALROOT\\BaseNamedObjects\\name", u"\\BaseNamedObjects\\name" },
    { "global-root-alone", u"\\\\?\\GLOBALROOT", std::nullopt },
    { "empty-component-before-device", u"\\\\?\\GLOBALROOT\\\\Device\\NamedPipe\\name",
        std::nullopt },
    { "extended-prefix-alone", u"\\\\?\\", std::nullopt },
    { "relative", u"dir\\file", std::nullopt },
    { "rooted", u"\\dir\\file", std::nullopt },
    { "drive-relative", u"C:file", std::nullopt },
    { "empty", u"", std::nullopt },
};

INSTANTIATE_TEST_SUITE_P(Cases, WindowsPathObjectPath, testing::ValuesIn(objectPathCases),
    [](const auto &row) { return testing_texts::rowName(row.param.name); });

struct DevicePathCase
{
    const char *name;
    std::u16string fullPath;
    // Also true for named pipes, whether reached on this machine or through a server.
    bool device;
};

class WindowsPathDevicePath : public testing::TestWithParam<DevicePathCase>
{
};

TEST_P(WindowsPathDevicePath, IsRecognised)
{
    // In a share path the component right after the server decides: \\server\pipe\name is a pipe,
    // \\server\share\pipe\file a file.
    EXPECT_EQ(windows_path::isDevicePath(GetParam().fullPath), GetParam().device);
}

const DevicePathCase devicePathCases[] = {
    { "nul-device", u"\\\\.\\NUL", true },
    { "pipe-in-device-namespace", u"\\\\.\\pipe\\name", true },
    { "pipe-in-extended-form", u"\\\\?\\pipe\\name", true },
    { "pipe-in-extended-form-upper-case", u"\\\\?\\PIPE\\name", true },
    { "pipe-through-global-root", u"\\\\?\\GLOBALROOT\\Device\\NamedPipe\\name", true },
    { "pipe-of-a-server", u"\\\\server\\pipe\\name", true },
    { "pipe-of-this-machine", u"\\\\localhost\\Pipe\\name", true },
    { "pipe-of-a-server-extended", u"\\\\?\\UNC\\server\\pipe\\name", true },
    { "pipe-share-itself", u"\\\\server\\pipe", true },
    { "extended-drive-path", u"\\\\?\\C:\\file", false },
    { "extended-drive-path-in-pipe-folder", u"\\\\?\\C:\\pipe\\file", false },
    { "share-path", u"\\\\server\\share\\file", false },
    { "share-named-like-pipe", u"\\\\server\\pipes\\file", false },
    { "pipe-folder-in-share", u"\\\\server\\share\\pipe\\file", false },
    { "extended-share-path", u"\\\\?\\UNC\\server\\share\\file", false },
    { "drive-path", u"C:\\file", false },
    { "drive-path-in-pipe-folder", u"C:\\pipe\\file", false },
    { "pipe-global-alias", u"\\\\?\\Global\\pipe\\name", true },
    { "pipe-global-alias-upper-case", u"\\\\?\\GLOBAL\\PIPE\\name", true },
    { "pipe-global-root-session-devices", u"\\\\?\\GLOBALROOT\\??\\pipe\\name", true },
    { "pipe-global-root-dos-devices", u"\\\\?\\GLOBALROOT\\DosDevices\\pipe\\name", true },
    { "pipe-global-root-global-devices", u"\\\\?\\GLOBALROOT\\GLOBAL??\\pipe\\name", true },
    { "pipe-aliases-repeated-and-mixed",
        u"\\\\?\\Global\\GLOBALROOT\\GLOBAL??\\global\\GlobalRoot\\DosDevices\\PIPE\\name", true },
    { "pipe-device-namespace-global-alias", u"\\\\.\\Global\\pipe\\name", true },
    { "pipe-device-namespace-parent-of-a-drive", u"\\\\.\\C:\\..\\pipe\\name", true },
    { "pipe-extended-forward-slashes", u"//?/Global/pipe/name", true },
    { "pipe-dotless-i", u"\\\\?\\Global\\p\u0131pe\\name", true },
    { "pipe-of-the-device-tree-redirector", u"\\\\?\\GLOBALROOT\\Device\\Mup\\server\\pipe\\name",
        true },
    { "pipe-of-a-named-redirector", u"\\\\?\\UNC\\;LanmanRedirector\\server\\pipe\\name", true },
    { "pipe-share-with-trailing-period", u"\\\\server\\pipe.\\name", true },
    { "pipe-share-extended-with-trailing-space", u"\\\\?\\UNC\\server\\PIPE \\name", true },
    { "pipe-system-form", u"\\??\\pipe\\name", true },
    { "pipe-system-form-aliases", u"\\??\\Global\\GLOBALROOT\\Device\\NamedPipe\\name", true },
    { "pipe-of-a-server-extended-global-alias", u"\\\\?\\Global\\UNC\\server\\pipe\\name", true },
    { "pipe-of-a-server-device-namespace", u"\\\\.\\UNC\\server\\pipe\\name", true },
    { "pipe-device-namespace-trailing-period", u"\\\\.\\pipe.\\name", true },
    { "pipe-device-namespace-dot", u"\\\\.\\.\\pipe\\name", true },
    { "extended-form-slashes-are-names", u"\\\\?\\GLOBALROOT/Device/NamedPipe/name", true },
    { "mailslot", u"\\\\.\\mailslot\\name", true },
    { "mailslot-of-a-server", u"\\\\server\\MailSlot\\name", true },
    { "mailslot-of-the-device-tree", u"\\\\?\\GLOBALROOT\\Device\\Mailslot\\name", true },
    { "ipc-share", u"\\\\server\\IPC$\\name", true },
    { "com-port-global-alias", u"\\\\?\\Global\\COM1", true },
    { "com-port-global-root", u"\\\\?\\GLOBALROOT\\??\\COM1", true },
    { "com-port-extended", u"\\\\?\\COM1", true },
    { "nul-global-root-dos-devices", u"\\\\?\\GLOBALROOT\\DosDevices\\NUL", true },
    { "console-global-alias", u"\\\\?\\Global\\CONIN$", true },
    { "null-of-the-device-tree", u"\\\\?\\GLOBALROOT\\Device\\Null", true },
    { "serial-of-the-device-tree", u"\\\\?\\GLOBALROOT\\Device\\Serial0", true },
    { "volume-itself", u"\\\\?\\C:", true },
    { "volume-itself-global-alias", u"\\\\?\\Global\\C:", true },
    { "volume-itself-device-namespace", u"\\\\.\\C:", true },
    { "volume-guid-itself", u"\\\\?\\Volume{0123abcd-0000-1111-2222-333344445555}", true },
    { "volume-of-the-device-tree-itself", u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1", true },
    { "physical-drive", u"\\\\?\\PhysicalDrive0", true },
    { "disk-of-the-device-tree", u"\\\\?\\GLOBALROOT\\Device\\Harddisk0\\DR0", true },
    { "other-object", u"\\\\?\\GLOBALROOT\\BaseNamedObjects\\name", true },
    { "global-root-alone", u"\\\\?\\GLOBALROOT", true },
    { "extended-prefix-alone", u"\\\\?\\", true },
    { "relative", u"file.txt", true },
    { "extended-drive-path-global-alias", u"\\\\?\\Global\\C:\\file", false },
    { "extended-drive-path-global-root", u"\\\\?\\GLOBALROOT\\??\\C:\\file", false },
    { "extended-drive-path-global-devices", u"\\\\?\\GLOBALROOT\\GLOBAL??\\c:\\file", false },
    { "extended-drive-path-parent-in-name", u"\\\\?\\C:\\dir\\..\\pipe\\file", false },
    { "drive-root", u"C:\\", false },
    { "volume-guid-path", u"\\\\?\\Volume{0123abcd-0000-1111-2222-333344445555}\\file", false },
    { "volume-of-the-device-tree", u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume3\\file", false },
    { "shadow-copy", u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy12\\file", false },
    { "share-of-the-device-tree-redirector", u"\\\\?\\GLOBALROOT\\Device\\Mup\\server\\share\\file",
        false },
    { "device-namespace-drive-path", u"\\\\.\\C:\\file", false },
    { "device-namespace-share-path", u"\\\\.\\UNC\\server\\share\\file", false },
    { "share-named-like-ipc", u"\\\\server\\IPC\\file", false },
};

INSTANTIATE_TEST_SUITE_P(Cases, WindowsPathDevicePath, testing::ValuesIn(devicePathCases),
    [](const auto &row) { return testing_texts::rowName(row.param.name); });

} // namespace

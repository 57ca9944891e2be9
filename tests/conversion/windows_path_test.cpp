// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The rules of the Windows file layer that are plain string work, checked on every platform:
// Wine neither enforces Windows' path limit nor treats every device name as Windows does.
#include "conversion/os/windows_path.h"
#include "test_texts.h"

#include <gtest/gtest.h>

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
};

INSTANTIATE_TEST_SUITE_P(Cases, WindowsPathDevicePath, testing::ValuesIn(devicePathCases),
    [](const auto &row) { return testing_texts::rowName(row.param.name); });

} // namespace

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

struct OpenableCase
{
    const char *name;
    std::u16string fullPath;
    std::u16string openable;
};

class WindowsPathOpenableForm : public testing::TestWithParam<OpenableCase>
{
};

TEST_P(WindowsPathOpenableForm, LiftsTheLimitWhereThePathAllowsIt)
{
    EXPECT_EQ(windows_path::openableForm(GetParam().fullPath), GetParam().openable);
}

const std::u16string longName(300, u'\u00E4');
// The longest path that every Win32 call takes as it is, and one unit more.
const std::u16string shortEnough = u"C:\\" + std::u16string(windows_path::longPathFrom - 4, u'a');
const std::u16string justTooLong = shortEnough + u"b";

const OpenableCase openableCases[] = {
    { "short-path-unchanged", u"C:\\dir\\file.txt", u"C:\\dir\\file.txt" },
    { "just-short-enough", shortEnough, shortEnough },
    { "just-too-long", justTooLong, u"\\\\?\\" + justTooLong },
    { "long-drive-path", u"C:\\" + longName, u"\\\\?\\C:\\" + longName },
    { "long-drive-path-lower-case", u"d:\\" + longName, u"\\\\?\\d:\\" + longName },
    { "long-unc-path", u"\\\\server\\share\\" + longName,
        u"\\\\?\\UNC\\server\\share\\" + longName },
    { "long-path-already-extended", u"\\\\?\\C:\\" + longName, u"\\\\?\\C:\\" + longName },
    { "long-device-path-unchanged", u"\\\\.\\pipe\\" + longName, u"\\\\.\\pipe\\" + longName },
    { "long-relative-path-unchanged", longName, longName },
};

INSTANTIATE_TEST_SUITE_P(Cases, WindowsPathOpenableForm, testing::ValuesIn(openableCases),
    [](const auto &row) { return testing_texts::rowName(row.param.name); });

TEST(WindowsPath, ShortEnoughIsTheLimitOfADirectory)
{
    EXPECT_EQ(shortEnough.size() + 1, windows_path::maxPath - 12);
}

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
    EXPECT_EQ(windows_path::isReservedDeviceName(GetParam().fileName), GetParam().reserved);
}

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

TEST(WindowsPath, DeviceNamespaceIsRecognised)
{
    EXPECT_TRUE(windows_path::isDevicePath(u"\\\\.\\NUL"));
    EXPECT_TRUE(windows_path::isDevicePath(u"\\\\.\\pipe\\name"));
    EXPECT_FALSE(windows_path::isDevicePath(u"\\\\?\\C:\\file"));
    EXPECT_FALSE(windows_path::isDevicePath(u"\\\\server\\share\\file"));
    EXPECT_FALSE(windows_path::isDevicePath(u"C:\\file"));
}

} // namespace

// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "conversion/ansi_code_page.h"
#include "window/shell_system.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <string_view>

namespace window::shell {

namespace {

    constexpr std::intptr_t started = 42;
    constexpr std::intptr_t fileNotFound = 2;
    constexpr std::intptr_t noAssociation = 31;
    constexpr std::intptr_t invalidData = 13;

    QString fromAnsi(const char *text)
    {
        const std::u16string unicode = conversion::fromAnsi(text ? std::string_view(text) : "");
        return QString::fromStdU16String(unicode);
    }

    bool isOpen(const char *operation)
    {
        return !operation
            || fromAnsi(operation).compare(QStringLiteral("open"), Qt::CaseInsensitive) == 0;
    }

    std::intptr_t openWithDesktop(
        const char *lpOperation, const char *lpFile, const char *lpDirectory)
    {
        if (!isOpen(lpOperation))
            return noAssociation;
        if (!lpFile)
            return fileNotFound;
        // xdg-open would take such an address for one of its options.
        if (lpFile[0] == '-')
            return invalidData;
        // QProcess runs the program itself, with no shell between, and detaches through a
        // second fork that it reaps at once.
        try {
            const bool ok = QProcess::startDetached(
                QStringLiteral("xdg-open"), { fromAnsi(lpFile) }, fromAnsi(lpDirectory));
            return ok ? started : fileNotFound;
        } catch (...) {
            return fileNotFound;
        }
    }

} // namespace

std::intptr_t system::open(std::int32_t, const char *lpOperation, const char *lpFile, const char *,
    const char *lpDirectory, int) noexcept
{
    return openWithDesktop(lpOperation, lpFile, lpDirectory);
}

} // namespace window::shell

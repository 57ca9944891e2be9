// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

// A recording stand-in behind the shell layer, for the web link's tests.
#include "conversion/ansi_code_page.h"
#include "window/shell.h"

#include <QCursor>
#include <QGuiApplication>
#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace window::testing {

struct ShellCall
{
    std::int32_t hwnd;
    std::optional<QString> operation;
    std::optional<QString> file;
    std::optional<QString> parameters;
    std::optional<QString> directory;
    int showCommand;
    std::optional<Qt::CursorShape> cursor;
};

// An ANSI text read through Windows-1252, as the shell reads it; null stays null.
inline std::optional<QString> textOf(const char *text)
{
    if (!text)
        return std::nullopt;
    return QString::fromStdU16String(conversion::fromAnsi(std::string_view(text)));
}

// Puts a recording function behind the shell for the lifetime of the object; it returns
// result, or throws when result is negative.
class ScopedShellRecorder
{
public:
    explicit ScopedShellRecorder(std::intptr_t result)
        : m_previous(shell::setShellExecute(
            [this, result](std::int32_t hwnd, const char *operation, const char *file,
                const char *parameters, const char *directory, int showCommand) {
                const QCursor *cursor = QGuiApplication::overrideCursor();
                calls.push_back(
                    { hwnd, textOf(operation), textOf(file), textOf(parameters), textOf(directory),
                        showCommand, cursor ? std::optional(cursor->shape()) : std::nullopt });
                if (result < 0)
                    throw std::runtime_error("shell failed");
                return result;
            }))
    {
    }
    ~ScopedShellRecorder() { shell::setShellExecute(std::move(m_previous)); }
    ScopedShellRecorder(const ScopedShellRecorder &) = delete;
    ScopedShellRecorder &operator=(const ScopedShellRecorder &) = delete;

    std::vector<ShellCall> calls;

private:
    shell::ShellExecuteFunction m_previous;
};

} // namespace window::testing

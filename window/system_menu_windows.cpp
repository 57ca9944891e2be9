// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "window/system_menu.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>

namespace window::system_menu {

namespace {

    struct Entry
    {
        HWND window;
        UINT command;
        std::function<void()> action;
    };

    // Sees the WM_SYSCOMMAND messages of the windows with entries of ours, before Qt does.
    class CommandFilter : public QAbstractNativeEventFilter
    {
    public:
        UINT add(HWND window, std::function<void()> action)
        {
            // The system keeps the low four bits of a command for itself, and its own commands
            // start at 0xF000.
            const UINT command = 0x0010 * static_cast<UINT>(m_entries.size() + 1);
            m_entries.push_back({ window, command, std::move(action) });
            return command;
        }

        bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override
        {
            if (eventType != "windows_generic_MSG")
                return false;
            const MSG *msg = static_cast<const MSG *>(message);
            if (msg->message != WM_SYSCOMMAND)
                return false;
            for (const Entry &entry : m_entries) {
                if (entry.window == msg->hwnd && (msg->wParam & 0xFFF0) == entry.command) {
                    entry.action();
                    *result = 0;
                    return true;
                }
            }
            return false;
        }

    private:
        std::vector<Entry> m_entries;
    };

    CommandFilter *commandFilter()
    {
        static CommandFilter *filter = [] {
            auto *result = new CommandFilter;
            QCoreApplication::instance()->installNativeEventFilter(result);
            return result;
        }();
        return filter;
    }

} // namespace

bool addEntry(QWidget *window, const QString &text, std::function<void()> action)
{
    if (!window || QGuiApplication::platformName() != QStringLiteral("windows"))
        return false;
    HWND handle = reinterpret_cast<HWND>(window->window()->winId());
    HMENU menu = ::GetSystemMenu(handle, FALSE);
    if (!menu)
        return false;
    const UINT command = commandFilter()->add(handle, std::move(action));
    const std::wstring caption = text.toStdWString();
    return ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr)
        && ::AppendMenuW(menu, MF_STRING, command, caption.c_str());
}

} // namespace window::system_menu

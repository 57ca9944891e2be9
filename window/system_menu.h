// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <functional>

class QString;
class QWidget;

// Entries of our own in a window's system menu (the menu of the window's icon and of
// Alt+Space). One source file per platform: system_menu_posix.cpp and system_menu_windows.cpp.
namespace window::system_menu {

// Appends an entry with caption text to the system menu of the top-level window, below a
// separator, that runs action when chosen. Returns false, and adds nothing, where the platform
// offers no such menu to programs: on Windows under another Qt platform than "windows" (the
// offscreen one of the tests), and on the Linux desktops, whose window managers draw the menu
// themselves. Call it once the window is built, before it is shown.
bool addEntry(QWidget *window, const QString &text, std::function<void()> action);

} // namespace window::system_menu

// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "window/system_menu.h"

namespace window::system_menu {

bool addEntry(QWidget *, const QString &, std::function<void()>) { return false; }

} // namespace window::system_menu

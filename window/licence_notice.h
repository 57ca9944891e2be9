// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

class QString;
class QWidget;

namespace window {

// The way from the window to the licences of the program and of the Qt it ships, without a
// control of its own, so that the window keeps its layout: the entry "Lizenzen…" (shortcut F1)
// of the context menu that a right click on the window outside the text boxes opens, and on
// Windows the same entry in the window's system menu. Choosing it opens licenceNotice() in a
// message over the window, with a button for Qt's own notice.
void addLicenceNotice(QWidget *window);

// The notice: the program's copyright and licence, the Qt version in use and its licence, and
// the file where the licence texts and the source of Qt are named, where that file lies on
// this system.
QString licenceNotice();

} // namespace window

// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

class QString;

namespace window {

// Runs the program: announces it as running, creates the application, shows the converter
// window with the way to the licence notice and returns the exit code once the window is
// closed. argc and argv are ignored, Qt's own options (-platform,
// -style, -qwindowtitle, ...) included: the program takes no arguments. Qt's environment
// variables, QT_QPA_PLATFORM among them, still apply.
int run(int argc, char *argv[]);

// Gives the running application its name, version, publisher and desktop id, the same fields
// that the Windows version record carries. Call once the QApplication exists.
void describeApplication();

// Installs Qt's German translation of the texts that Qt's own widgets show (the text boxes'
// context menu: undo, cut, copy, paste, ...), read from Qt's translations folder, or from
// `directory` when given. Returns false, and Qt keeps its English texts, when the translation
// is not there. Call once the QApplication exists.
bool installQtTranslation();
bool installQtTranslation(const QString &directory);

} // namespace window

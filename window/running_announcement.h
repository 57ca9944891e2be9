// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <array>

// Tells the system, for as long as an object of RunningAnnouncement lives, that the program
// runs. One source file per platform: running_announcement_posix.cpp and
// running_announcement_windows.cpp.
namespace window {

// On Windows: holds the mutexes "Local\<application id>" (seen within the user's session) and
// "Global\<application id>" (seen from every session, where the account may create it), which
// the installer and the uninstaller look for before they replace or remove a file. Where the
// system refuses a mutex, the program runs all the same.
//
// Elsewhere: announces nothing; the package manager there replaces the files of a running
// program without harm to it.
class RunningAnnouncement
{
public:
    RunningAnnouncement() noexcept;
    ~RunningAnnouncement();
    RunningAnnouncement(const RunningAnnouncement &) = delete;
    RunningAnnouncement &operator=(const RunningAnnouncement &) = delete;

private:
    std::array<void *, 2> m_handles {};
};

} // namespace window

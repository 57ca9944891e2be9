// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "window/publisher.h"
#include "window/running_announcement.h"

#include <string>
#include <windows.h>

namespace window {

RunningAnnouncement::RunningAnnouncement() noexcept
{
    const wchar_t *namespaces[] = { L"Local\\", L"Global\\" };
    for (std::size_t i = 0; i < m_handles.size(); ++i) {
        try {
            std::wstring name(namespaces[i]);
            for (const char16_t *c = publisher::applicationId; *c; ++c)
                name.push_back(static_cast<wchar_t>(*c));
            // Another copy holds the mutex already: this handle keeps it alive as well, so
            // that it stays announced after the first copy ends.
            m_handles[i] = ::CreateMutexW(nullptr, FALSE, name.c_str());
        } catch (...) {
            m_handles[i] = nullptr;
        }
    }
}

RunningAnnouncement::~RunningAnnouncement()
{
    for (void *handle : m_handles) {
        if (handle)
            ::CloseHandle(handle);
    }
}

} // namespace window

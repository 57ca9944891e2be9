// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <utility>

namespace conversion {

// Ignore-and-continue: a step that fails leaves a pending failure instead of raising it, and
// the next step runs. The routine looks at pending() where it decides to skip work.
class PendingFailure
{
public:
    template <typename Step>
    void run(Step &&step) noexcept
    {
        try {
            std::forward<Step>(step)();
        } catch (...) {
            m_pending = true;
        }
    }

    [[nodiscard]] bool pending() const noexcept { return m_pending; }

private:
    bool m_pending = false;
};

} // namespace conversion

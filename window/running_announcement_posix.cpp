// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "window/running_announcement.h"

namespace window {

RunningAnnouncement::RunningAnnouncement() noexcept = default;

RunningAnnouncement::~RunningAnnouncement() = default;

} // namespace window

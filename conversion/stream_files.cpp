// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "conversion/os/file_system.h"
#include "conversion/stream.h"

#include <optional>
#include <utility>

namespace conversion {

namespace {

    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

} // namespace

void Stream::LoadFromFile(std::u16string_view file)
{
    requireOpen();
    std::optional<std::string> bytes = file_system::readRegularFile(file);
    if (!bytes)
        throw StreamError("the file cannot be read");
    m_bytes = std::move(*bytes);
    m_position = 0;
    m_leadingBom = m_bytes.starts_with(byteOrderMark);
}

void Stream::SaveToFile(std::u16string_view file)
{
    requireOpen();
    if (!file_system::createNewFile(file, m_bytes))
        throw StreamError("the file cannot be created");
}

} // namespace conversion

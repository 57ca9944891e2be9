// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include "conversion/stream.h"

#include <set>
#include <string>
#include <vector>

namespace testing_streams {

// A stream whose named members fail before they do anything, and that logs every call.
class FaultyStream : public conversion::Stream
{
public:
    explicit FaultyStream(std::set<std::string> failing, std::vector<std::string> *log)
        : m_failing(std::move(failing))
        , m_log(log)
    {
    }

    void Charset(std::u16string_view name) override;
    void Mode(int mode) override;
    void Type(int type) override;
    void Open() override;
    void WriteText(std::u16string_view text) override;
    void Write(Bytes bytes) override;
    void Flush() override;
    void Position(std::size_t position) override;
    using conversion::Stream::Position;
    std::u16string ReadText() override;
    void LoadFromFile(std::u16string_view file) override;
    void SaveToFile(std::u16string_view file) override;
    void Close() override;

private:
    void enter(std::string call, const std::string &member);

    std::set<std::string> m_failing;
    std::vector<std::string> *m_log;
};

// For the lifetime of the object, createObject hands out FaultyStreams with the given failing
// members, or fails like a missing component when componentMissing is set. Counts the
// creations and logs the calls of all streams made.
class ScopedFaultyStreams
{
public:
    explicit ScopedFaultyStreams(std::set<std::string> failing = {}, bool componentMissing = false);
    ~ScopedFaultyStreams();
    ScopedFaultyStreams(const ScopedFaultyStreams &) = delete;
    ScopedFaultyStreams &operator=(const ScopedFaultyStreams &) = delete;

    [[nodiscard]] int creations() const { return m_creations; }
    [[nodiscard]] const std::vector<std::string> &log() const { return m_log; }

private:
    conversion::StreamFactory m_previous;
    int m_creations = 0;
    std::vector<std::string> m_log;
};

} // namespace testing_streams

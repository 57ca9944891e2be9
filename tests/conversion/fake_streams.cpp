// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "fake_streams.h"

#include <utility>

namespace testing_streams {

namespace {

    std::string ascii(std::u16string_view text) { return { text.begin(), text.end() }; }

} // namespace

void FaultyStream::enter(std::string call, const std::string &member)
{
    if (m_log)
        m_log->push_back(std::move(call));
    if (m_failing.contains(member))
        throw conversion::StreamError("injected failure of " + member);
}

void FaultyStream::Charset(std::u16string_view name)
{
    enter("Charset " + ascii(name), "Charset");
    Stream::Charset(name);
}

void FaultyStream::Mode(int mode)
{
    enter("Mode " + std::to_string(mode), "Mode");
    Stream::Mode(mode);
}

void FaultyStream::Type(int type)
{
    enter("Type " + std::to_string(type), "Type");
    Stream::Type(type);
}

void FaultyStream::Open()
{
    enter("Open", "Open");
    Stream::Open();
}

void FaultyStream::WriteText(std::u16string_view text)
{
    enter("WriteText", "WriteText");
    Stream::WriteText(text);
}

void FaultyStream::Write(Bytes bytes)
{
    enter("Write", "Write");
    Stream::Write(std::move(bytes));
}

void FaultyStream::Flush()
{
    enter("Flush", "Flush");
    Stream::Flush();
}

void FaultyStream::Position(std::size_t position)
{
    enter("Position " + std::to_string(position), "Position");
    Stream::Position(position);
}

std::u16string FaultyStream::ReadText()
{
    enter("ReadText", "ReadText");
    return Stream::ReadText();
}

void FaultyStream::LoadFromFile(std::u16string_view file)
{
    enter("LoadFromFile", "LoadFromFile");
    Stream::LoadFromFile(file);
}

void FaultyStream::SaveToFile(std::u16string_view file)
{
    enter("SaveToFile", "SaveToFile");
    Stream::SaveToFile(file);
}

void FaultyStream::Close()
{
    enter("Close", "Close");
    Stream::Close();
}

ScopedFaultyStreams::ScopedFaultyStreams(std::set<std::string> failing, bool componentMissing)
{
    m_previous = conversion::setStreamFactory(
        [this, failing = std::move(failing), componentMissing](
            std::u16string_view progId) -> std::unique_ptr<conversion::Stream> {
            ++m_creations;
            if (componentMissing || progId != u"ADODB.Stream")
                return nullptr;
            return std::make_unique<FaultyStream>(failing, &m_log);
        });
}

ScopedFaultyStreams::~ScopedFaultyStreams() { conversion::setStreamFactory(std::move(m_previous)); }

} // namespace testing_streams

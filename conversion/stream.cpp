// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "conversion/stream.h"

#include "conversion/ansi_code_page.h"
#include "conversion/transcode/transcode.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace conversion {

using namespace std::string_view_literals;

namespace {

    // ReadText strips exactly this many bytes, so the mark that WriteText prepends and the one
    // skipped on reading stay the same length.
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

    // Folds only A to Z: 'U' becomes 'u', while every unit outside that range passes through
    // unchanged.
    constexpr char16_t lower(char16_t unit)
    {
        return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
    }

    // Whether text spells the name, which is given in lower case, in any letter case.
    bool equalsIgnoringCase(std::u16string_view text, std::u16string_view name)
    {
        // A plain loop: std::ranges::equal measured slower here.
        if (text.size() != name.size())
            return false;
        for (std::size_t index = 0; index < text.size(); ++index) {
            if (lower(text[index]) != name[index])
                return false;
        }
        return true;
    }

    std::unique_ptr<Stream> createBuiltIn(std::u16string_view progId)
    {
        // Null stands for an unknown name here; createObject turns it into a StreamError.
        if (!equalsIgnoringCase(progId, u"adodb.stream"sv))
            return nullptr;
        return std::make_unique<Stream>();
    }

    std::mutex factoryMutex;
    // Never destroyed, like the rest of what a conversion reaches: a stream created while the
    // program ends still finds the factory.
    StreamFactory &installedFactory()
    {
        // The function-local static is initialised once even under concurrent first calls. The
        // std::function it points to has no lock of its own, so callers hold factoryMutex while
        // they use the reference.
        static StreamFactory *const factory = new StreamFactory;
        return *factory;
    }
    // Whether installedFactory holds a factory: while none is installed, creating a stream
    // takes no lock and copies no factory.
    std::atomic<bool> factoryInstalled = false;

} // namespace

void Stream::Charset(std::u16string_view name)
{
    // Content may already exist at position 0, so text written under one charset can be reread
    // under another after Position(0).
    requireStart();
    if (equalsIgnoringCase(name, u"utf-8"sv))
        m_charset = Encoding::Utf8;
    else if (equalsIgnoringCase(name, u"x-ansi"sv))
        m_charset = Encoding::Ansi;
    else
        throw StreamError("unknown charset");
}

void Stream::Mode(int mode)
{
    if (m_open)
        throw StreamError("the mode of an open stream cannot change");
    if (mode != ModeReadWrite)
        throw StreamError("unsupported mode");
}

void Stream::Type(int type)
{
    requireStart();
    if (type != TypeBinary && type != TypeText)
        throw StreamError("unknown type");
    m_type = type;
}

void Stream::Open()
{
    if (m_open)
        throw StreamError("the stream is already open");
    m_open = true;
    m_bytes.clear();
    m_position = 0;
    m_leadingBom = false;
    m_lent = Lent::None;
}

void Stream::WriteText(std::u16string_view text)
{
    requireType(TypeText);
    const bool lent =
        !text.empty() && text.data() == m_lentText.data() && text.size() == m_lentText.size();
    if (lent && m_charset == Encoding::Utf8 && !m_file && m_lent == Lent::None && m_bytes.empty()) {
        m_lent = Lent::Utf8;
        m_lentContent = text;
        m_leadingBom = true;
        m_position = endPosition;
        return;
    }
    takeInContent();
    const bool atStart = m_bytes.empty();
    if (m_charset == Encoding::Utf8) {
        if (atStart) {
            m_bytes.append(byteOrderMark);
            m_leadingBom = true;
        }
        transcode::appendUtf8(text, m_bytes);
    } else {
        appendAnsi(text, m_bytes);
    }
    m_position = m_bytes.size();
}

void Stream::Write(Bytes bytes)
{
    requireType(TypeBinary);
    if (bytes.m_lent && !bytes.m_codePageOf.empty() && !m_file && m_lent == Lent::None
        && m_bytes.empty()) {
        m_lent = Lent::CodePage;
        m_lentContent = bytes.m_codePageOf;
        m_position = endPosition;
        return;
    }
    takeInContent();
    if (bytes.m_lent)
        appendAnsi(bytes.m_codePageOf, m_bytes);
    else if (m_bytes.empty())
        m_bytes = std::move(bytes.m_bytes);
    else
        m_bytes.append(bytes.m_bytes);
    m_position = m_bytes.size();
}

void Stream::Flush() { requireOpen(); }

void Stream::Position(std::size_t position)
{
    requireOpen();
    // Every unit of a lent Text gives at least one byte: a position up to that needs no count.
    const bool surelyWithin =
        m_lent == Lent::Utf8 && position <= byteOrderMark.size() + m_lentContent.size();
    if (!surelyWithin && position > contentSize())
        throw StreamError("position past the end of the stream");
    m_position = position;
}

std::size_t Stream::Position() const
{
    requireOpen();
    return position();
}

std::u16string Stream::ReadText()
{
    requireType(TypeText);
    if (m_file)
        return readLoadedText();
    if (m_lent != Lent::None) {
        if (m_position == endPosition)
            return {};
        // The two reads that the conversions make go from the Text to the result a piece at
        // a time; any other one takes the bytes in first.
        if (m_lent == Lent::Utf8 && m_charset == Encoding::Ansi
            && m_position == byteOrderMark.size()) {
            std::u16string text = transcode::utf8Form(m_lentContent);
            m_position = byteOrderMark.size() + text.size();
            return text;
        }
        if (m_lent == Lent::CodePage && m_charset == Encoding::Utf8 && m_position == 0) {
            std::u16string text = transcode::decodeUtf8Form(m_lentContent);
            m_position = endPosition;
            return text;
        }
        takeInLentText();
    }
    std::string_view bytes = std::string_view(m_bytes).substr(m_position);
    if (m_charset == Encoding::Utf8 && m_position == 0 && m_leadingBom)
        bytes.remove_prefix(byteOrderMark.size());
    std::u16string text =
        m_charset == Encoding::Utf8 ? transcode::decodeUtf8(bytes) : fromAnsi(bytes);
    m_position = m_bytes.size();
    return text;
}

void Stream::Close()
{
    m_open = false;
    dropLoadedFile();
    m_bytes = std::string();
    m_position = 0;
    m_leadingBom = false;
    m_lent = Lent::None;
    m_lentContent = {};
    m_lentText = {};
}

std::size_t Stream::position() const
{
    return m_position == endPosition ? contentSize() : m_position;
}

void Stream::takeInContent()
{
    takeInLoadedFile();
    takeInLentText();
}

void Stream::takeInLentText()
{
    if (m_lent == Lent::None)
        return;
    std::string bytes;
    if (m_lent == Lent::Utf8) {
        bytes.append(byteOrderMark);
        transcode::appendUtf8(m_lentContent, bytes);
    } else {
        appendAnsi(m_lentContent, bytes);
    }
    m_bytes = std::move(bytes);
    m_lent = Lent::None;
    m_lentContent = {};
    if (m_position == endPosition)
        m_position = m_bytes.size();
}

void Stream::requireOpen() const
{
    if (!m_open)
        throw StreamError("the stream is not open");
}

void Stream::requireStart() const
{
    // A closed stream passes, whatever its position.
    if (m_open && m_position != 0)
        throw StreamError("only possible at position 0");
}

void Stream::requireType(int type) const
{
    requireOpen();
    if (m_type != type)
        throw StreamError(type == TypeText ? "not a text stream" : "not a binary stream");
}

std::unique_ptr<Stream> createObject(std::u16string_view progId)
{
    std::unique_ptr<Stream> stream;
    if (factoryInstalled.load(std::memory_order_acquire)) {
        // A copy is called after the lock is released, so a factory may itself call createObject
        // or setStreamFactory without deadlock, and replacing it meanwhile does not destroy the
        // one running.
        StreamFactory factory;
        {
            const std::lock_guard lock(factoryMutex);
            factory = installedFactory();
        }
        // Tested again because the factory may have been removed between the flag's load and the
        // lock.
        stream = factory ? factory(progId) : createBuiltIn(progId);
    } else {
        stream = createBuiltIn(progId);
    }
    if (!stream)
        throw StreamError("no such component");
    return stream;
}

StreamFactory setStreamFactory(StreamFactory factory)
{
    const std::lock_guard lock(factoryMutex);
    // Read before factory is moved from. A thread that sees true early still waits on the mutex
    // until the exchange is done.
    factoryInstalled.store(static_cast<bool>(factory), std::memory_order_release);
    return std::exchange(installedFactory(), std::move(factory));
}

} // namespace conversion

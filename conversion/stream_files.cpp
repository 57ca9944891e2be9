// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "conversion/ansi_code_page.h"
#include "conversion/os/file_system.h"
#include "conversion/os/memory.h"
#include "conversion/stream.h"
#include "conversion/transcode/transcode.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace conversion {

namespace {

    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

    // The most bytes read from a loaded file at a time, and the fewest.
    constexpr std::size_t pieceSize = std::size_t { 256 } << 10;
    constexpr std::size_t smallPieceSize = 4096;

    // How far a file that reports the size 0 is read: such pseudo-files (under /proc and /sys)
    // are small, and some of them are endless or hundreds of gigabytes long.
    constexpr std::uint64_t pseudoFileBound = std::uint64_t { 4 } << 20;

    // Below this, asking the system what memory it has costs more than the read.
    constexpr std::uint64_t smallAmount = std::uint64_t { 16 } << 20;

    bool fitsInMemory(std::uint64_t bytes)
    {
        return bytes < smallAmount || bytes <= memory::available();
    }

    // A Text takes at most two bytes of memory for each byte it is read from: no byte gives
    // more than one UTF-16 unit.
    std::uint64_t textMemoryFor(std::uint64_t bytes)
    {
        return bytes > std::numeric_limits<std::uint64_t>::max() / 2
            ? std::numeric_limits<std::uint64_t>::max()
            : 2 * bytes;
    }

} // namespace

// The file behind the content, and the size it has as far as is known: what the file reported
// when it was opened, until a read finds its end.
class Stream::LoadedFile
{
public:
    file_system::FileReader reader;
    std::uint64_t size = 0;

    // Throws once a file that reported no size has given bytes bytes and not yet ended.
    void checkPseudoFileBound(std::uint64_t bytes) const
    {
        if (reader.reportedSize() == 0 && bytes >= pseudoFileBound)
            throw StreamError("the file reports no size and holds too much");
    }
};

Stream::Stream() = default;
Stream::~Stream() = default;

void Stream::LoadFromFile(std::u16string_view file)
{
    requireOpen();
    auto loaded = std::make_unique<LoadedFile>();
    if (!loaded->reader.open(file))
        throw StreamError("the file cannot be read");
    loaded->size = loaded->reader.reportedSize();
    // A file whose Text cannot fit is turned away before a single byte of it is read.
    if (!fitsInMemory(textMemoryFor(loaded->size)))
        throw StreamError("the file is too large for the memory available");
    m_file = std::move(loaded);
    m_bytes = std::string();
    m_lent = Lent::None;
    m_lentContent = {};
    m_position = 0;
    m_leadingBom = false;
}

void Stream::SaveToFile(std::u16string_view file)
{
    requireOpen();
    takeInContent();
    if (!file_system::createNewFile(file, m_bytes))
        throw StreamError("the file cannot be created");
}

std::size_t Stream::contentSize() const
{
    if (m_lent == Lent::Utf8)
        return byteOrderMark.size() + transcode::utf8Length(m_lentContent);
    if (m_lent == Lent::CodePage)
        return m_lentContent.size();
    if (!m_file)
        return m_bytes.size();
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(m_file->size, std::numeric_limits<std::size_t>::max()));
}

void Stream::takeInLoadedFile()
{
    if (!m_file)
        return;
    const std::uint64_t known = m_file->size;
    if (!fitsInMemory(known) || known > std::numeric_limits<std::size_t>::max() - pieceSize)
        throw StreamError("the file is too large for the memory available");
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(known) + pieceSize);
    for (;;) {
        // Read on to the end: many pseudo-files report a size of 0.
        if (bytes.size() >= known && !fitsInMemory(bytes.size() + pieceSize))
            throw StreamError("the file is too large for the memory available");
        const std::size_t done = bytes.size();
        m_file->checkPseudoFileBound(done);
        bytes.resize(done + pieceSize);
        const std::optional<std::size_t> got =
            m_file->reader.read(done, bytes.data() + done, pieceSize);
        if (!got)
            throw StreamError("the file cannot be read");
        bytes.resize(done + *got);
        if (*got < pieceSize)
            break;
    }
    m_bytes = std::move(bytes);
    m_leadingBom = m_bytes.starts_with(byteOrderMark);
    m_position = std::min(m_position, m_bytes.size());
    m_file.reset();
}

void Stream::dropLoadedFile() noexcept { m_file.reset(); }

std::u16string Stream::readLoadedText()
{
    const bool utf8 = m_charset == Encoding::Utf8;
    std::uint64_t offset = m_position;
    const std::uint64_t expected = m_file->size > offset ? m_file->size - offset : 0;
    if (!fitsInMemory(textMemoryFor(expected)) || expected > std::u16string().max_size())
        throw StreamError("the file is too large for the memory available");
    std::u16string text;
    text.reserve(static_cast<std::size_t>(expected));

    // A small file takes one read, which also finds its end. A piece that ends inside a UTF-8
    // sequence carries its last bytes over to the next one.
    const auto readSize = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(expected + 1, smallPieceSize, pieceSize));
    std::string piece(readSize + 3, '\0');
    std::size_t carried = 0;
    bool atStart = utf8 && offset == 0;
    for (;;) {
        if (offset >= m_file->size && text.size() >= expected
            && !fitsInMemory(textMemoryFor(text.size() + readSize)))
            throw StreamError("the file is too large for the memory available");
        m_file->checkPseudoFileBound(offset);
        const std::optional<std::size_t> got =
            m_file->reader.read(offset, piece.data() + carried, readSize);
        if (!got)
            throw StreamError("the file cannot be read");
        offset += *got;
        const bool atEnd = *got < readSize;
        std::string_view bytes(piece.data(), carried + *got);
        if (atStart) {
            // A byte order mark that starts the file is no text.
            if (bytes.starts_with(byteOrderMark))
                bytes.remove_prefix(byteOrderMark.size());
            atStart = false;
        }
        const std::size_t length =
            utf8 && !atEnd ? transcode::completeUtf8Length(bytes) : bytes.size();
        text += utf8 ? transcode::decodeUtf8(bytes.substr(0, length))
                     : fromAnsi(bytes.substr(0, length));
        carried = bytes.size() - length;
        std::copy(bytes.end() - static_cast<std::ptrdiff_t>(carried), bytes.end(), piece.begin());
        if (atEnd)
            break;
    }
    // The file may have grown or shrunk since it was opened; its end is known now.
    m_file->size = offset;
    m_position = contentSize();
    return text;
}

} // namespace conversion

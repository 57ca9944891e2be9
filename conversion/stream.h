// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace conversion {

// Raised by a stream member that cannot do its work in the stream's present state.
class StreamError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An in-memory byte stream that turns Texts into bytes and back by its charset.
//
// A fresh stream is closed, in text mode with charset "UTF-8". Open gives it an empty byte
// buffer; every member but Close then works on that buffer, and fails with StreamError when
// called in a state where it makes no sense. The members are virtual so that a test can put
// in a stream whose chosen members fail.
class Stream
{
public:
    static constexpr int TypeBinary = 1;
    static constexpr int TypeText = 2;
    static constexpr int ModeReadWrite = 3;

    // What Write appends: bytes of its own, or the code page's bytes of a Text (one for each
    // unit, '?' for a unit that it lacks), which are made only where they are read, a piece
    // at a time. That Text must stay alive and unchanged until the stream is closed.
    class Bytes
    {
    public:
        Bytes(std::string bytes)
            : m_bytes(std::move(bytes))
        {
        }
        Bytes(const char *bytes)
            : m_bytes(bytes)
        {
        }
        static Bytes codePageOf(std::u16string_view text)
        {
            Bytes bytes("");
            bytes.m_codePageOf = text;
            bytes.m_lent = true;
            return bytes;
        }

    private:
        friend class Stream;
        std::string m_bytes;
        std::u16string_view m_codePageOf;
        bool m_lent = false;
    };

    Stream();
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;
    virtual ~Stream();

    // "UTF-8" or "x-ansi" (Windows-1252, every byte one character), in any letter case. Only
    // while the stream is closed or stands at position 0.
    virtual void Charset(std::u16string_view name);
    // ModeReadWrite, the only access this stream has; only while closed.
    virtual void Mode(int mode);
    // TypeBinary or TypeText; only while closed or at position 0.
    virtual void Type(int type);
    // Opens an empty stream at position 0; fails on a stream that is already open.
    virtual void Open();

    // Promises that text stays alive and unchanged until Close. A WriteText of this very text
    // (the same units at the same place) at the start of a UTF-8 stream may then keep the text
    // instead of its bytes, which are made only where they are read, a piece at a time.
    void lend(std::u16string_view text) noexcept { m_lentText = text; }

    // Text streams: appends the text's bytes. Written at the very start of a UTF-8 stream, the
    // bytes begin with the byte order mark EF BB BF. A lone surrogate becomes U+FFFD; under
    // "x-ansi" a character that Windows-1252 lacks becomes '?'.
    virtual void WriteText(std::u16string_view text);
    // Binary streams: appends the bytes as they are. An empty stream takes the string over
    // without copying it.
    virtual void Write(Bytes bytes);
    virtual void Flush();
    // Moves to a byte offset; past the end fails.
    virtual void Position(std::size_t position);
    [[nodiscard]] virtual std::size_t Position() const;
    // Text streams: reads every byte from the position to the end, decoded by the charset.
    // Ill-formed UTF-8 gives one U+FFFD for each maximal subpart. Read under UTF-8 from
    // position 0, a byte order mark that WriteText or LoadFromFile put at the start is
    // dropped; bytes written with Write are always read as they are.
    [[nodiscard]] virtual std::u16string ReadText();

    // Replaces the content with the bytes of the file and moves to position 0. Fails, keeping
    // the content, where the file cannot be read or its Text would not fit in the memory
    // available. The bytes stay in the file until they are needed: ReadText decodes them in
    // pieces, so it never holds all of them and their Text at once.
    virtual void LoadFromFile(std::u16string_view file);
    // Writes the whole content to a new file; a file already at the path is never replaced.
    virtual void SaveToFile(std::u16string_view file);

    // Closes the stream and drops its content; closing a closed stream does nothing.
    virtual void Close();

private:
    enum class Encoding { Utf8, Ansi };
    // What a lent Text stands for while it is the content: the byte order mark and the
    // Text's UTF-8 encoding, or the Text's code page bytes.
    enum class Lent { None, Utf8, CodePage };
    // A position that stands for the end of the content, wherever that is.
    static constexpr std::size_t endPosition = std::numeric_limits<std::size_t>::max();

    class LoadedFile;

    void requireOpen() const;
    void requireStart() const;
    void requireType(int type) const;

    [[nodiscard]] std::size_t contentSize() const;
    [[nodiscard]] std::size_t position() const;
    // Makes the bytes of whatever stands for the content (a loaded file, a lent Text).
    void takeInContent();
    void takeInLentText();
    // Reads the content that LoadFromFile left in the file into m_bytes.
    void takeInLoadedFile();
    void dropLoadedFile() noexcept;
    [[nodiscard]] std::u16string readLoadedText();

    bool m_open = false;
    Encoding m_charset = Encoding::Utf8;
    int m_type = TypeText;
    std::string m_bytes;
    // At most contentSize(), or endPosition.
    std::size_t m_position = 0;
    // The first three bytes are a byte order mark, not text.
    bool m_leadingBom = false;
    // Set, with m_bytes empty, while the content is the file that LoadFromFile opened.
    std::unique_ptr<LoadedFile> m_file;
    // Set, with m_bytes empty, while the content is the bytes of m_lentContent.
    Lent m_lent = Lent::None;
    std::u16string_view m_lentContent;
    // The Text that lend promised to keep, until Close.
    std::u16string_view m_lentText;
};

// Makes the stream objects behind createObject; tests replace it to simulate a missing
// component or failing members.
using StreamFactory = std::function<std::unique_ptr<Stream>(std::u16string_view progId)>;

// Creates the object registered under progId ("ADODB.Stream"). Throws StreamError when none
// can be created.
std::unique_ptr<Stream> createObject(std::u16string_view progId);

// Puts factory behind createObject and returns the one it replaces; an empty factory brings
// back the built-in one.
StreamFactory setStreamFactory(StreamFactory factory);

} // namespace conversion

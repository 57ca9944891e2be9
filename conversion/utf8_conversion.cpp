// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "conversion/utf8_conversion.h"

#include "conversion/ansi_code_page.h"
#include "conversion/pending_failure.h"
#include "conversion/stream.h"

#include <memory>
#include <string_view>

namespace conversion {

using namespace std::string_view_literals;

namespace {

    // Creates a stream and opens it with the given charset and type. Null where no stream
    // could be created; a failure while setting up stays pending on the open stream.
    std::unique_ptr<Stream> openStream(
        PendingFailure &failure, std::u16string_view charset, int type)
    {
        std::unique_ptr<Stream> stream;
        failure.run([&] { stream = createObject(u"ADODB.Stream"sv); });
        if (failure.pending())
            return nullptr;
        failure.run([&] { stream->Charset(charset); });
        failure.run([&] { stream->Mode(Stream::ModeReadWrite); });
        failure.run([&] { stream->Type(type); });
        failure.run([&] { stream->Open(); });
        return stream;
    }

} // namespace

std::u16string UTF8_Encode(std::u16string sData)
{
    if (sData.empty())
        return sData;

    PendingFailure failure;
    const std::unique_ptr<Stream> stream = openStream(failure, u"UTF-8"sv, Stream::TypeText);
    if (!stream)
        return sData;
    std::u16string result;
    if (!failure.pending()) {
        // sData stays as it is until the stream is closed: the stream reads the bytes from it
        // as it needs them and never holds them all.
        stream->lend(sData);
        failure.run([&] { stream->WriteText(sData); });
        failure.run([&] { stream->Flush(); });
        // The charset may change only at position 0; reading from 3 skips the byte order mark.
        failure.run([&] { stream->Position(0); });
        failure.run([&] { stream->Charset(u"x-ansi"sv); });
        failure.run([&] { stream->Position(3); });
        failure.run([&] { result = stream->ReadText(); });
    }
    failure.run([&] { stream->Close(); });
    // After a failed step, out of memory for one, the stream may hold part of the bytes or
    // none: what it gave is no conversion, and the caller gets its Text back.
    if (failure.pending())
        return sData;
    return result;
}

std::u16string UTF8_Decode(std::u16string sData)
{
    if (sData.empty())
        return sData;

    PendingFailure failure;
    const std::unique_ptr<Stream> stream = openStream(failure, u"utf-8"sv, Stream::TypeBinary);
    if (!stream)
        return sData;
    std::u16string result;
    if (!failure.pending()) {
        // Written in binary, the bytes get no byte order mark; the type may change only at
        // position 0. sData stays as it is until the stream is closed, so the stream makes its
        // bytes as it reads them and never holds them all.
        failure.run([&] { stream->Write(Stream::Bytes::codePageOf(sData)); });
        failure.run([&] { stream->Flush(); });
        failure.run([&] { stream->Position(0); });
        failure.run([&] { stream->Type(Stream::TypeText); });
        failure.run([&] { result = stream->ReadText(); });
    }
    failure.run([&] { stream->Close(); });
    if (failure.pending())
        return sData;
    return result;
}

bool UTF8_EncodeToFile(std::u16string sData, std::u16string sFile)
{
    const std::u16string data = std::move(sData);
    const std::u16string file = std::move(sFile);
    if (data.empty())
        return false;

    PendingFailure failure;
    const std::unique_ptr<Stream> stream = openStream(failure, u"UTF-8"sv, Stream::TypeText);
    if (!stream)
        return false;
    if (!failure.pending()) {
        failure.run([&] { stream->WriteText(data); });
        failure.run([&] { stream->Flush(); });
        // A stream that did not take the whole text must not leave a file that stands in the
        // way of the next save.
        if (!failure.pending())
            failure.run([&] { stream->SaveToFile(file); });
    }
    failure.run([&] { stream->Close(); });
    return !failure.pending();
}

std::u16string UTF8_DecodeFromFile(std::u16string sFile)
{
    const std::u16string file = std::move(sFile);
    std::u16string result;

    PendingFailure failure;
    const std::unique_ptr<Stream> stream = openStream(failure, u"utf-8"sv, Stream::TypeText);
    if (!stream)
        return result;
    failure.run([&] { stream->LoadFromFile(file); });
    failure.run([&] { stream->Position(0); });
    failure.run([&] { result = stream->ReadText(); });
    failure.run([&] { stream->Close(); });
    return result;
}

} // namespace conversion

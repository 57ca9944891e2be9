#include "conversion/stream.h"

namespace conversion {

void Stream::LoadFromFile(std::u16string_view)
{
    requireOpen();
    throw StreamError("files are not supported yet");
}

void Stream::SaveToFile(std::u16string_view)
{
    requireOpen();
    throw StreamError("files are not supported yet");
}

} // namespace conversion

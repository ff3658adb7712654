#pragma once
// Name bytes to UTF-16 as the program's file-name codec does: UTF-8, with
// every byte that does not decode kept as a lone surrogate U+DC80..U+DCFF, so
// a found name encodes back to the very bytes on the volume.

#include <cstddef>
#include <string>
#include <string_view>

namespace trawlex::volume {

// Appends the UTF-16 form of aBytes to aOut.
void AppendFileName(std::string_view aBytes, std::u16string& aOut);
std::u16string Utf8ToUtf16(std::string_view aBytes);
// The bytes of a UTF-16 name (escaped bytes back as they were; a surrogate that
// is neither paired nor escaped makes the result empty).
std::string Utf16ToFileName(std::u16string_view aText);
std::size_t WideLength(const char16_t* aText);

} // namespace trawlex::volume

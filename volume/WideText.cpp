/*
 * Converts between volume name bytes and UTF-16 with the platform file-name codec.
 */
#include "volume/WideText.h"

#include "platform/FileNameUtf8.h"

namespace trawlex::volume {

void AppendFileName(std::string_view aBytes, std::u16string& aOut) {
    const std::size_t start = aOut.size();
    aOut.resize(start + aBytes.size());
    // The first resize allows one unit per byte as the decoder's output room. This resize trims to
    // the count it returns, so the 2 bytes of "é" leave 1 unit.
    aOut.resize(start + DecodeFileNameUtf8(aBytes.data(), aBytes.size(), aOut.data() + start));
}

std::u16string Utf8ToUtf16(std::string_view aBytes) {
    std::u16string out;
    AppendFileName(aBytes, out);
    return out;
}

std::string Utf16ToFileName(std::u16string_view aText) {
    std::string out;
    EncodeFileNameUtf16(aText.data(), aText.size(), out);
    return out;
}

std::size_t WideLength(const char16_t* aText) {
    std::size_t n = 0;
    // Null counts as length 0.
    if (aText)
        while (aText[n])
            ++n;
    return n;
}

} // namespace trawlex::volume

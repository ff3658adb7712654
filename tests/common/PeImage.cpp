#include "common/PeImage.h"

namespace trawlex::test {

void PutU16(QByteArray& image, qsizetype at, std::uint16_t value) {
    image[at] = char(value & 0xFF);
    image[at + 1] = char(value >> 8);
}

void PutU32(QByteArray& image, qsizetype at, std::uint32_t value) {
    PutU16(image, at, std::uint16_t(value & 0xFFFF));
    PutU16(image, at + 2, std::uint16_t(value >> 16));
}

QByteArray BuildPeImage(std::uint16_t major, std::uint16_t minor, std::uint16_t release, std::uint16_t build,
                        bool pe32Plus, TPeLayout* layout) {
    constexpr qsizetype PeHeader = 0x40;
    constexpr qsizetype RawPointer = 0x200;
    constexpr std::uint32_t SectionRva = 0x1000;
    constexpr qsizetype VersionAt = 0x58; // inside the resource section
    constexpr qsizetype VersionSize = 92;
    constexpr qsizetype ResourceSize = VersionAt + VersionSize;

    QByteArray image(RawPointer + 0x200, '\0');
    PutU16(image, 0, 0x5A4D);
    PutU32(image, 0x3C, PeHeader);
    PutU32(image, PeHeader, 0x00004550);
    const qsizetype coff = PeHeader + 4;
    const std::uint16_t optionalSize = pe32Plus ? 240 : 224;
    PutU16(image, coff, pe32Plus ? 0x8664 : 0x14C);
    PutU16(image, coff + 2, 1);
    PutU16(image, coff + 16, optionalSize);
    PutU16(image, coff + 18, 0x2102);
    const qsizetype optional = coff + 20;
    PutU16(image, optional, pe32Plus ? 0x20B : 0x10B);
    const qsizetype countAt = optional + (pe32Plus ? 108 : 92);
    PutU32(image, countAt, 16);
    PutU32(image, countAt + 4 + 2 * 8, SectionRva);
    PutU32(image, countAt + 4 + 2 * 8 + 4, ResourceSize);

    const qsizetype section = optional + optionalSize;
    image.replace(section, 5, ".rsrc");
    PutU32(image, section + 8, ResourceSize);
    PutU32(image, section + 12, SectionRva);
    PutU32(image, section + 16, 0x200);
    PutU32(image, section + 20, RawPointer);

    // type 16 -> name 1 -> language 0x409 -> data entry
    const qsizetype r = RawPointer;
    PutU16(image, r + 14, 1);
    PutU32(image, r + 16, 16);
    PutU32(image, r + 20, 0x80000000u | 0x18);
    PutU16(image, r + 0x18 + 14, 1);
    PutU32(image, r + 0x18 + 16, 1);
    PutU32(image, r + 0x18 + 20, 0x80000000u | 0x30);
    PutU16(image, r + 0x30 + 14, 1);
    PutU32(image, r + 0x30 + 16, 0x409);
    PutU32(image, r + 0x30 + 20, 0x48);
    PutU32(image, r + 0x48, SectionRva + VersionAt);
    PutU32(image, r + 0x48 + 4, VersionSize);

    const qsizetype v = r + VersionAt;
    PutU16(image, v, VersionSize);
    PutU16(image, v + 2, 52);
    const char key[] = "VS_VERSION_INFO";
    for (qsizetype i = 0; i < qsizetype(sizeof key); ++i)
        PutU16(image, v + 6 + 2 * i, std::uint16_t(key[i]));
    PutU32(image, v + 40, 0xFEEF04BD);
    PutU32(image, v + 44, 0x00010000);
    PutU32(image, v + 48, (std::uint32_t(major) << 16) | minor);
    PutU32(image, v + 52, (std::uint32_t(release) << 16) | build);

    if (layout) {
        layout->OptionalHeader = optional;
        layout->SectionHeader = section;
        layout->ResourceData = r;
        layout->DataEntry = r + 0x48;
        layout->VersionInfo = v;
    }
    return image;
}

} // namespace trawlex::test

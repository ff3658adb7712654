/*
 * Writes a small PE file into a zeroed byte array using PutU16 and PutU32. The parts go in order:
 * DOS header, PE signature, COFF and optional headers, section headers, then one raw block. That
 * block holds a resource tree of type, name and language levels ending in a VS_VERSIONINFO with
 * the given four-part version. TPeShape adds filler sections and resource types around the real
 * ones. TPeLayout reports where the key parts landed, so tests can alter them.
 */
#include "common/PeImage.h"

namespace trawlex::test {

// Writes little-endian, low byte first. Both bytes must already exist, which is why BuildPeImage
// sizes the array before any write.
void PutU16(QByteArray& image, qsizetype at, std::uint16_t value) {
    image[at] = char(value & 0xFF);
    image[at + 1] = char(value >> 8);
}

void PutU32(QByteArray& image, qsizetype at, std::uint32_t value) {
    PutU16(image, at, std::uint16_t(value & 0xFFFF));
    PutU16(image, at + 2, std::uint16_t(value >> 16));
}

QByteArray BuildPeImage(std::uint16_t major, std::uint16_t minor, std::uint16_t release, std::uint16_t build,
                        const TPeShape& shape, TPeLayout* layout) {
    constexpr qsizetype PeHeader = 0x40;
    constexpr qsizetype SectionHeaderSize = 40;
    constexpr std::uint32_t SectionRva = 0x1000;
    constexpr std::uint32_t FillerRva = 0x10000000;
    constexpr qsizetype VersionSize = 92;
    const bool pe32Plus = shape.Pe32Plus;
    const qsizetype coff = PeHeader + 4;
    const std::uint16_t optionalSize = pe32Plus ? 240 : 224;
    const qsizetype optional = coff + 20;
    const qsizetype firstSection = optional + optionalSize;
    const int sectionCount = shape.SectionsBefore + 1 + shape.SectionsAfter;
    // The header area is rounded up to 512 bytes. For the default shape the first section header
    // is at 312, and one 40-byte header brings it to 352, so raw data starts at 512.
    const qsizetype rawPointer =
        (firstSection + sectionCount * SectionHeaderSize + 0x1FF) & ~qsizetype(0x1FF);
    // type 16 -> name 1 -> language 0x409 -> data entry -> VS_VERSIONINFO
    const qsizetype names = 0x18 + 8 * qsizetype(shape.TypesBefore);
    // Each directory is a 16-byte header plus 8-byte entries, and they follow one another with no
    // gap. With no extra types: names is at 24, languages at 48, the data entry at 72 and version
    // info at 88. The resource ends at 180 and is rounded up to 512.
    const qsizetype languages = names + 0x18;
    const qsizetype dataEntry = languages + 0x18;
    const qsizetype versionAt = dataEntry + 0x10;
    const qsizetype resourceSize = versionAt + VersionSize;
    const qsizetype rawSize = (resourceSize + 0x1FF) & ~qsizetype(0x1FF);

    QByteArray image(rawPointer + rawSize, '\0');
    PutU16(image, 0, 0x5A4D);
    PutU32(image, 0x3C, PeHeader);
    PutU32(image, PeHeader, 0x00004550);
    PutU16(image, coff, pe32Plus ? 0x8664 : 0x14C);
    PutU16(image, coff + 2, std::uint16_t(sectionCount));
    PutU16(image, coff + 16, optionalSize);
    PutU16(image, coff + 18, 0x2102);
    PutU16(image, optional, pe32Plus ? 0x20B : 0x10B);
    // NumberOfRvaAndSizes sits 92 or 108 bytes into the optional header. The 8-byte data directory
    // pairs follow it, and the resource directory is the third pair, at index 2.
    const qsizetype countAt = optional + (pe32Plus ? 108 : 92);
    PutU32(image, countAt, 16);
    PutU32(image, countAt + 4 + 2 * 8, SectionRva);
    PutU32(image, countAt + 4 + 2 * 8 + 4, std::uint32_t(resourceSize));

    // Filler headers get a name, 4 KiB of virtual size and an address far above the resource
    // section, but no raw size or file pointer. The slot at SectionsBefore is skipped and left for
    // the resource section.
    for (int i = 0; i < sectionCount; ++i) {
        const qsizetype h = firstSection + i * SectionHeaderSize;
        if (i == shape.SectionsBefore)
            continue;
        image.replace(h, 5, ".fill");
        PutU32(image, h + 8, 0x1000);
        PutU32(image, h + 12, FillerRva + std::uint32_t(i) * 0x1000);
    }
    const qsizetype section = firstSection + shape.SectionsBefore * SectionHeaderSize;
    image.replace(section, 5, ".rsrc");
    PutU32(image, section + 8, std::uint32_t(resourceSize));
    PutU32(image, section + 12, SectionRva);
    PutU32(image, section + 16, std::uint32_t(rawSize));
    PutU32(image, section + 20, std::uint32_t(rawPointer));

    const qsizetype r = rawPointer;
    // The filler types use ids from 1000 and all point at the same name directory. The version
    // type goes last, at names - 8, which is the root's final slot.
    PutU16(image, r + 14, std::uint16_t(shape.TypesBefore + 1));
    for (qsizetype i = 0; i < shape.TypesBefore; ++i) {
        PutU32(image, r + 16 + 8 * i, std::uint32_t(1000 + i));
        PutU32(image, r + 20 + 8 * i, 0x80000000u | std::uint32_t(names));
    }
    PutU32(image, r + names - 8, 16);
    PutU32(image, r + names - 4, 0x80000000u | std::uint32_t(names));
    PutU16(image, r + names + 14, 1);
    PutU32(image, r + names + 16, 1);
    PutU32(image, r + names + 20, 0x80000000u | std::uint32_t(languages));
    PutU16(image, r + languages + 14, 1);
    PutU32(image, r + languages + 16, 0x409);
    PutU32(image, r + languages + 20, std::uint32_t(dataEntry));
    // The leaf holds an address, not a file offset. The section maps SectionRva to rawPointer, so
    // SectionRva + versionAt lands exactly at v.
    PutU32(image, r + dataEntry, SectionRva + std::uint32_t(versionAt));
    PutU32(image, r + dataEntry + 4, VersionSize);

    const qsizetype v = r + versionAt;
    // The length of 92 covers two parts: the 40-byte header with its UTF-16 key, terminator and
    // padding, and the 52-byte fixed info named by the value length.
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
        layout->FirstSectionHeader = firstSection;
        layout->SectionHeader = section;
        layout->ResourceData = r;
        layout->DataEntry = r + dataEntry;
        layout->VersionInfo = v;
    }
    return image;
}

QByteArray BuildPeImage(std::uint16_t major, std::uint16_t minor, std::uint16_t release, std::uint16_t build,
                        bool pe32Plus, TPeLayout* layout) {
    TPeShape shape;
    shape.Pe32Plus = pe32Plus;
    return BuildPeImage(major, minor, release, build, shape, layout);
}

} // namespace trawlex::test

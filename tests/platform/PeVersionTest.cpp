/*
 * Tests the reader of a PE image's fixed file version on images built by BuildPeImage, whose
 * TPeLayout gives the offsets that the corruptions patch. ReadExact hands the reader an exact-size
 * heap copy so that any read past the end shows up under a sanitizer, and the file tests pass the
 * same bytes through ReadPeFileVersionOfFile. Failing cases also expect a zeroed version. The
 * cases cover both optional header formats, each truncation, corrupt headers and resource trees,
 * and which section answers for an address when several overlap.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "common/PeImage.h"
#include "common/TempTree.h"
#include "platform/PeVersion.h"

namespace trawlex {
namespace {

using test::BuildPeImage;
using test::PutU16;
using test::PutU32;
using test::TPeLayout;

// Reads from an exact-size heap copy, so the sanitizer sees any read past the end.
bool ReadExact(const QByteArray& bytes, qsizetype size, TPeFileVersion& version) {
    // At least one byte is allocated so a zero size still gives a valid pointer; memcpy then
    // copies nothing.
    std::unique_ptr<char[]> copy(new char[size_t(size ? size : 1)]);
    std::memcpy(copy.get(), bytes.constData(), size_t(size));
    return ReadPeFileVersion(copy.get(), size_t(size), version);
}

TEST(PeVersion, ReadsTheFixedFileVersionOfBothFormats) {
    for (bool pe32Plus : {false, true}) {
        // The four parts pack two per word, high part first: 10 and 2 give 0x000A0002, 3 and 65535
        // give 0x0003FFFF.
        const QByteArray image = BuildPeImage(10, 2, 3, 65535, pe32Plus);
        TPeFileVersion version;
        ASSERT_TRUE(ReadExact(image, image.size(), version)) << pe32Plus;
        EXPECT_EQ(version.VersionMS, 0x000A0002u);
        EXPECT_EQ(version.VersionLS, 0x0003FFFFu);
    }
}

TEST(PeVersion, EveryTruncationFailsCleanly) {
    const QByteArray image = BuildPeImage(1, 2, 3, 4);
    TPeLayout layout;
    BuildPeImage(1, 2, 3, 4, false, &layout);
    // The image ends with section padding; everything before the end of the
    // fixed file information is needed.
    const qsizetype needed = layout.VersionInfo + 40 + 16;
    // The signature sits at VersionInfo + 40, and its 16 bytes with the structure version and both
    // version words must all be present; every size up to one byte short must fail.
    for (qsizetype size = 0; size < needed; ++size) {
        TPeFileVersion version;
        EXPECT_FALSE(ReadExact(image, size, version)) << size;
        // A failed read leaves both words zero.
        EXPECT_EQ(version.VersionMS, 0u);
        EXPECT_EQ(version.VersionLS, 0u);
    }
}

TEST(PeVersion, CorruptStructuresFailCleanly) {
    TPeLayout l;
    const QByteArray good = BuildPeImage(1, 2, 3, 4, false, &l);
    // The PE signature is at 0x40, so the COFF header starts after its four bytes; the section
    // count is at +2 and the optional header size at +16.
    const qsizetype coff = 0x44;
    struct TCorruption {
        const char* What;
        std::function<void(QByteArray&)> Apply;
    };
    // Offsets follow the PE32 layout: the directory count at optional header +92 and the resource
    // directory's RVA at +112; section headers hold virtual size, address, raw size and raw
    // pointer at +8 to +20; resource directories count named and id entries at +12 and +14, with
    // entries from +16 whose high bit marks a subdirectory.
    const TCorruption corruptions[] = {
        {"no MZ", [](QByteArray& b) { b[0] = 'X'; }},
        {"PE header beyond the end", [](QByteArray& b) { PutU32(b, 0x3C, 0xFFFFFFF0u); }},
        {"no PE signature", [](QByteArray& b) { b[0x41] = 'X'; }},
        {"unknown optional magic", [&](QByteArray& b) { PutU16(b, l.OptionalHeader, 0x107); }},
        {"optional header too short", [&](QByteArray& b) { PutU16(b, coff + 16, 64); }},
        {"no resource directory slot", [&](QByteArray& b) { PutU32(b, l.OptionalHeader + 92, 2); }},
        {"no resources", [&](QByteArray& b) { PutU32(b, l.OptionalHeader + 96 + 16, 0); }},
        {"no sections", [&](QByteArray& b) { PutU16(b, coff + 2, 0); }},
        {"section table running past the end",
         [&](QByteArray& b) {
             PutU16(b, coff + 2, 0xFFFF);
             PutU32(b, l.OptionalHeader + 96 + 16, 0x9000);
         }},
        {"section data beyond the end", [&](QByteArray& b) { PutU32(b, l.SectionHeader + 20, 0xFFFFFF00u); }},
        {"section shorter than the resources", [&](QByteArray& b) { PutU32(b, l.SectionHeader + 16, 0x20); }},
        {"resource RVA outside every section",
         [&](QByteArray& b) { PutU32(b, l.OptionalHeader + 112, 0x9000); }},
        {"no version type", [&](QByteArray& b) { PutU32(b, l.ResourceData + 16, 3); }},
        {"version type is a leaf", [&](QByteArray& b) { PutU32(b, l.ResourceData + 20, 0x18); }},
        {"huge entry count", [&](QByteArray& b) { PutU16(b, l.ResourceData + 12, 0xFFFF); }},
        {"subdirectory offset far out", [&](QByteArray& b) { PutU32(b, l.ResourceData + 20, 0xFFFFFFFFu); }},
        {"language level has only directories",
         [&](QByteArray& b) { PutU32(b, l.ResourceData + 0x30 + 20, 0x80000000u | 0x30); }},
        {"data RVA beyond the section", [&](QByteArray& b) { PutU32(b, l.DataEntry, 0x1000 + 0x1F0); }},
        {"data size too small", [&](QByteArray& b) { PutU32(b, l.DataEntry + 4, 60); }},
        {"block length too small", [&](QByteArray& b) { PutU16(b, l.VersionInfo, 40); }},
        {"no fixed information", [&](QByteArray& b) { PutU16(b, l.VersionInfo + 2, 0); }},
        {"wrong key", [&](QByteArray& b) { b[l.VersionInfo + 6] = 'X'; }},
        {"wrong signature", [&](QByteArray& b) { PutU32(b, l.VersionInfo + 40, 0xFEEF04BC); }},
    };
    for (const TCorruption& c : corruptions) {
        // Each corruption is applied to a fresh copy of the good image.
        QByteArray image = good;
        c.Apply(image);
        TPeFileVersion version;
        EXPECT_FALSE(ReadExact(image, image.size(), version)) << c.What;
        EXPECT_EQ(version.VersionMS, 0u) << c.What;
    }
}

TEST(PeVersion, WalksPastNamedEntriesOtherTypesAndOtherNames) {
    TPeLayout l;
    QByteArray image = BuildPeImage(7, 0, 1, 2, false, &l);
    // The 92-byte version block is saved before its area is cleared, and is placed again at 0xD0
    // further down.
    const QByteArray versionInfo = image.mid(l.VersionInfo, 92);
    const qsizetype r = l.ResourceData;
    image.replace(r, 0x200, QByteArray(0x200, '\0'));
    // root: a named type and type 3 (both an empty directory), then RT_VERSION
    PutU16(image, r + 12, 1);
    PutU16(image, r + 14, 2);
    PutU32(image, r + 16, 0x80000000u | 0x100);
    PutU32(image, r + 20, 0x80000000u | 0x40);
    PutU32(image, r + 24, 3);
    PutU32(image, r + 28, 0x80000000u | 0x40);
    PutU32(image, r + 32, 16);
    PutU32(image, r + 36, 0x80000000u | 0x58);
    // names: 2 comes first and leads to a bogus block; 1 is the version block
    PutU16(image, r + 0x58 + 14, 2);
    PutU32(image, r + 0x68, 2);
    PutU32(image, r + 0x6C, 0x80000000u | 0x80);
    PutU32(image, r + 0x70, 1);
    PutU32(image, r + 0x74, 0x80000000u | 0x98);
    PutU16(image, r + 0x80 + 14, 1);
    PutU32(image, r + 0x90, 0x409);
    PutU32(image, r + 0x94, 0xB0);
    PutU16(image, r + 0x98 + 14, 1);
    PutU32(image, r + 0xA8, 0x409);
    PutU32(image, r + 0xAC, 0xC0);
    // The data entry for name 2 points at the section's start, the resource root itself, which is
    // no version block; the reader is expected to get past it to name 1.
    PutU32(image, r + 0xB0, 0x1000);
    PutU32(image, r + 0xB4, 92);
    // Name 1's data is at RVA 0x1000 + 0xD0, where the saved block goes.
    PutU32(image, r + 0xC0, 0x1000 + 0xD0);
    PutU32(image, r + 0xC4, 92);
    image.replace(r + 0xD0, 92, versionInfo);
    // The section's virtual size becomes 0x12C, which is 0xD0 plus 92, so the moved block ends
    // exactly at the section's end.
    PutU32(image, l.SectionHeader + 8, 0x12C);
    TPeFileVersion version;
    ASSERT_TRUE(ReadExact(image, image.size(), version));
    // Parts 7, 0, 1 and 2 pack to 0x00070000 and 0x00010002.
    EXPECT_EQ(version.VersionMS, 0x00070000u);
    EXPECT_EQ(version.VersionLS, 0x00010002u);
}

// Each lookup of an address once scanned the whole section table, so large
// tables with large directories took minutes.
TEST(PeVersion, ManySectionsAndLargeDirectoriesAreReadInOnePass) {
    test::TPeShape shape;
    shape.SectionsBefore = 30000;
    shape.SectionsAfter = 30000;
    shape.TypesBefore = 4095; // the most a directory may hold
    const QByteArray image = BuildPeImage(3, 1, 4, 1, shape);
    TPeFileVersion version;
    ASSERT_TRUE(ReadExact(image, image.size(), version));
    EXPECT_EQ(version.VersionMS, 0x00030001u);
    EXPECT_EQ(version.VersionLS, 0x00040001u);
    test::TTempTree tree;
    // The same large image must also be read from a file.
    ASSERT_TRUE(ReadPeFileVersionOfFile(tree.CreateFile(QStringLiteral("big.dll"), image), version));
    EXPECT_EQ(version.VersionLS, 0x00040001u);
}

// Where sections overlap, the first in table order answers for an address,
// also when its range splits a directory's entries.
TEST(PeVersion, OverlappingSectionsAnswerInTableOrder) {
    struct TCase {
        const char* What;
        bool Before; // listed before the resource section
        std::uint32_t Start, VirtualSize, RawSize;
        bool SameBytes; // maps the resource section's own bytes, else zeros
        bool Expected;
    };
    // Resource offsets with ten other types first: the version type's entry
    // at 0x60, the version block at 0xA8, 0x104 bytes in all.
    const TCase cases[] = {
        {"an earlier section over all resources", true, 0, 0x104, 0x104, false, false},
        {"a later section over all resources", false, 0, 0x104, 0x104, false, true},
        {"an earlier section over the version block", true, 0xA8, 92, 92, false, false},
        {"an earlier section over the version block with its bytes", true, 0xA8, 92, 92, true, true},
        {"an empty earlier section", true, 0, 0, 0, false, true},
        {"no virtual size: the raw size is the extent", true, 0, 0, 0x104, false, false},
        {"an earlier section over the version type's entry", true, 0x60, 8, 8, false, false},
        {"an entry split between two sections", true, 0x18, 0x1C, 0x1C, true, true},
        {"the section answering for an entry's second field has no data for it", true, 0x18, 0x40, 0x1C, true,
         false},
    };
    for (const TCase& c : cases) {
        test::TPeShape shape;
        shape.TypesBefore = 10;
        (c.Before ? shape.SectionsBefore : shape.SectionsAfter) = 1;
        TPeLayout l;
        QByteArray image = BuildPeImage(9, 8, 7, 6, shape, &l);
        ASSERT_EQ(l.VersionInfo - l.ResourceData, 0xA8);
        // Zero bytes appended past the image give a section without the resource bytes somewhere
        // to map.
        const qsizetype zeros = image.size();
        image.append(QByteArray(0x200, '\0'));
        // Section headers are 40 bytes each; the extra section is the first header when listed
        // before, else the third.
        const qsizetype h = l.FirstSectionHeader + (c.Before ? 0 : 2 * 40);
        PutU32(image, h + 8, c.VirtualSize);
        PutU32(image, h + 12, 0x1000 + c.Start);
        PutU32(image, h + 16, c.RawSize);
        // The raw pointer maps either the resource section's own bytes at the same offset or the
        // zeroed tail.
        PutU32(image, h + 20, std::uint32_t(c.SameBytes ? l.ResourceData + c.Start : zeros));
        TPeFileVersion version;
        // The in-memory and the file readers must give the same answer.
        EXPECT_EQ(ReadExact(image, image.size(), version), c.Expected) << c.What;
        test::TTempTree tree;
        EXPECT_EQ(ReadPeFileVersionOfFile(tree.CreateFile(QStringLiteral("x.exe"), image), version),
                  c.Expected)
            << c.What;
        EXPECT_EQ(version.VersionMS, c.Expected ? 0x00090008u : 0u) << c.What;
    }
}

TEST(PeVersion, ReadsFilesAndRejectsOthers) {
    test::TTempTree tree;
    const QByteArray image = BuildPeImage(5, 6, 7, 8, true);
    TPeFileVersion version;
    ASSERT_TRUE(ReadPeFileVersionOfFile(tree.CreateFile(QStringLiteral("tool.exe"), image), version));
    EXPECT_EQ(version.VersionMS, 0x00050006u);
    EXPECT_EQ(version.VersionLS, 0x00070008u);
    // 300 bytes cut the image short, and a text file starting with MZ is no image; a missing path
    // and a folder are rejected too.
    EXPECT_FALSE(
        ReadPeFileVersionOfFile(tree.CreateFile(QStringLiteral("short.exe"), image.left(300)), version));
    EXPECT_EQ(version.VersionMS, 0u);
    EXPECT_FALSE(ReadPeFileVersionOfFile(tree.CreateFile(QStringLiteral("text.txt"), "MZ hello"), version));
    EXPECT_FALSE(ReadPeFileVersionOfFile(tree.Path(QStringLiteral("missing.dll")), version));
    EXPECT_FALSE(ReadPeFileVersionOfFile(tree.CreateDir(QStringLiteral("folder.dll")), version));
}

} // namespace
} // namespace trawlex

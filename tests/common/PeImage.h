#pragma once
// A minimal PE image with one resource section that holds a version resource,
// built byte by byte so the version reader can be tested without binaries.

#include <cstdint>

#include <QByteArray>

namespace trawlex::test {

struct TPeLayout {
    qsizetype OptionalHeader = 0;
    qsizetype FirstSectionHeader = 0;
    qsizetype SectionHeader = 0; // the resource section's header
    qsizetype ResourceData = 0;  // file offset of the resource root
    qsizetype DataEntry = 0;     // file offset of the version resource's data entry
    qsizetype VersionInfo = 0;   // file offset of VS_VERSIONINFO
};

// Image shapes beyond the minimal one, for the costs of large tables.
struct TPeShape {
    bool Pe32Plus = false;
    // Empty sections (no file data, 4 KiB of addresses each, far above the
    // resource section) listed before and after the resource section.
    std::uint16_t SectionsBefore = 0;
    std::uint16_t SectionsAfter = 0;
    // Other resource types listed at the root before the version type.
    std::uint16_t TypesBefore = 0;
};

QByteArray BuildPeImage(std::uint16_t major, std::uint16_t minor, std::uint16_t release, std::uint16_t build,
                        const TPeShape& shape, TPeLayout* layout = nullptr);
QByteArray BuildPeImage(std::uint16_t major, std::uint16_t minor, std::uint16_t release, std::uint16_t build,
                        bool pe32Plus = false, TPeLayout* layout = nullptr);

void PutU16(QByteArray& image, qsizetype at, std::uint16_t value);
void PutU32(QByteArray& image, qsizetype at, std::uint32_t value);

} // namespace trawlex::test

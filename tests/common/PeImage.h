#pragma once
// A minimal PE image with one resource section that holds a version resource,
// built byte by byte so the version reader can be tested without binaries.

#include <cstdint>

#include <QByteArray>

namespace trawlex::test {

struct TPeLayout {
    qsizetype OptionalHeader = 0;
    qsizetype SectionHeader = 0;
    qsizetype ResourceData = 0; // file offset of the resource root
    qsizetype DataEntry = 0;    // file offset of the version resource's data entry
    qsizetype VersionInfo = 0;  // file offset of VS_VERSIONINFO
};

QByteArray BuildPeImage(std::uint16_t major, std::uint16_t minor, std::uint16_t release, std::uint16_t build,
                        bool pe32Plus = false, TPeLayout* layout = nullptr);

void PutU16(QByteArray& image, qsizetype at, std::uint16_t value);
void PutU32(QByteArray& image, qsizetype at, std::uint32_t value);

} // namespace trawlex::test

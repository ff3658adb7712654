// The version-resource reader: the same bytes give the same answer from
// memory and from a file, and that answer is the one of a plain reader that
// looks every address up by scanning the section table from the top.
#include <cstdint>
#include <cstring>

#include <QByteArray>
#include <QString>

#include "fuzz/FuzzFiles.h"
#include "platform/PeVersion.h"

using namespace trawlex;
using trawlex::fuzz::Check;

namespace {

// Every read is a bounds-checked look at the input, every address lookup a
// scan of the section table, every directory entry two separate reads.
class TPlainReader {
public:
    // Stores only the pointer and size, so the bytes must outlive the reader.
    TPlainReader(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}

    bool Read(TPeFileVersion& version) {
        std::uint32_t peOffset = 0, peMagic = 0, root = 0, directoryCount = 0;
        std::uint16_t dosMagic = 0, sectionCount = 0, optionalSize = 0, magic = 0;
        // The checks need "MZ" at offset 0, and the 32-bit value at the offset read from 0x3C must
        // equal 0x4550, the "PE\0\0" signature.
        if (!U16(0, dosMagic) || dosMagic != 0x5A4D || !U32(0x3C, peOffset) || !U32(peOffset, peMagic) ||
            peMagic != 0x4550)
            return false;
        const std::uint64_t coff = std::uint64_t(peOffset) + 4, optional = coff + 20;
        if (!U16(coff + 2, sectionCount) || !U16(coff + 16, optionalSize) || !U16(optional, magic))
            return false;
        if (magic != 0x10B && magic != 0x20B)
            return false;
        // The data directory count sits at 92 for PE32 and at 108 for PE32+. The resource
        // directory is entry 2, 16 bytes past the first entry, so the optional header must reach
        // its 8 bytes.
        const std::uint64_t countAt = magic == 0x10B ? 92 : 108;
        if (optionalSize < countAt + 4 + 16 + 8 || !U32(optional + countAt, directoryCount) ||
            directoryCount <= 2 || !U32(optional + countAt + 4 + 16, root) || root == 0)
            return false;
        // The section table follows the optional header, 40 bytes per section, and Rva needs
        // FTable and FCount set first.
        FTable = optional + optionalSize;
        FCount = sectionCount;

        std::uint32_t names = 0, languages = 0, leaf = 0, dataRva = 0, dataSize = 0;
        // Walks three levels. First it wants type 16 as a subdirectory. Next it wants name 1, or
        // else the first subdirectory. Last it takes the first data entry of any language.
        if (!Find(root, 0, 16, false, true, names) || !Find(root, names, 1, true, true, languages) ||
            !Find(root, languages, -1, true, false, leaf))
            return false;
        // The leaf offset counts from the resource root, and the 8-byte data entry must lie below
        // 2^32.
        const std::uint64_t entry = std::uint64_t(root) + leaf;
        if (entry + 8 > 0xFFFFFFFFull || !RvaU32(std::uint32_t(entry), dataRva) ||
            !RvaU32(std::uint32_t(entry + 4), dataSize) || dataSize < 92)
            return false;
        const std::uint8_t* b = nullptr;
        if (!Rva(dataRva, 92, b))
            return false;
        const auto u16 = [&](int at) { return std::uint16_t(b[at] | b[at + 1] << 8); };
        const auto u32 = [&](int at) { return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16; };
        // The length at offset 0 must be at least 92 and at most the resource size, and the value
        // length at offset 2 must be at least 52. The fixed-info signature must sit at 40, after
        // the key and its padding, with the version words at 48 and 52.
        if (u16(0) < 92 || u16(0) > dataSize || u16(2) < 52 || u32(40) != 0xFEEF04BD)
            return false;
        const char key[] = "VS_VERSION_INFO";
        // Since sizeof key is 16, the terminating zero is compared too.
        for (int i = 0; i < int(sizeof key); ++i)
            if (u16(6 + 2 * i) != std::uint16_t(key[i]))
                return false;
        version.VersionMS = u32(48);
        version.VersionLS = u32(52);
        return true;
    }

private:
    bool Bytes(std::uint64_t at, std::size_t n, const std::uint8_t*& p) const {
        // Tests at first, so at + n is never computed and cannot overflow.
        if (at > FSize || n > FSize - at)
            return false;
        p = FData + at;
        return true;
    }
    bool U16(std::uint64_t at, std::uint16_t& v) const {
        const std::uint8_t* p = nullptr;
        if (!Bytes(at, 2, p))
            return false;
        v = std::uint16_t(p[0] | p[1] << 8);
        return true;
    }
    bool U32(std::uint64_t at, std::uint32_t& v) const {
        std::uint16_t lo = 0, hi = 0;
        if (!U16(at, lo) || !U16(at + 2, hi))
            return false;
        v = std::uint32_t(lo) | std::uint32_t(hi) << 16;
        return true;
    }
    bool Rva(std::uint32_t rva, std::size_t n, const std::uint8_t*& p) const {
        // The first section whose range holds rva decides the result, even when its raw data is
        // too short. Later sections are not tried. For example, address 0x1000 and rva 0x1100 map
        // to rawPointer + 0x100, which needs 0x100 + n ≤ rawSize.
        for (std::uint32_t i = 0; i < FCount; ++i) {
            const std::uint64_t h = FTable + std::uint64_t(i) * 40;
            std::uint32_t virtualSize = 0, address = 0, rawSize = 0, rawPointer = 0;
            if (!U32(h + 8, virtualSize) || !U32(h + 12, address) || !U32(h + 16, rawSize) ||
                !U32(h + 20, rawPointer))
                return false;
            // A zero VirtualSize falls back to the raw size.
            const std::uint64_t extent = virtualSize ? virtualSize : rawSize;
            if (rva < address || rva - address >= extent)
                continue;
            const std::uint64_t within = rva - address;
            return within + n <= rawSize && Bytes(rawPointer + within, n, p);
        }
        return false;
    }
    bool RvaU16(std::uint32_t rva, std::uint16_t& v) const {
        const std::uint8_t* p = nullptr;
        if (!Rva(rva, 2, p))
            return false;
        v = std::uint16_t(p[0] | p[1] << 8);
        return true;
    }
    bool RvaU32(std::uint32_t rva, std::uint32_t& v) const {
        const std::uint8_t* p = nullptr;
        if (!Rva(rva, 4, p))
            return false;
        v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
            std::uint32_t(p[3]) << 24;
        return true;
    }
    // The high bit of target marks a subdirectory, and only entries of the requested kind count.
    // Named entries (high bit in name) never match an id but can serve as the fallback first
    // entry. With wanted < 0, or a missing id when anyWhenMissing is set, the first entry of that
    // kind is returned.
    bool Find(std::uint32_t root, std::uint32_t dirOffset, long wanted, bool anyWhenMissing,
              bool subdirectory, std::uint32_t& offset) const {
        const std::uint64_t dir = std::uint64_t(root) + dirOffset;
        std::uint16_t named = 0, ids = 0;
        if (dir + 16 > 0xFFFFFFFFull || !RvaU16(std::uint32_t(dir + 12), named) ||
            !RvaU16(std::uint32_t(dir + 14), ids))
            return false;
        const std::uint32_t count = std::uint32_t(named) + ids;
        // Caps the entry count at 4096.
        if (count > 4096)
            return false;
        bool haveFirst = false;
        std::uint32_t first = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t entry = dir + 16 + std::uint64_t(i) * 8;
            std::uint32_t name = 0, target = 0;
            if (entry + 8 > 0xFFFFFFFFull || !RvaU32(std::uint32_t(entry), name) ||
                !RvaU32(std::uint32_t(entry + 4), target))
                return false;
            if (bool(target & 0x80000000u) != subdirectory)
                continue;
            if (wanted >= 0 && !(name & 0x80000000u) && name == std::uint32_t(wanted)) {
                offset = target & 0x7FFFFFFFu;
                return true;
            }
            if (!haveFirst) {
                haveFirst = true;
                first = target & 0x7FFFFFFFu;
            }
        }
        if (!haveFirst || (wanted >= 0 && !anyWhenMissing))
            return false;
        offset = first;
        return true;
    }

    const std::uint8_t* FData;
    std::size_t FSize;
    std::uint64_t FTable = 0;
    std::uint32_t FCount = 0;
};

bool Same(const TPeFileVersion& a, const TPeFileVersion& b) {
    return a.VersionMS == b.VersionMS && a.VersionLS == b.VersionLS;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The preset {1,1} shows whether a failed read resets the version to its default.
    TPeFileVersion inMemory{1, 1};
    const bool memoryOk = ReadPeFileVersion(reinterpret_cast<const char*>(data), size, inMemory);
    Check(memoryOk || Same(inMemory, TPeFileVersion()));

    TPeFileVersion plain;
    Check(TPlainReader(data, size).Read(plain) == memoryOk);
    Check(!memoryOk || Same(plain, inMemory));

    // Static, so every input overwrites the same scratch file.
    static const QString file = fuzz::ScratchFolder() + QStringLiteral("image.dll");
    fuzz::WriteWhole(file, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    TPeFileVersion fromFile{2, 2};
    Check(ReadPeFileVersionOfFile(file, fromFile) == memoryOk);
    // Holds even on failure, so the file path must reset fromFile to the same value as the memory
    // path.
    Check(Same(fromFile, inMemory));
    return 0;
}

#include "platform/PeVersion.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileOperations.h"

namespace trawlex {

namespace {

constexpr std::uint16_t DosSignature = 0x5A4D;    // "MZ"
constexpr std::uint32_t PeSignature = 0x00004550; // "PE\0\0"
constexpr std::uint16_t Pe32Magic = 0x10B;
constexpr std::uint16_t Pe32PlusMagic = 0x20B;
constexpr std::uint32_t ResourceDirectoryIndex = 2;
constexpr std::uint32_t RtVersion = 16;
constexpr std::uint32_t VersionInfoId = 1;
constexpr std::uint32_t FixedFileInfoSignature = 0xFEEF04BD;
constexpr std::uint32_t SubdirectoryFlag = 0x80000000;
constexpr std::uint32_t MaxDirectoryEntries = 4096;

std::uint16_t LoadU16(const unsigned char* b) {
    return std::uint16_t(b[0] | (b[1] << 8));
}

std::uint32_t LoadU32(const unsigned char* b) {
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
           (std::uint32_t(b[3]) << 24);
}

// Reads a little-endian value through any byte reader.
template <typename TValue, typename TRead> bool LoadValue(TRead read, TValue& value) {
    unsigned char b[sizeof(TValue)];
    if (!read(b, sizeof b))
        return false;
    if constexpr (sizeof(TValue) == 2)
        value = LoadU16(b);
    else
        value = LoadU32(b);
    return true;
}

// Random access to the image's bytes; a read that does not lie wholly inside
// the image fails.
class TImageReader {
public:
    virtual ~TImageReader() = default;
    virtual bool Read(std::uint64_t offset, void* out, std::size_t count) const = 0;

    template <typename TValue> bool Value(std::uint64_t offset, TValue& value) const {
        return LoadValue([&](unsigned char* b, std::size_t n) { return Read(offset, b, n); }, value);
    }
    bool U16(std::uint64_t offset, std::uint16_t& value) const { return Value(offset, value); }
    bool U32(std::uint64_t offset, std::uint32_t& value) const { return Value(offset, value); }
};

class TBufferReader final : public TImageReader {
public:
    TBufferReader(const char* data, std::size_t size) : FData(data), FSize(size) {}
    bool Read(std::uint64_t offset, void* out, std::size_t count) const override {
        if (offset > FSize || count > FSize - offset)
            return false;
        std::memcpy(out, FData + offset, count);
        return true;
    }

private:
    const char* FData;
    std::size_t FSize;
};

class TFileReader final : public TImageReader {
public:
    TFileReader(int fd, std::uint64_t size) : FFd(fd), FSize(size) {}
    bool Read(std::uint64_t offset, void* out, std::size_t count) const override {
        if (offset > FSize || count > FSize - offset)
            return false;
        return ReadFullyAt(FFd, out, count, std::int64_t(offset)) == std::int64_t(count);
    }

private:
    int FFd;
    std::uint64_t FSize;
};

struct TSection {
    std::uint32_t VirtualAddress = 0;
    std::uint32_t VirtualSize = 0;
    std::uint32_t RawSize = 0;
    std::uint32_t RawPointer = 0;
};

class TPeImage {
public:
    explicit TPeImage(const TImageReader& reader) : FReader(reader) {}

    bool Open(std::uint32_t& resourceRva) {
        std::uint16_t dosMagic = 0;
        std::uint32_t peOffset = 0;
        if (!FReader.U16(0, dosMagic) || dosMagic != DosSignature || !FReader.U32(0x3C, peOffset))
            return false;
        std::uint32_t peMagic = 0;
        std::uint16_t sectionCount = 0, optionalSize = 0, optionalMagic = 0;
        const std::uint64_t coff = std::uint64_t(peOffset) + 4;
        if (!FReader.U32(peOffset, peMagic) || peMagic != PeSignature ||
            !FReader.U16(coff + 2, sectionCount) || !FReader.U16(coff + 16, optionalSize))
            return false;
        const std::uint64_t optional = coff + 20;
        if (!FReader.U16(optional, optionalMagic))
            return false;
        std::uint64_t countOffset = 0;
        if (optionalMagic == Pe32Magic)
            countOffset = 92;
        else if (optionalMagic == Pe32PlusMagic)
            countOffset = 108;
        else
            return false;
        const std::uint64_t directories = countOffset + 4;
        const std::uint64_t resourceEntry = directories + 8 * ResourceDirectoryIndex;
        std::uint32_t directoryCount = 0;
        if (optionalSize < resourceEntry + 8 || !FReader.U32(optional + countOffset, directoryCount) ||
            directoryCount <= ResourceDirectoryIndex || !FReader.U32(optional + resourceEntry, resourceRva) ||
            resourceRva == 0)
            return false;
        FSectionTable = optional + optionalSize;
        FSectionCount = sectionCount;
        return true;
    }

    // Reads Count bytes at a relative virtual address; they must lie in the
    // file data of one section.
    bool ReadRva(std::uint32_t rva, void* out, std::size_t count) const {
        for (std::uint32_t i = 0; i < FSectionCount; ++i) {
            TSection s;
            if (!ReadSection(i, s))
                return false;
            if (rva < s.VirtualAddress)
                continue;
            const std::uint64_t within = std::uint64_t(rva) - s.VirtualAddress;
            const std::uint64_t extent = s.VirtualSize ? s.VirtualSize : s.RawSize;
            if (within >= extent)
                continue;
            if (within + count > s.RawSize)
                return false;
            return FReader.Read(std::uint64_t(s.RawPointer) + within, out, count);
        }
        return false;
    }
    template <typename TValue> bool RvaValue(std::uint32_t rva, TValue& value) const {
        return LoadValue([&](unsigned char* b, std::size_t n) { return ReadRva(rva, b, n); }, value);
    }
    bool RvaU16(std::uint32_t rva, std::uint16_t& value) const { return RvaValue(rva, value); }
    bool RvaU32(std::uint32_t rva, std::uint32_t& value) const { return RvaValue(rva, value); }

private:
    bool ReadSection(std::uint32_t index, TSection& s) const {
        const std::uint64_t at = FSectionTable + std::uint64_t(index) * 40;
        return FReader.U32(at + 8, s.VirtualSize) && FReader.U32(at + 12, s.VirtualAddress) &&
               FReader.U32(at + 16, s.RawSize) && FReader.U32(at + 20, s.RawPointer);
    }

    const TImageReader& FReader;
    std::uint64_t FSectionTable = 0;
    std::uint32_t FSectionCount = 0;
};

// One step down the resource tree: the entry of the directory at DirOffset
// (relative to the resource root) whose id is WantedId, or the first entry
// when WantedId is negative or absent and AnyWhenMissing. Subdirectory says
// what kind of entry is expected. Offset receives the target's offset.
bool FindResourceEntry(const TPeImage& image, std::uint32_t root, std::uint32_t dirOffset, long wantedId,
                       bool anyWhenMissing, bool subdirectory, std::uint32_t& offset) {
    std::uint16_t named = 0, ids = 0;
    const std::uint64_t dir = std::uint64_t(root) + dirOffset;
    if (dir + 16 > 0xFFFFFFFFull || !image.RvaU16(std::uint32_t(dir + 12), named) ||
        !image.RvaU16(std::uint32_t(dir + 14), ids))
        return false;
    const std::uint32_t count = std::uint32_t(named) + ids;
    if (count > MaxDirectoryEntries)
        return false;
    bool haveFirst = false;
    std::uint32_t first = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t entry = dir + 16 + std::uint64_t(i) * 8;
        std::uint32_t name = 0, target = 0;
        if (entry + 8 > 0xFFFFFFFFull || !image.RvaU32(std::uint32_t(entry), name) ||
            !image.RvaU32(std::uint32_t(entry + 4), target))
            return false;
        if (((target & SubdirectoryFlag) != 0) != subdirectory)
            continue;
        const std::uint32_t targetOffset = target & ~SubdirectoryFlag;
        if (wantedId >= 0 && (name & SubdirectoryFlag) == 0 && name == std::uint32_t(wantedId)) {
            offset = targetOffset;
            return true;
        }
        if (!haveFirst) {
            haveFirst = true;
            first = targetOffset;
        }
    }
    if (!haveFirst || (wantedId >= 0 && !anyWhenMissing))
        return false;
    offset = first;
    return true;
}

bool ReadVersion(const TImageReader& reader, TPeFileVersion& version) {
    TPeImage image(reader);
    std::uint32_t root = 0;
    if (!image.Open(root))
        return false;
    // type RT_VERSION -> name (VS_VERSION_INFO, else the first) -> the first language
    std::uint32_t names = 0, languages = 0, dataEntry = 0;
    if (!FindResourceEntry(image, root, 0, RtVersion, false, true, names) ||
        !FindResourceEntry(image, root, names, VersionInfoId, true, true, languages) ||
        !FindResourceEntry(image, root, languages, -1, true, false, dataEntry))
        return false;
    const std::uint64_t entry = std::uint64_t(root) + dataEntry;
    std::uint32_t dataRva = 0, dataSize = 0;
    if (entry + 8 > 0xFFFFFFFFull || !image.RvaU32(std::uint32_t(entry), dataRva) ||
        !image.RvaU32(std::uint32_t(entry + 4), dataSize))
        return false;

    // VS_VERSIONINFO: length, value length, type, the key "VS_VERSION_INFO" in
    // UTF-16 with its terminator, padding to 32 bits, then VS_FIXEDFILEINFO.
    constexpr std::size_t KeyOffset = 6;
    constexpr std::size_t ValueOffset = 40;
    constexpr std::size_t FixedInfoSize = 52;
    constexpr std::size_t Needed = ValueOffset + FixedInfoSize;
    if (dataSize < Needed)
        return false;
    unsigned char block[Needed];
    if (!image.ReadRva(dataRva, block, Needed))
        return false;
    const auto u16 = [&](std::size_t at) { return LoadU16(block + at); };
    const auto u32 = [&](std::size_t at) { return LoadU32(block + at); };
    if (u16(0) < Needed || u16(0) > dataSize || u16(2) < FixedInfoSize)
        return false;
    static const char key[] = "VS_VERSION_INFO";
    for (std::size_t i = 0; i < sizeof key; ++i) // with the terminator
        if (u16(KeyOffset + 2 * i) != std::uint16_t(key[i]))
            return false;
    if (u32(ValueOffset) != FixedFileInfoSignature)
        return false;
    version.VersionMS = u32(ValueOffset + 8);
    version.VersionLS = u32(ValueOffset + 12);
    return true;
}

} // namespace

bool ReadPeFileVersion(const char* data, std::size_t size, TPeFileVersion& version) {
    version = TPeFileVersion();
    if (!data)
        return false;
    TBufferReader reader(data, size);
    return ReadVersion(reader, version);
}

bool ReadPeFileVersionOfFile(const QString& fileName, TPeFileVersion& version) {
    version = TPeFileVersion();
    const int fd = OpenRegularFileForReading(fileName);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = false;
    if (fstat(fd, &st) == 0) {
        TFileReader reader(fd, std::uint64_t(st.st_size));
        ok = ReadVersion(reader, version);
    }
    close(fd);
    if (!ok)
        version = TPeFileVersion();
    return ok;
}

} // namespace trawlex

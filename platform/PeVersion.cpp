#include "platform/PeVersion.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <queue>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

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
    explicit TImageReader(std::uint64_t size) : FSize(size) {}
    virtual ~TImageReader() = default;
    std::uint64_t Size() const { return FSize; }
    bool Read(std::uint64_t offset, void* out, std::size_t count) const {
        return offset <= FSize && count <= FSize - offset && ReadInside(offset, out, count);
    }

    template <typename TValue> bool Value(std::uint64_t offset, TValue& value) const {
        return LoadValue([&](unsigned char* b, std::size_t n) { return Read(offset, b, n); }, value);
    }
    bool U16(std::uint64_t offset, std::uint16_t& value) const { return Value(offset, value); }
    bool U32(std::uint64_t offset, std::uint32_t& value) const { return Value(offset, value); }

protected:
    virtual bool ReadInside(std::uint64_t offset, void* out, std::size_t count) const = 0;

private:
    std::uint64_t FSize;
};

class TBufferReader final : public TImageReader {
public:
    TBufferReader(const char* data, std::size_t size) : TImageReader(size), FData(data) {}

protected:
    bool ReadInside(std::uint64_t offset, void* out, std::size_t count) const override {
        std::memcpy(out, FData + offset, count);
        return true;
    }

private:
    const char* FData;
};

class TFileReader final : public TImageReader {
public:
    TFileReader(int fd, std::uint64_t size) : TImageReader(size), FFd(fd) {}

protected:
    bool ReadInside(std::uint64_t offset, void* out, std::size_t count) const override {
        return ReadFullyAt(FFd, out, count, std::int64_t(offset)) == std::int64_t(count);
    }

private:
    int FFd;
};

constexpr std::size_t SectionHeaderSize = 40;

struct TSection {
    std::uint32_t VirtualAddress = 0;
    std::uint32_t VirtualSize = 0;
    std::uint32_t RawSize = 0;
    std::uint32_t RawPointer = 0;
};

// Where the file data of a relative virtual address lies.
struct TRvaSpan {
    std::uint64_t FileOffset = 0;
    std::uint64_t RawBytes = 0;   // file data of the section from there on
    std::uint64_t OwnedBytes = 0; // addresses from there on that the same section answers for
};

// The section table, read once. A section answers for the addresses from its
// virtual address to its virtual size (its raw size when that is 0); where
// sections overlap, the first in table order answers, as a scan of the table
// from the top would find. The table becomes a sorted list of disjoint address
// ranges, so each lookup costs a binary search however many sections there are.
class TSectionMap {
public:
    // Only section headers that lie wholly inside the image count: a lookup
    // that reaches past them fails either way.
    bool Load(const TImageReader& reader, std::uint64_t table, std::uint32_t count) {
        const std::uint64_t room = table < reader.Size() ? (reader.Size() - table) / SectionHeaderSize : 0;
        count = std::uint32_t(std::min<std::uint64_t>(count, room));
        if (count == 0)
            return true;
        std::vector<unsigned char> bytes(std::size_t(count) * SectionHeaderSize);
        if (!reader.Read(table, bytes.data(), bytes.size()))
            return false;
        FSections.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const unsigned char* h = bytes.data() + std::size_t(i) * SectionHeaderSize;
            FSections[i] = {LoadU32(h + 12), LoadU32(h + 8), LoadU32(h + 16), LoadU32(h + 20)};
        }
        BuildRanges();
        return true;
    }

    bool Locate(std::uint32_t rva, TRvaSpan& span) const {
        auto next = std::upper_bound(FRanges.begin(), FRanges.end(), std::uint64_t(rva),
                                     [](std::uint64_t a, const TRange& r) { return a < r.Start; });
        if (next == FRanges.begin())
            return false;
        const TRange& range = *--next;
        if (rva >= range.End)
            return false;
        const TSection& s = FSections[range.Section];
        const std::uint64_t within = std::uint64_t(rva) - s.VirtualAddress;
        span.FileOffset = std::uint64_t(s.RawPointer) + within;
        span.RawBytes = within < s.RawSize ? s.RawSize - within : 0;
        span.OwnedBytes = range.End - rva;
        return true;
    }

private:
    struct TRange {
        std::uint64_t Start = 0;
        std::uint64_t End = 0; // exclusive
        std::uint32_t Section = 0;
    };

    static std::uint64_t Extent(const TSection& s) { return s.VirtualSize ? s.VirtualSize : s.RawSize; }

    // A sweep over the section boundaries in address order, keeping the
    // sections that cover the current address in a heap ordered by table index.
    void BuildRanges() {
        std::vector<std::uint32_t> byStart;
        std::vector<std::uint64_t> bounds;
        for (std::uint32_t i = 0; i < FSections.size(); ++i) {
            const TSection& s = FSections[i];
            if (Extent(s) == 0)
                continue;
            byStart.push_back(i);
            bounds.push_back(s.VirtualAddress);
            bounds.push_back(std::uint64_t(s.VirtualAddress) + Extent(s));
        }
        std::sort(byStart.begin(), byStart.end(), [&](std::uint32_t a, std::uint32_t b) {
            return FSections[a].VirtualAddress < FSections[b].VirtualAddress;
        });
        std::sort(bounds.begin(), bounds.end());
        bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
        using TActive = std::pair<std::uint32_t, std::uint64_t>; // index, end
        std::priority_queue<TActive, std::vector<TActive>, std::greater<TActive>> active;
        std::size_t nextStart = 0;
        for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
            const std::uint64_t at = bounds[k];
            for (; nextStart < byStart.size() && FSections[byStart[nextStart]].VirtualAddress == at;
                 ++nextStart) {
                const std::uint32_t i = byStart[nextStart];
                active.push({i, at + Extent(FSections[i])});
            }
            while (!active.empty() && active.top().second <= at)
                active.pop();
            if (active.empty())
                continue;
            const std::uint32_t owner = active.top().first;
            if (!FRanges.empty() && FRanges.back().End == at && FRanges.back().Section == owner)
                FRanges.back().End = bounds[k + 1];
            else
                FRanges.push_back({at, bounds[k + 1], owner});
        }
    }

    std::vector<TSection> FSections;
    std::vector<TRange> FRanges; // sorted by address, disjoint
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
        return FSections.Load(FReader, optional + optionalSize, sectionCount);
    }

    bool Locate(std::uint32_t rva, TRvaSpan& span) const { return FSections.Locate(rva, span); }

    // Reads Count bytes at a relative virtual address; they must lie in the
    // file data of the section that answers for the address.
    bool ReadRva(std::uint32_t rva, void* out, std::size_t count) const {
        TRvaSpan span;
        return Locate(rva, span) && count <= span.RawBytes && FReader.Read(span.FileOffset, out, count);
    }
    std::uint64_t FileBytesFrom(std::uint64_t fileOffset) const {
        return fileOffset < FReader.Size() ? FReader.Size() - fileOffset : 0;
    }
    bool ReadAt(std::uint64_t fileOffset, void* out, std::size_t count) const {
        return FReader.Read(fileOffset, out, count);
    }
    template <typename TValue> bool RvaValue(std::uint32_t rva, TValue& value) const {
        return LoadValue([&](unsigned char* b, std::size_t n) { return ReadRva(rva, b, n); }, value);
    }
    bool RvaU16(std::uint32_t rva, std::uint16_t& value) const { return RvaValue(rva, value); }
    bool RvaU32(std::uint32_t rva, std::uint32_t& value) const { return RvaValue(rva, value); }

private:
    const TImageReader& FReader;
    TSectionMap FSections;
};

constexpr std::size_t EntrySize = 8;

// Reads directory entries from Rva on, as many as one read can take (all of
// them in any sane image): each entry's two fields must lie where the section
// answering for them holds file data. Gives at least one entry, or false.
bool ReadEntries(const TPeImage& image, std::uint32_t rva, std::uint32_t wanted,
                 std::vector<std::uint32_t>& fields) {
    TRvaSpan span;
    if (!image.Locate(rva, span))
        return false;
    // Entries must also end below 4 GiB and inside the file.
    const std::uint64_t below4G = (0xFFFFFFFFull - rva) / EntrySize;
    const std::uint64_t inFile = image.FileBytesFrom(span.FileOffset) / EntrySize;
    const std::uint64_t whole =
        std::min({span.RawBytes / EntrySize, span.OwnedBytes / EntrySize, below4G, inFile});
    if (whole == 0) {
        // An entry that straddles the end of a range: read field by field.
        fields.resize(2);
        return image.RvaU32(rva, fields[0]) && image.RvaU32(rva + 4, fields[1]);
    }
    const std::uint32_t n = std::uint32_t(std::min<std::uint64_t>(wanted, whole));
    std::vector<unsigned char> bytes(std::size_t(n) * EntrySize);
    if (!image.ReadAt(span.FileOffset, bytes.data(), bytes.size()))
        return false;
    fields.resize(std::size_t(n) * 2);
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i] = LoadU32(bytes.data() + 4 * i);
    return true;
}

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
    std::vector<std::uint32_t> fields;
    for (std::uint32_t i = 0; i < count;) {
        const std::uint64_t entry = dir + 16 + std::uint64_t(i) * EntrySize;
        if (entry + EntrySize > 0xFFFFFFFFull || !ReadEntries(image, std::uint32_t(entry), count - i, fields))
            return false;
        for (std::size_t f = 0; f < fields.size(); f += 2, ++i) {
            const std::uint32_t name = fields[f], target = fields[f + 1];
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
    const int fd = OpenFileContentsForReading(fileName);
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

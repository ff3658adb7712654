#include "search/HashPass.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include <QElapsedTimer>

#include "core/Messages.h"
#include "core/PathUtils.h"
#include "core/StringList.h"
#include "platform/DirectoryListing.h"
#include "platform/FileOperations.h"
#include "platform/PathCodec.h"
#include "platform/ScopeExit.h"
#include "platform/UniqueFd.h"
#include "platform/WinTypes.h"
#include "search/MessageSink.h"
#include "search/ProgressSink.h"
#include "search/ReadAheadPool.h"
#include "search/ResultRows.h"
#include "search/SearchRun.h"

namespace trawlex {

// A found file to open: its name and whether the walk saw it as a regular file.
struct TFoundFile {
    QString Name;
    bool SeenRegular = false;
};

namespace {

constexpr std::int64_t MiB = 1 << 20;
// The bytes compared at each end of a file to prove it unique.
constexpr std::int64_t EdgeBlock = 4096;
// Files looked at by one job of the look at their ends.
constexpr int FilesPerLook = 64;
// The system's usual first read-ahead: a file no larger is read in one go
// anyway, and a hint about it is only a wasted system call.
constexpr std::int64_t ReadAheadWindow = 128 << 10;

// What a file starts and ends with, as far as telling it from another file
// of its size goes; equal contents always give equal keys.
struct TEdgeKey {
    std::int64_t Size = 0;
    std::size_t Head = 0;
    std::size_t Tail = 0;
    bool operator==(const TEdgeKey&) const = default;
};

struct TEdgeKeyHash {
    std::size_t operator()(const TEdgeKey& aKey) const {
        std::size_t h = std::hash<std::int64_t>()(aKey.Size);
        h ^= aKey.Head + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h ^= aKey.Tail + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};

TFoundFile FoundFile(const TTreeData& aData) {
    return {aData.Filename, SeenAsRegularFile(aData)};
}

std::size_t BytesHash(const unsigned char* aData, std::int64_t aLength) {
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(aData), std::size_t(aLength)));
}

} // namespace

// Opens the found files one after another relative to their folder, which
// stays open while the next file lies in it too: a file then costs no lookup
// of its folder's path. Each opener serves one thread for one stretch of work.
class TFolderOpener {
public:
    // The file's contents with the open file's status in aStat; -1 with errno
    // set. A file the walk saw as a regular one (aSeenRegular) is opened at
    // once and looked at through its descriptor; anything else is looked at
    // first, as OpenFileContentsForReading does, as it may be a device.
    int Open(const QString& aFilename, bool aSeenRegular, struct stat& aStat) {
        QByteArray path;
        if (!EncodeFileName(aFilename, path) || path.isEmpty()) {
            errno = ENOENT;
            return -1;
        }
        TFolderAndName split = SplitFolderAndName(path);
        if (split.Folder != FFolder) {
            // A file alone in its folder costs one lookup of its path either
            // way: the folder is opened for the second file in a row.
            FFolder = std::move(split.Folder);
            FFd.Reset();
            FTried = false;
        } else if (!FTried) {
            FTried = true;
            FFd.Reset(OpenDirectoryDescriptor(FFolder));
        }
        // A folder that cannot be listed may still let its files be opened.
        if (!FFd || split.Name.isEmpty() || split.Name == "." || split.Name == "..")
            return aSeenRegular ? OpenSeenRegularFile(aFilename, aStat, FNotRegular)
                                : OpenFileContentsForReading(aFilename, &aStat);
        return aSeenRegular ? OpenSeenRegularFileAt(FFd.Get(), split.Name.constData(), aStat, FNotRegular)
                            : OpenRegularFileAt(FFd.Get(), split.Name.constData(), false, &aStat);
    }

private:
    QByteArray FFolder;
    TUniqueFd FFd;
    bool FTried = false;
    bool FNotRegular = false;
};

namespace {

// ReadFullyAt of aWant bytes, where aWant may ask for one byte beyond aLength,
// the end the file should have, so that one that grew is seen: a read that
// stops at that end is taken as the end, and a file that ends where it should
// costs one read call, not two.
std::int64_t ReadSliceAt(int aFd, unsigned char* aBuffer, std::int64_t aLength, std::int64_t aWant,
                         std::int64_t aOffset) {
    if (aWant <= aLength)
        return ReadFullyAt(aFd, aBuffer, std::size_t(aWant), aOffset);
    std::int64_t got = 0;
    while (got < aWant) {
        const ssize_t n = ::pread(aFd, aBuffer + got, std::size_t(aWant - got), off_t(aOffset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += n;
        if (got == aLength)
            break;
    }
    return got;
}

// What a look at a file's ends found: its key, or none when it could not be
// read as the walk found it. A file no larger than its two ends is read
// whole, so its digest is taken at once into aDigest: the digest of nothing
// for an empty file, which is opened and closed, never read.
std::optional<TEdgeKey> EdgeKeyOf(TFolderOpener& aOpener, const TFoundFile& aFile, std::int64_t aSize,
                                  std::vector<unsigned char>& aBuffer, THasher& aHasher, THashTypes aHashType,
                                  TDigest& aDigest) {
    struct stat st;
    const TUniqueFd fd(aOpener.Open(aFile.Name, aFile.SeenRegular, st));
    // A file that changed since the walk is left to the hashing, which tells it.
    if (!fd || st.st_size != aSize)
        return std::nullopt;
    TEdgeKey key;
    key.Size = st.st_size;
    // Only the two ends are wanted: no read-ahead beyond them, where the
    // read-ahead would bring more than the file's first window.
    if (key.Size > ReadAheadWindow)
        ::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_RANDOM);
    if (key.Size <= 2 * EdgeBlock) {
        // One byte more is asked for, which a file that grew since gives.
        if (key.Size > 0 && ReadSliceAt(fd.Get(), aBuffer.data(), key.Size, key.Size + 1, 0) != key.Size)
            return std::nullopt;
        key.Head = BytesHash(aBuffer.data(), key.Size);
        if (aHasher.Init(aHashType) && aHasher.Update(aBuffer.data(), std::size_t(key.Size)))
            aDigest = aHasher.FinalDigest();
        return key;
    }
    if (ReadFullyAt(fd.Get(), aBuffer.data(), std::size_t(EdgeBlock), 0) != EdgeBlock ||
        ReadFullyAt(fd.Get(), aBuffer.data() + EdgeBlock, std::size_t(EdgeBlock), key.Size - EdgeBlock) !=
            EdgeBlock)
        return std::nullopt;
    key.Head = BytesHash(aBuffer.data(), EdgeBlock);
    key.Tail = BytesHash(aBuffer.data() + EdgeBlock, EdgeBlock);
    return key;
}

// Reads aLength bytes at aOffset into aBuffer and feeds them to the hasher,
// in slices small enough to be hashed while they are still in the processor's
// cache; False when the file ends early or cannot be read, with aError
// telling why. With aLast the final read asks for one byte more, which a
// file that grew meanwhile gives (aBuffer holds a byte beyond aLength).
bool ReadAndHash(int aFd, unsigned char* aBuffer, std::int64_t aLength, std::int64_t aOffset,
                 THasher& aHasher, bool aLast, int& aError) {
    constexpr std::int64_t slice = 128 << 10;
    for (std::int64_t done = 0; done < aLength;) {
        const std::int64_t n = std::min(aLength - done, slice);
        const std::int64_t want = n + (aLast && done + n == aLength ? 1 : 0);
        const std::int64_t got = ReadSliceAt(aFd, aBuffer + done, n, want, aOffset + done);
        if (got != n) {
            aError = got < 0 ? errno : got > n ? FileChanged : FileEndedEarly;
            return false;
        }
        if (!aHasher.Update(aBuffer + done, std::size_t(n))) {
            aError = HashNotComputed;
            return false;
        }
        done += n;
    }
    return true;
}

// After a file of more than one chunk was read: it is still there with the
// size it was read at (0), or it changed meanwhile (FileChanged).
int StillAsRead(int aFd, std::int64_t aSize) {
    struct stat st;
    if (::fstat(aFd, &st) != 0)
        return errno;
    return st.st_nlink > 0 && st.st_size == aSize ? 0 : FileChanged;
}

// The hash table during a pass: a hash map of the counts, written back to the
// run's sorted list when the pass ends, so that a lookup during the pass does
// not cost a search through a locale-ordered list.
class TCounts {
public:
    explicit TCounts(TStringList& aTable) : FTable(aTable) {
        for (int i = 0; i < aTable.Count(); ++i)
            FCounts[aTable[i]] = aTable.Objects(i);
    }
    ~TCounts() { Store(); }
    TCounts(const TCounts&) = delete;
    TCounts& operator=(const TCounts&) = delete;

    // Counts one more row with the hash; True when an earlier row had it.
    // aHash becomes the text the table holds, so that the rows of one set
    // share one text.
    bool Add(QString& aHash) {
        const auto it = FCounts.try_emplace(aHash, 0).first;
        aHash = it->first;
        return ++it->second > 1;
    }
    void Remove(const QString& aHash) {
        const auto it = FCounts.find(aHash);
        if (it != FCounts.end() && --it->second <= 0)
            FCounts.erase(it);
    }

private:
    void Store() {
        std::vector<std::pair<QString, std::int64_t>> entries(FCounts.begin(), FCounts.end());
        // Hash texts are upper-case hexadecimal, whose locale order is their
        // code-unit order, so the list's own sort finds them in order.
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        const bool sorted = FTable.Sorted();
        FTable.Clear();
        FTable.SetSorted(false);
        for (const auto& [hash, count] : entries)
            FTable.AddObject(hash, count);
        FTable.SetSorted(sorted);
    }

    TStringList& FTable;
    std::unordered_map<QString, std::int64_t> FCounts;
};

// Reads and hashes the files of a pass ahead on the pool's worker threads, in
// the order the pass needs them, while the pass's own thread takes the
// results one by one in row order and keeps pumping messages. Files that may
// hold the same bytes (same size and ends) are taken a few at a time in one
// job: the first is hashed and the others are read alongside it and
// compared, so that a content is hashed about once per job; those that turn
// out to differ are then hashed each on its own. So every file is read at
// most twice and hashed at most once, however large its group, and a worker
// holds at most a few files open. A name of a file that another file of the
// pass reads is not read again. Jobs test the stop request before every
// chunk and close their files however they end.
class THashReadAhead {
public:
    // aSameAs names for each file an earlier file that may hold the same
    // bytes (-1: none). aSizes, when not empty, holds the size each file must
    // still have (the walk's): one that changed gets no hash.
    THashReadAhead(std::vector<TFoundFile> aNames, const std::vector<int>& aSameAs, std::vector<std::int64_t> aSizes,
                   THashTypes aHashType, int aThreads)
        : FFiles(aNames.size()), FJobOf(aNames.size(), -1), FSizes(std::move(aSizes)), FHashType(aHashType),
          FWorkers(std::size_t(aThreads)) {
        // The job that takes the next file of each group (by its first file).
        std::unordered_map<int, int> openJob;
        for (std::size_t i = 0; i < aNames.size(); ++i) {
            FFiles[i].Found = std::move(aNames[i]);
            int first = int(i);
            while (aSameAs[std::size_t(first)] >= 0)
                first = aSameAs[std::size_t(first)];
            int& job = openJob.try_emplace(first, -1).first->second;
            if (job < 0 || FJobs[std::size_t(job)].size() >= FilesPerJob) {
                job = int(FJobs.size());
                FJobs.emplace_back();
            }
            FJobs[std::size_t(job)].push_back(int(i));
            FJobOf[i] = job;
        }
        for (TWorker& worker : FWorkers) {
            worker.Lead.resize(std::size_t(Slice + 1));
            worker.Other.resize(std::size_t(Slice + 1));
        }
        FPool.emplace(
            int(FJobs.size()), aThreads,
            [this](int aWorker, int aJob, std::stop_token aStop) {
                HashJob(FJobs[std::size_t(aJob)], FWorkers[std::size_t(aWorker)], aStop);
            },
            Window);
    }
    THashReadAhead(const THashReadAhead&) = delete;
    THashReadAhead& operator=(const THashReadAhead&) = delete;

    // The hash of file aFile; aTick(bytes still to read) runs at least once
    // for a file that is not empty and then every few milliseconds while the
    // file's job runs; when it answers True the workers stop and the result
    // is empty. aError tells why a file that was not stopped got no hash.
    QString Take(int aFile, std::int64_t aSize, const std::function<bool(std::int64_t)>& aTick, int& aError) {
        aError = 0;
        TFile& file = FFiles[std::size_t(aFile)];
        bool ticked = false;
        const bool ran = FPool->Wait(FJobOf[std::size_t(aFile)], [&] {
            ticked = true;
            const std::int64_t size = file.Size.load() >= 0 ? file.Size.load() : aSize;
            return aTick(std::max<std::int64_t>(size - file.Done.load(), 0));
        });
        if (!ran)
            return QString();
        // A file that could not be opened is given up without an abort test.
        const std::int64_t size = file.Size.load();
        if (!ticked && size > 0 && aTick(size)) {
            FPool->Stop();
            return QString();
        }
        // An earlier file, whose job the pass has taken before.
        const TFile* source = &file;
        while (source->SameAs >= 0)
            source = &FFiles[std::size_t(source->SameAs)];
        if (source->Hash.isEmpty())
            aError = source->Error.load();
        return source->Hash;
    }

private:
    struct TFile {
        TFoundFile Found;
        QString Hash;
        // The earlier file whose hash this one shares (the same file under
        // another name, or the same bytes).
        int SameAs = -1;
        std::atomic<std::int64_t> Size{-1};
        std::atomic<std::int64_t> Done{0};
        // Why the file has no hash: an errno value, FileEndedEarly, FileChanged or HashNotComputed.
        std::atomic<int> Error{0};
    };
    // A file of a job while it is read alongside the first; closed however
    // the batch that holds it ends.
    struct TOpen {
        int File;
        TUniqueFd Fd;
    };
    // What each worker thread reads and hashes with.
    struct TWorker {
        THasher Hasher;
        std::vector<unsigned char> Lead;
        std::vector<unsigned char> Other;
    };
    // Jobs started beyond the one the pass waits for: enough to keep every
    // worker busy, few enough that an abort wastes little.
    static constexpr int Window = 64;
    // Bytes read at a time: hashed or compared while still in the processor's cache.
    static constexpr std::int64_t Slice = 128 << 10;
    // Files of one group taken by one job: a large group is spread over the
    // workers, and its content is hashed once per job.
    static constexpr std::size_t FilesPerJob = 16;
    // Files of a job open at once beside the first.
    static constexpr std::size_t OpenAtOnce = 7;

    // Opens a file of the pass, unless it is another name of a file met
    // before or no longer has the size it had.
    TUniqueFd Open(int aFile, TFolderOpener& aOpener) {
        TFile& file = FFiles[std::size_t(aFile)];
        struct stat st;
        TUniqueFd fd(aOpener.Open(file.Found.Name, file.Found.SeenRegular, st));
        if (!fd) {
            file.Error.store(errno);
            return fd;
        }
        if (!FSizes.empty() && st.st_size != FSizes[std::size_t(aFile)]) {
            file.Error.store(FileChanged);
            return TUniqueFd();
        }
        file.Error.store(0);
        file.Size.store(st.st_size);
        {
            std::lock_guard lock(FMutex);
            // A file only ever takes the result of an earlier file, which
            // the pass has taken before: no file waits on a later one.
            const auto [it, added] = FLinks.try_emplace({st.st_dev, st.st_ino}, aFile);
            if (!added && it->second < aFile) {
                file.SameAs = it->second;
                return TUniqueFd();
            }
            if (!added)
                it->second = aFile;
        }
        if (st.st_size > ReadAheadWindow)
            ::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        return fd;
    }

    void HashJob(const std::vector<int>& aJob, TWorker& aWorker, const std::stop_token& aStop) {
        TFolderOpener opener;
        std::vector<int> others(aJob.begin() + 1, aJob.end());
        std::vector<int> differ;
        if (TUniqueFd lead = Open(aJob.front(), opener))
            ReadRound(aJob.front(), lead.Get(), others, differ, aWorker, opener, aStop);
        else
            differ = std::move(others);
        for (const int file : differ) {
            if (aStop.stop_requested())
                return;
            if (FFiles[std::size_t(file)].SameAs >= 0)
                continue;
            if (TUniqueFd fd = Open(file, opener))
                HashAlone(file, fd.Get(), aWorker, aStop);
        }
    }

    // Whether the file, read to aSize, may be trusted: with sizes to keep, a
    // file of more than one chunk is looked at once more, since it had time
    // to change or go while it was read.
    int CheckAfterReading(int aFd, std::int64_t aSize) const {
        return !FSizes.empty() && aSize > HashChunkSize ? StillAsRead(aFd, aSize) : 0;
    }
    // The final read of a file asks for one byte more where the file must
    // keep its size, so that one that grew is seen.
    std::int64_t Want(std::int64_t aOffset, std::int64_t aLength, std::int64_t aSize) const {
        return aLength + (!FSizes.empty() && aOffset + aLength == aSize ? 1 : 0);
    }

    // Hashes one file on its own.
    void HashAlone(int aFile, int aFd, TWorker& aWorker, const std::stop_token& aStop) {
        TFile& file = FFiles[std::size_t(aFile)];
        const std::int64_t size = file.Size.load();
        if (!aWorker.Hasher.Init(FHashType)) {
            file.Error.store(HashNotComputed);
            return;
        }
        for (std::int64_t offset = 0; offset < size;) {
            if (offset % HashChunkSize == 0 && aStop.stop_requested())
                return;
            const std::int64_t n = std::min(size - offset, Slice);
            const std::int64_t got =
                ReadSliceAt(aFd, aWorker.Lead.data(), n, Want(offset, n, size), offset);
            if (got != n) {
                file.Error.store(got < 0 ? errno : got > n ? FileChanged : FileEndedEarly);
                return;
            }
            if (!aWorker.Hasher.Update(aWorker.Lead.data(), std::size_t(n))) {
                file.Error.store(HashNotComputed);
                return;
            }
            offset += n;
            file.Done.store(offset);
        }
        if (const int error = CheckAfterReading(aFd, size)) {
            file.Error.store(error);
            return;
        }
        file.Hash = aWorker.Hasher.Final();
        if (file.Hash.isEmpty())
            file.Error.store(HashNotComputed);
    }

    // Hashes the lead and compares the others with it, a few at a time. The
    // others found equal share its hash; the rest go to aDiffer, all of them
    // that are left when the lead cannot be read in full (without a hash
    // unless it was read once before).
    void ReadRound(int aLead, int aLeadFd, const std::vector<int>& aOthers, std::vector<int>& aDiffer,
                   TWorker& aWorker, TFolderOpener& aOpener, const std::stop_token& aStop) {
        TFile& lead = FFiles[std::size_t(aLead)];
        const std::int64_t size = lead.Size.load();
        bool hashed = false;
        std::size_t next = 0;
        // The next few others, open beside the lead.
        std::vector<TOpen> open;
        const auto differs = [&](TOpen& aFile) {
            aFile.Fd.Reset();
            aDiffer.push_back(aFile.File);
        };
        const auto fail = [&] {
            if (!hashed)
                lead.Hash.clear();
            for (TOpen& file : open)
                if (file.Fd)
                    differs(file);
            aDiffer.insert(aDiffer.end(), aOthers.begin() + std::ptrdiff_t(next), aOthers.end());
        };
        do {
            open.clear();
            while (next < aOthers.size() && open.size() < OpenAtOnce) {
                const int file = aOthers[next++];
                TUniqueFd fd = Open(file, aOpener);
                if (!fd) {
                    // Gone, changed, or another name of a file met before.
                    if (FFiles[std::size_t(file)].SameAs < 0)
                        aDiffer.push_back(file);
                    continue;
                }
                open.push_back({file, std::move(fd)});
                if (FFiles[std::size_t(file)].Size.load() != size)
                    differs(open.back());
            }
            if (!hashed && !aWorker.Hasher.Init(FHashType)) {
                lead.Error.store(HashNotComputed);
                return fail();
            }
            for (std::int64_t offset = 0; offset < size;) {
                if (offset % HashChunkSize == 0 && aStop.stop_requested())
                    return fail();
                const std::int64_t n = std::min(size - offset, Slice);
                const std::int64_t want = Want(offset, n, size);
                const std::int64_t got = ReadSliceAt(aLeadFd, aWorker.Lead.data(), n, want, offset);
                if (got != n) {
                    lead.Error.store(got < 0 ? errno : got > n ? FileChanged : FileEndedEarly);
                    return fail();
                }
                if (!hashed && !aWorker.Hasher.Update(aWorker.Lead.data(), std::size_t(n))) {
                    lead.Error.store(HashNotComputed);
                    return fail();
                }
                for (TOpen& file : open) {
                    if (!file.Fd)
                        continue;
                    if (ReadSliceAt(file.Fd.Get(), aWorker.Other.data(), n, want, offset) != n ||
                        std::memcmp(aWorker.Lead.data(), aWorker.Other.data(), std::size_t(n)) != 0)
                        differs(file);
                    else
                        FFiles[std::size_t(file.File)].Done.store(offset + n);
                }
                offset += n;
                if (!hashed)
                    lead.Done.store(offset);
            }
            if (!hashed) {
                if (const int error = CheckAfterReading(aLeadFd, size)) {
                    lead.Error.store(error);
                    return fail();
                }
                lead.Hash = aWorker.Hasher.Final();
                if (lead.Hash.isEmpty()) {
                    lead.Error.store(HashNotComputed);
                    return fail();
                }
                hashed = true;
            }
            for (TOpen& file : open)
                if (file.Fd) {
                    if (CheckAfterReading(file.Fd.Get(), size) != 0)
                        differs(file);
                    else
                        FFiles[std::size_t(file.File)].SameAs = aLead;
                }
        } while (next < aOthers.size());
    }

    struct TId {
        dev_t Device;
        ino_t Inode;
        bool operator==(const TId&) const = default;
    };
    struct TIdHash {
        std::size_t operator()(const TId& aId) const {
            return std::hash<std::uint64_t>()(std::uint64_t(aId.Device) * 0x9e3779b97f4a7c15ULL ^
                                              std::uint64_t(aId.Inode));
        }
    };

    std::vector<TFile> FFiles;
    // The files of each job, in row order, and the job of each file.
    std::vector<std::vector<int>> FJobs;
    std::vector<int> FJobOf;
    const std::vector<std::int64_t> FSizes;
    const THashTypes FHashType;
    std::vector<TWorker> FWorkers;
    // The files seen, shared by the jobs.
    std::mutex FMutex;
    std::unordered_map<TId, int, TIdHash> FLinks;
    // Last: its workers end before the files and buffers they use go.
    std::optional<TReadAheadPool> FPool;
};

} // namespace

int HashWeight(std::int64_t aSize) {
    const std::int64_t weight = aSize / MiB;
    return weight <= 0 ? 1 : int(std::min<std::int64_t>(weight, 1 << 30));
}

// ---- THashPass

struct THashPass::TFileId {
    dev_t Device;
    ino_t Inode;
    bool operator==(const TFileId&) const = default;
};

struct THashPass::TFileIdHash {
    std::size_t operator()(const TFileId& aId) const {
        return std::hash<std::uint64_t>()(std::uint64_t(aId.Device) * 0x9e3779b97f4a7c15ULL ^
                                          std::uint64_t(aId.Inode));
    }
};

std::int64_t MonotonicMilliseconds() {
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

THashPass::THashPass(TResultRows& aList, TSearchRun& aRun) : FList(aList), FRun(aRun), FClock(MonotonicMilliseconds) {}

THashPass::~THashPass() = default;

std::int64_t THashPass::Now() const {
    return FClock();
}

void THashPass::StartFile(std::int64_t aPosition, int aWeight) {
    FPosition = aPosition;
    FFileSize = aWeight;
}

void THashPass::RestartThroughput() {
    FHashStartTime = Now();
    FAvgCnt = 0;
    FAvgTotal = 0;
}

std::vector<int> PassRows(const TResultRows& aList, const TSelectedRows& aSelected, bool aSelectedOnly) {
    std::vector<int> rows;
    if (aSelectedOnly) {
        if (aSelected)
            rows = aSelected();
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        std::erase_if(rows, [&aList](int row) { return row < 0 || row >= aList.RowCount(); });
    } else {
        rows.resize(std::size_t(aList.RowCount()));
        for (int i = 0; i < aList.RowCount(); ++i)
            rows[std::size_t(i)] = i;
    }
    return rows;
}

std::vector<int> THashPass::PassRows(bool aSelectedOnly) const {
    return trawlex::PassRows(FList, FSelected, aSelectedOnly);
}

void THashPass::PrepareHashPass(const std::vector<int>& aRows, TSizeList* aSizes) {
    TProgressSink& sink = FRun.Sink();
    FRun.ResetStatus();
    sink.SetProgressRange(0, 0);
    sink.SetProgressPosition(0);
    sink.SetStatusText(SCalculatingHashValues + QStringLiteral("..."));

    std::int64_t total = 0;
    for (const int row : aRows) {
        if (FRun.IsAborted())
            break;
        const TTreeData* data = FList.RowData(row);
        total += HashWeight(data->CachedSize);
        // A link has no size of its own to share (its 0 is no empty file);
        // folders count as the size 0, as they always have.
        const bool link = (data->Attr & FILE_ATTRIBUTE_REPARSE_POINT) && !(data->Attr & FILE_ATTRIBUTE_DIRECTORY);
        if (aSizes && !link) {
            const auto [it, added] = aSizes->try_emplace(data->CachedSize, false);
            if (!added)
                it->second = true;
        }
    }
    sink.SetProgressRange(0, int(std::min<std::int64_t>(total, INT32_MAX)));
    if (aSizes && !FRun.IsAborted())
        std::erase_if(*aSizes, [](const auto& entry) { return !entry.second; });
}

THashPass::TEnds THashPass::LookAtEnds(const std::vector<int>& aRows, const TSizeList& aSizes,
                                       THashTypes aHashType) {
    TEnds ends;
    ends.Unique.assign(aRows.size(), false);
    ends.Groups.assign(aRows.size(), -1);
    // The files to look at: those of repeated sizes.
    std::vector<std::size_t> todo;
    std::vector<TFoundFile> names;
    std::vector<std::int64_t> sizes;
    todo.reserve(aRows.size());
    names.reserve(aRows.size());
    sizes.reserve(aRows.size());
    for (std::size_t i = 0; i < aRows.size(); ++i) {
        const TTreeData* data = FList.RowData(aRows[i]);
        if (!HasNoContents(*data) && aSizes.count(data->CachedSize)) {
            todo.push_back(i);
            names.push_back(FoundFile(*data));
            sizes.push_back(data->CachedSize);
        }
    }
    std::vector<std::optional<TEdgeKey>> keys(aRows.size());
    std::vector<TDigest> digests(aRows.size());
    // What each thread looks with.
    struct TLooker {
        std::vector<unsigned char> Buffer = std::vector<unsigned char>(std::size_t(2 * EdgeBlock + 1));
        THasher Hasher;
    };
    // Another name of one file gives the same key, so no file needs to be
    // looked at once only here. Jobs take neighbouring rows, which mostly
    // share their folder.
    const int jobs = int((todo.size() + FilesPerLook - 1) / FilesPerLook);
    const auto look = [&](int aJob, TLooker& aLooker) {
        TFolderOpener opener;
        const std::size_t end = std::min(todo.size(), std::size_t(aJob + 1) * FilesPerLook);
        for (std::size_t k = std::size_t(aJob) * FilesPerLook; k < end; ++k)
            keys[todo[k]] = EdgeKeyOf(opener, names[k], sizes[k], aLooker.Buffer, aLooker.Hasher, aHashType,
                                      digests[todo[k]]);
    };
    const int threads = std::min(FThreads, jobs);
    if (threads > 1) {
        std::vector<TLooker> lookers(static_cast<std::size_t>(threads));
        TReadAheadPool pool(jobs, threads, [&](int aWorker, int aJob, std::stop_token) {
            look(aJob, lookers[std::size_t(aWorker)]);
        });
        for (int k = 0; k < jobs; ++k)
            if (Pump() || !pool.Wait(k, [this] { return Pump(); }))
                break;
    } else {
        TLooker looker;
        TFolderOpener opener;
        for (std::size_t k = 0; k < todo.size(); ++k) {
            if (Pump())
                break;
            keys[todo[k]] =
                EdgeKeyOf(opener, names[k], sizes[k], looker.Buffer, looker.Hasher, aHashType, digests[todo[k]]);
        }
    }
    // Files not looked at may be the twin of any file.
    if (FRun.IsAborted())
        return ends;
    std::unordered_map<TEdgeKey, int, TEdgeKeyHash> groupOf;
    groupOf.reserve(todo.size());
    std::vector<int> counts;
    for (std::size_t i = 0; i < aRows.size(); ++i)
        if (keys[i]) {
            const auto [it, added] = groupOf.try_emplace(*keys[i], int(counts.size()));
            if (added)
                counts.push_back(0);
            ++counts[std::size_t(it->second)];
            ends.Groups[i] = it->second;
        }
    for (std::size_t i = 0; i < aRows.size(); ++i)
        ends.Unique[i] = ends.Groups[i] >= 0 && counts[std::size_t(ends.Groups[i])] == 1;
    ends.Digests = std::move(digests);
    return ends;
}

void THashPass::CalcHashes(bool aSelectedOnly, THashTypes aHashType, bool aOnlySizeDupes, bool aUniquesGo) {
    const std::vector<int> rows = PassRows(aSelectedOnly);
    TSizeList sizes;
    PrepareHashPass(rows, aOnlySizeDupes ? &sizes : nullptr);

    FList.BeginBulkUpdate();
    const TScopeExit bulkEnd([this] {
        FList.EndBulkUpdate();
        FList.HashValuesChanged();
    });
    TProgressSink& sink = FRun.Sink();
    TCounts counts(FRun.HashValues());
    TLinkCache links;

    RestartThroughput();

    TEnds ends;
    if (aOnlySizeDupes && aUniquesGo)
        ends = LookAtEnds(rows, sizes, aHashType);
    // Files the look read whole are not opened again.
    const auto known = [&ends](std::size_t i) { return !ends.Digests.empty() && ends.Digests[i].Length > 0; };
    const auto unique = [&ends](std::size_t i) { return !ends.Unique.empty() && ends.Unique[i]; };

    // The files to read, in row order, for the workers to read ahead; a file
    // whose size and ends match an earlier one's is compared with it first.
    std::vector<int> jobOf(rows.size(), -1);
    std::vector<TFoundFile> jobs;
    std::vector<int> sameAs;
    // Where only duplicates count, a file must keep the size the walk found.
    std::vector<std::int64_t> keepSizes;
    std::unordered_map<int, int> firstJobOfGroup;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TTreeData* data = FList.RowData(rows[i]);
        if (!HasNoContents(*data) && (!aOnlySizeDupes || sizes.count(data->CachedSize)) && !unique(i) &&
            !known(i)) {
            jobOf[i] = int(jobs.size());
            int reference = -1;
            if (!ends.Groups.empty() && ends.Groups[i] >= 0) {
                const auto [it, added] = firstJobOfGroup.try_emplace(ends.Groups[i], jobOf[i]);
                if (!added)
                    reference = it->second;
            }
            sameAs.push_back(reference);
            jobs.push_back(FoundFile(*data));
            if (aOnlySizeDupes)
                keepSizes.push_back(data->CachedSize);
        }
    }
    std::optional<THashReadAhead> ahead;
    TFolderOpener opener;
    if (FThreads > 1 && jobs.size() > 1) {
        const int threads = int(std::min<std::size_t>(std::size_t(FThreads), jobs.size()));
        ahead.emplace(std::move(jobs), sameAs, std::move(keepSizes), aHashType, threads);
    }

    // Rows proven unique are passed over. Should the pass be aborted after
    // one, the rows from that one on are put back as they were and it counts
    // as the row the abort met, which is what reading it in full would have left.
    struct TUndo {
        TTreeData* Data;
        QString Hash;
        TCachedIsDupeStatus Dupe;
        QString Counted;
    };
    std::vector<TUndo> undo;
    TTreeData* firstPassedOver = nullptr;
    std::vector<TTreeData*> passedOver;
    const auto setRow = [&](TTreeData* aData, const QString& aHash, TCachedIsDupeStatus aDupe,
                            const QString& aCounted = QString()) {
        if (firstPassedOver)
            undo.push_back({aData, aData->Hash, aData->CachedIsDupe, aCounted});
        aData->Hash = aHash;
        aData->CachedIsDupe = aDupe;
    };

    bool aborted = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (FRun.IsAborted()) {
            aborted = true;
            break;
        }
        const int row = rows[i];
        TTreeData* data = FList.RowData(row);
        if (HasNoContents(*data) || (aOnlySizeDupes && !sizes.count(data->CachedSize))) {
            setRow(data, SNotAvailable, EDupe_No);
        } else if (unique(i)) {
            if (!firstPassedOver)
                firstPassedOver = data;
            passedOver.push_back(data);
            sink.SetProgressPosition(int(std::min<std::int64_t>(
                std::int64_t(sink.ProgressPosition()) + HashWeight(data->CachedSize), INT32_MAX)));
        } else {
            StartFile(sink.ProgressPosition(), HashWeight(data->CachedSize));
            int error = 0;
            QString hash;
            if (known(i)) {
                hash = HashText(ends.Digests[i].Bytes, ends.Digests[i].Length);
            } else if (ahead) {
                hash = ahead->Take(
                    jobOf[i], data->CachedSize, [this](std::int64_t aRemaining) { return HashProgress(aRemaining); },
                    error);
            } else {
                hash = HashPath(aHashType, FoundFile(*data), &links, &opener, aOnlySizeDupes ? data->CachedSize : -1);
                error = FLastError;
            }
            if (FRun.IsAborted()) {
                setRow(data, QString(), data->CachedIsDupe);
                aborted = true;
                break;
            }
            if (hash.isEmpty()) {
                setRow(data, SNotAvailable, EDupe_No);
                TellUnreadable(data->Filename, error);
            } else {
                const bool repeated = counts.Add(hash);
                setRow(data, hash, repeated ? EDupe_Yes : EDupe_DontKnow, hash);
            }
        }
        if (aSelectedOnly)
            FList.RowChanged(row);
        Pump();
    }

    if (aborted && firstPassedOver) {
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
            it->Data->Hash = it->Hash;
            it->Data->CachedIsDupe = it->Dupe;
            if (!it->Counted.isEmpty())
                counts.Remove(it->Counted);
        }
        firstPassedOver->Hash.clear();
    } else if (!aborted) {
        // Unique files have no duplicate and leave with the caller's removal.
        for (TTreeData* data : passedOver) {
            data->Hash.clear();
            data->CachedIsDupe = EDupe_No;
        }
    }
}

QString THashPass::HashFile(THashTypes aHashType, const QString& aFilename) {
    return HashPath(aHashType, {aFilename, false}, nullptr, nullptr, -1);
}

QString THashPass::HashPath(THashTypes aHashType, const TFoundFile& aFile, TLinkCache* aLinks,
                            TFolderOpener* aOpener, std::int64_t aKeepSize) {
    FLastError = 0;
    try {
        // Without share locks on this system one read-only open serves both
        // sharing modes; special files are refused before they are opened.
        struct stat st;
        const int fd = aOpener ? aOpener->Open(aFile.Name, aFile.SeenRegular, st)
                               : OpenFileContentsForReading(ToLongPath(aFile.Name), &st);
        if (fd < 0) {
            FLastError = errno;
            return QString();
        }
        const TUniqueFd owned(fd);
        const std::int64_t size = st.st_size;
        if (aKeepSize >= 0 && size != aKeepSize) {
            FLastError = FileChanged;
            return QString();
        }
        if (aLinks) {
            const TFileId id{st.st_dev, st.st_ino};
            if (const auto it = aLinks->find(id); it != aLinks->end()) {
                // Another name of a file read before: the abort test and the
                // progress as reading it would give, without reading it again.
                if (size > 0 && HashProgress(size))
                    return QString();
                return it->second;
            }
            QString hash = HashDescriptor(aHashType, fd, size, aKeepSize >= 0);
            if (!hash.isEmpty())
                aLinks->emplace(id, hash);
            return hash;
        }
        return HashDescriptor(aHashType, fd, size, aKeepSize >= 0);
    } catch (const std::exception&) {
        FLastError = HashNotComputed;
        return QString();
    }
}

QString THashPass::HashDescriptor(THashTypes aHashType, int aFd, std::int64_t aSize, bool aKeepSize) {
    if (aSize > ReadAheadWindow)
        ::posix_fadvise(aFd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (FBuffer.empty())
        FBuffer.resize(std::size_t(HashChunkSize + 1));
    if (!FHasher.Init(aHashType)) {
        FLastError = HashNotComputed;
        return QString();
    }
    std::int64_t remaining = aSize;
    std::int64_t offset = 0;
    while (remaining > 0) {
        if (HashProgress(remaining))
            return QString();
        const std::int64_t n = std::min(remaining, HashChunkSize);
        // A file that shrank meanwhile cannot be read in full: no hash.
        if (!ReadAndHash(aFd, FBuffer.data(), n, offset, FHasher, aKeepSize && n == remaining, FLastError))
            return QString();
        remaining -= n;
        offset += n;
    }
    // A file read over several turns had time to change or go meanwhile.
    if (aKeepSize && aSize > HashChunkSize) {
        FLastError = StillAsRead(aFd, aSize);
        if (FLastError != 0)
            return QString();
    }
    QString hash = FHasher.Final();
    if (hash.isEmpty())
        FLastError = HashNotComputed;
    return hash;
}

void THashPass::TellUnreadable(const QString& aFilename, int aError) {
    // The window shows "n/a" without a word; when no one watches, a file
    // left out of the hashes (and so of the duplicates) leaves its line. A
    // special file has no contents to read and is no failure.
    if (!FMessages || aError == 0 || IsSpecialFile(aFilename))
        return;
    FMessages->ShowNotice(SFileUnreadable.arg(aFilename, FileReadReason(aError)), false);
}

bool THashPass::Pump() {
    // Letting queued events run costs a system call or more; more often
    // than a person can click it only slows the pass down.
    if (FPumpIntervalMs > 0 && FPumpTimer.isValid() && FPumpTimer.elapsed() < FPumpIntervalMs)
        return FRun.IsAborted();
    FPumpTimer.start();
    return FRun.ProcessMessages();
}

bool THashPass::HashProgress(std::int64_t aRemaining) {
    Pump();
    TProgressSink& sink = FRun.Sink();
    const std::int64_t position = FFileSize + FPosition - aRemaining / MiB;
    sink.SetProgressPosition(int(std::clamp<std::int64_t>(position, INT32_MIN, INT32_MAX)));
    const std::int64_t seconds = (Now() - FHashStartTime) / 1000;
    const std::int64_t shown = sink.ProgressPosition();
    if (seconds > 0 && shown > 0) {
        ++FAvgCnt;
        FAvgTotal += shown / seconds;
        sink.SetStatusText(SCalculatingHashValues + QStringLiteral("...") +
                           QStringLiteral("%1 MB per second").arg(FAvgTotal / FAvgCnt));
    }
    return FRun.IsAborted();
}

bool THashPass::HashSelectedRows(THashTypes aHashType) {
    const bool ran = FRun.RunAbortablePass([&] {
        FRun.HashValues().Clear();
        CalcHashes(true, aHashType, false);
    });
    if (ran)
        FList.AllRowsChanged();
    return ran;
}

QString THashPass::SelectedHashValuesText() const {
    QString text;
    for (const int row : PassRows(true)) {
        const TTreeData* data = FList.RowData(row);
        if (!data->Hash.isEmpty() && data->Hash != SNotAvailable)
            text += QStringLiteral("%1 %2\r\n").arg(data->Hash, data->Filename);
    }
    return text;
}

} // namespace trawlex

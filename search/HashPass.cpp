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

#include <openssl/evp.h>

#include "core/Messages.h"
#include "core/PathUtils.h"
#include "core/StringList.h"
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

namespace {

constexpr std::int64_t MiB = 1 << 20;
// The bytes compared at each end of a file to prove it unique.
constexpr std::int64_t EdgeBlock = 4096;
// Files opened between two turns of the message pump while proving uniqueness.
constexpr int FilesPerPump = 64;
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

std::size_t BytesHash(const unsigned char* aData, std::int64_t aLength) {
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(aData), std::size_t(aLength)));
}

// The key of a file's size and ends; none when it cannot be read.
std::optional<TEdgeKey> EdgeKeyOf(const QString& aFilename, std::vector<unsigned char>& aBuffer) {
    const int fd = OpenFileContentsForReading(ToLongPath(aFilename));
    if (fd < 0)
        return std::nullopt;
    const TUniqueFd owned(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    TEdgeKey key;
    key.Size = st.st_size;
    // Only the two ends are wanted: no read-ahead beyond them, where the
    // read-ahead would bring more than the file's first window.
    if (key.Size > ReadAheadWindow)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    if (key.Size <= 2 * EdgeBlock) {
        if (ReadFullyAt(fd, aBuffer.data(), std::size_t(key.Size), 0) != key.Size)
            return std::nullopt;
        key.Head = BytesHash(aBuffer.data(), key.Size);
        return key;
    }
    if (ReadFullyAt(fd, aBuffer.data(), std::size_t(EdgeBlock), 0) != EdgeBlock ||
        ReadFullyAt(fd, aBuffer.data() + EdgeBlock, std::size_t(EdgeBlock), key.Size - EdgeBlock) !=
            EdgeBlock)
        return std::nullopt;
    key.Head = BytesHash(aBuffer.data(), EdgeBlock);
    key.Tail = BytesHash(aBuffer.data() + EdgeBlock, EdgeBlock);
    return key;
}

// Reads aLength bytes at aOffset into aBuffer and feeds them to the hasher,
// in slices small enough to be hashed while they are still in the processor's
// cache; False when the file ends early or cannot be read, with aError
// telling why.
bool ReadAndHash(int aFd, unsigned char* aBuffer, std::int64_t aLength, std::int64_t aOffset,
                 THasher& aHasher, int& aError) {
    constexpr std::int64_t slice = 128 << 10;
    for (std::int64_t done = 0; done < aLength;) {
        const std::int64_t n = std::min(aLength - done, slice);
        const std::int64_t got = ReadFullyAt(aFd, aBuffer + done, std::size_t(n), aOffset + done);
        if (got != n) {
            aError = got < 0 ? errno : FileEndedEarly;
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
    bool Add(const QString& aHash) { return ++FCounts[aHash] > 1; }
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
// hold the same bytes (same size and ends) are one job: the first is hashed
// and the others are read alongside it and compared, so that each file is
// read once and each content hashed once. A name of a file that another file
// of the pass reads is not read again. Jobs test the stop request before
// every chunk and close their files however they end.
class THashReadAhead {
public:
    // aSameAs names for each file an earlier file that may hold the same
    // bytes (-1: none).
    THashReadAhead(std::vector<QString> aNames, std::vector<int> aSameAs, THashTypes aHashType, int aThreads)
        : FFiles(aNames.size()), FGroupOf(aNames.size(), -1), FHashType(aHashType),
          FWorkers(std::size_t(aThreads)) {
        for (std::size_t i = 0; i < aNames.size(); ++i) {
            FFiles[i].Name = std::move(aNames[i]);
            int first = int(i);
            while (aSameAs[std::size_t(first)] >= 0)
                first = aSameAs[std::size_t(first)];
            if (first == int(i)) {
                FGroupOf[i] = int(FGroups.size());
                FGroups.emplace_back(1, int(i));
            } else {
                FGroupOf[i] = FGroupOf[std::size_t(first)];
                FGroups[std::size_t(FGroupOf[i])].push_back(int(i));
            }
        }
        for (TWorker& worker : FWorkers) {
            worker.Lead.resize(std::size_t(Slice));
            worker.Other.resize(std::size_t(Slice));
        }
        FPool.emplace(
            int(FGroups.size()), aThreads,
            [this](int aWorker, int aGroup, std::stop_token aStop) {
                HashGroup(FGroups[std::size_t(aGroup)], FWorkers[std::size_t(aWorker)], aStop);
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
        const bool ran = FPool->Wait(FGroupOf[std::size_t(aFile)], [&] {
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
        QString Name;
        QString Hash;
        // The earlier file whose hash this one shares (the same file under
        // another name, or the same bytes).
        int SameAs = -1;
        std::atomic<std::int64_t> Size{-1};
        std::atomic<std::int64_t> Done{0};
        // Why the file has no hash: an errno value, FileEndedEarly or HashNotComputed.
        std::atomic<int> Error{0};
    };
    // A file of a group while it is read alongside the first; closed however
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
    // Groups started beyond the one the pass waits for: enough to keep every
    // worker busy, few enough that an abort wastes little.
    static constexpr int Window = 64;
    // Bytes read at a time: hashed or compared while still in the processor's cache.
    static constexpr std::int64_t Slice = 128 << 10;
    // Files of a group open at once beside the first.
    static constexpr std::size_t OpenAtOnce = 15;

    // Opens a file of the pass, unless it is another name of a file met before.
    int Open(int aFile) {
        TFile& file = FFiles[std::size_t(aFile)];
        const int fd = OpenFileContentsForReading(ToLongPath(file.Name));
        if (fd < 0) {
            file.Error.store(errno);
            return -1;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            file.Error.store(errno);
            ::close(fd);
            return -1;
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
                ::close(fd);
                return -1;
            }
            if (!added)
                it->second = aFile;
        }
        if (st.st_size > ReadAheadWindow)
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        return fd;
    }

    void HashGroup(const std::vector<int>& aGroup, TWorker& aWorker, const std::stop_token& aStop) {
        std::vector<int> pending = aGroup;
        while (!pending.empty() && !aStop.stop_requested()) {
            const int lead = pending.front();
            std::vector<int> others;
            for (auto it = pending.begin() + 1; it != pending.end(); ++it)
                if (FFiles[std::size_t(*it)].SameAs < 0)
                    others.push_back(*it);
            pending.clear();
            const int fd = Open(lead);
            if (fd < 0) {
                pending = std::move(others);
                continue;
            }
            const TUniqueFd owned(fd);
            // Files that turn out to differ from the lead form the next round,
            // led by the first of them in row order.
            ReadRound(lead, fd, others, pending, aWorker, aStop);
            std::sort(pending.begin(), pending.end());
        }
    }

    // Hashes the lead and compares the others with it, a few at a time. The
    // others found equal share its hash; the rest go to aDiffer, all of them
    // that are left when the lead cannot be read in full (without a hash
    // unless it was read once before).
    void ReadRound(int aLead, int aLeadFd, const std::vector<int>& aOthers, std::vector<int>& aDiffer,
                   TWorker& aWorker, const std::stop_token& aStop) {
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
                const int fd = Open(file);
                if (fd < 0) {
                    // Gone, or another name of a file met before.
                    if (FFiles[std::size_t(file)].SameAs < 0)
                        aDiffer.push_back(file);
                    continue;
                }
                open.push_back({file, TUniqueFd(fd)});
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
                const std::int64_t got = ReadFullyAt(aLeadFd, aWorker.Lead.data(), std::size_t(n), offset);
                if (got != n) {
                    lead.Error.store(got < 0 ? errno : FileEndedEarly);
                    return fail();
                }
                if (!hashed && !aWorker.Hasher.Update(aWorker.Lead.data(), std::size_t(n))) {
                    lead.Error.store(HashNotComputed);
                    return fail();
                }
                for (TOpen& file : open) {
                    if (!file.Fd)
                        continue;
                    if (ReadFullyAt(file.Fd.Get(), aWorker.Other.data(), std::size_t(n), offset) != n ||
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
                lead.Hash = aWorker.Hasher.Final();
                if (lead.Hash.isEmpty()) {
                    lead.Error.store(HashNotComputed);
                    return fail();
                }
                hashed = true;
            }
            for (const TOpen& file : open)
                if (file.Fd)
                    FFiles[std::size_t(file.File)].SameAs = aLead;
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
    std::vector<std::vector<int>> FGroups;
    std::vector<int> FGroupOf;
    const THashTypes FHashType;
    std::vector<TWorker> FWorkers;
    // The files seen, shared by the jobs.
    std::mutex FMutex;
    std::unordered_map<TId, int, TIdHash> FLinks;
    // Last: its workers end before the files and buffers they use go.
    std::optional<TReadAheadPool> FPool;
};

} // namespace

bool IsSpecialFile(const QString& aFilename) {
    QByteArray path;
    struct stat st;
    if (!EncodeFileName(aFilename, path) || path.isEmpty() || ::lstat(path.constData(), &st) != 0)
        return false;
    return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

int DefaultHashThreads() {
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

int HashWeight(std::int64_t aSize) {
    const std::int64_t weight = aSize / MiB;
    return weight <= 0 ? 1 : int(std::min<std::int64_t>(weight, 1 << 30));
}

QString HashText(const unsigned char* aDigest, int aLength) {
    static const char digits[] = "0123456789ABCDEF";
    QString text(aLength * 2, Qt::Uninitialized);
    QChar* out = text.data();
    for (int i = 0; i < aLength; ++i) {
        *out++ = QLatin1Char(digits[aDigest[i] >> 4]);
        *out++ = QLatin1Char(digits[aDigest[i] & 15]);
    }
    return text;
}

// ---- THasher

struct THasher::TState {
    EVP_MD_CTX* Context = nullptr;
    EVP_MD* Md5 = nullptr;
    EVP_MD* Sha256 = nullptr;
    bool Fetched = false;
    bool Ready = false;
};

// The library is set up (its providers loaded, its configuration read) at
// the first hash, not when the program starts: most runs hash nothing.
THasher::THasher() : F(std::make_unique<TState>()) {}

THasher::~THasher() {
    EVP_MD_free(F->Md5);
    EVP_MD_free(F->Sha256);
    EVP_MD_CTX_free(F->Context);
}

bool THasher::Init(THashTypes aHashType) {
    if (!F->Fetched) {
        F->Fetched = true;
        F->Context = EVP_MD_CTX_new();
        // Fetched once, so that each file costs no look-up in the provider tables.
        F->Md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
        F->Sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    }
    const EVP_MD* md = aHashType == EHT_SHA2 ? F->Sha256 : F->Md5;
    F->Ready = F->Context && md && EVP_DigestInit_ex(F->Context, md, nullptr) == 1;
    return F->Ready;
}

bool THasher::Update(const void* aData, std::size_t aLength) {
    if (F->Ready && EVP_DigestUpdate(F->Context, aData, aLength) != 1)
        F->Ready = false;
    return F->Ready;
}

QString THasher::Final() {
    if (!F->Ready)
        return QString();
    F->Ready = false;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(F->Context, digest, &length) != 1)
        return QString();
    return HashText(digest, int(length));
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

std::vector<bool> THashPass::ProvenUnique(const std::vector<int>& aRows, const TSizeList& aSizes,
                                          std::vector<int>& aGroups) {
    std::vector<bool> unique(aRows.size(), false);
    aGroups.assign(aRows.size(), -1);
    // The files to look at: those of repeated sizes.
    std::vector<std::size_t> todo;
    std::vector<QString> names;
    for (std::size_t i = 0; i < aRows.size(); ++i) {
        const TTreeData* data = FList.RowData(aRows[i]);
        if (!HasNoContents(*data) && aSizes.count(data->CachedSize)) {
            todo.push_back(i);
            names.push_back(data->Filename);
        }
    }
    std::vector<std::optional<TEdgeKey>> keys(aRows.size());
    // Another name of one file gives the same key, so no file needs to be
    // looked at once only here.
    const int threads = int(std::min<std::size_t>(std::size_t(FThreads), todo.size() / FilesPerPump + 1));
    if (threads > 1) {
        std::vector<std::vector<unsigned char>> buffers(std::size_t(threads),
                                                        std::vector<unsigned char>(std::size_t(2 * EdgeBlock)));
        TReadAheadPool pool(int(todo.size()), threads, [&](int aWorker, int aJob, std::stop_token) {
            keys[todo[std::size_t(aJob)]] = EdgeKeyOf(names[std::size_t(aJob)], buffers[std::size_t(aWorker)]);
        });
        for (std::size_t k = 0; k < todo.size(); ++k)
            if (Pump() || !pool.Wait(int(k), [this] { return Pump(); }))
                break;
    } else {
        std::vector<unsigned char> buffer(static_cast<std::size_t>(2 * EdgeBlock));
        for (std::size_t k = 0; k < todo.size(); ++k) {
            if (Pump())
                break;
            keys[todo[k]] = EdgeKeyOf(names[k], buffer);
        }
    }
    // Files not looked at may be the twin of any file.
    if (FRun.IsAborted())
        return unique;
    std::unordered_map<TEdgeKey, int, TEdgeKeyHash> groupOf;
    std::vector<int> counts;
    for (std::size_t i = 0; i < aRows.size(); ++i)
        if (keys[i]) {
            const auto [it, added] = groupOf.try_emplace(*keys[i], int(counts.size()));
            if (added)
                counts.push_back(0);
            ++counts[std::size_t(it->second)];
            aGroups[i] = it->second;
        }
    for (std::size_t i = 0; i < aRows.size(); ++i)
        unique[i] = aGroups[i] >= 0 && counts[std::size_t(aGroups[i])] == 1;
    return unique;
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

    std::vector<bool> unique;
    std::vector<int> groups;
    if (aOnlySizeDupes && aUniquesGo)
        unique = ProvenUnique(rows, sizes, groups);

    // The files to read, in row order, for the workers to read ahead; a file
    // whose size and ends match an earlier one's is compared with it first.
    std::vector<int> jobOf(rows.size(), -1);
    std::vector<QString> jobs;
    std::vector<int> sameAs;
    std::unordered_map<int, int> firstJobOfGroup;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TTreeData* data = FList.RowData(rows[i]);
        if (!HasNoContents(*data) && (!aOnlySizeDupes || sizes.count(data->CachedSize)) &&
            (unique.empty() || !unique[i])) {
            jobOf[i] = int(jobs.size());
            int reference = -1;
            if (!groups.empty() && groups[i] >= 0) {
                const auto [it, added] = firstJobOfGroup.try_emplace(groups[i], jobOf[i]);
                if (!added)
                    reference = it->second;
            }
            sameAs.push_back(reference);
            jobs.push_back(data->Filename);
        }
    }
    std::optional<THashReadAhead> ahead;
    if (FThreads > 1 && jobs.size() > 1) {
        const int threads = int(std::min<std::size_t>(std::size_t(FThreads), jobs.size()));
        ahead.emplace(std::move(jobs), std::move(sameAs), aHashType, threads);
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
        } else if (!unique.empty() && unique[i]) {
            if (!firstPassedOver)
                firstPassedOver = data;
            passedOver.push_back(data);
            sink.SetProgressPosition(int(std::min<std::int64_t>(
                std::int64_t(sink.ProgressPosition()) + HashWeight(data->CachedSize), INT32_MAX)));
        } else {
            StartFile(sink.ProgressPosition(), HashWeight(data->CachedSize));
            int error = 0;
            const QString hash =
                ahead ? ahead->Take(
                            jobOf[i], data->CachedSize,
                            [this](std::int64_t aRemaining) { return HashProgress(aRemaining); }, error)
                      : HashPath(aHashType, data->Filename, &links);
            if (!ahead)
                error = FLastError;
            if (FRun.IsAborted()) {
                setRow(data, QString(), data->CachedIsDupe);
                aborted = true;
                break;
            }
            if (hash.isEmpty()) {
                setRow(data, SNotAvailable, EDupe_No);
                TellUnreadable(data->Filename, error);
            } else
                setRow(data, hash, counts.Add(hash) ? EDupe_Yes : EDupe_DontKnow, hash);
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
    return HashPath(aHashType, aFilename, nullptr);
}

QString THashPass::HashPath(THashTypes aHashType, const QString& aFilename, TLinkCache* aLinks) {
    FLastError = 0;
    try {
        // Without share locks on this system one read-only open serves both
        // sharing modes; special files are refused before they are opened.
        const int fd = OpenFileContentsForReading(ToLongPath(aFilename));
        if (fd < 0) {
            FLastError = errno;
            return QString();
        }
        const TUniqueFd owned(fd);
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            FLastError = errno;
            return QString();
        }
        const std::int64_t size = st.st_size;
        if (aLinks) {
            const TFileId id{st.st_dev, st.st_ino};
            if (const auto it = aLinks->find(id); it != aLinks->end()) {
                // Another name of a file read before: the abort test and the
                // progress as reading it would give, without reading it again.
                if (size > 0 && HashProgress(size))
                    return QString();
                return it->second;
            }
            QString hash = HashDescriptor(aHashType, fd, size);
            if (!hash.isEmpty())
                aLinks->emplace(id, hash);
            return hash;
        }
        return HashDescriptor(aHashType, fd, size);
    } catch (const std::exception&) {
        FLastError = HashNotComputed;
        return QString();
    }
}

QString THashPass::HashDescriptor(THashTypes aHashType, int aFd, std::int64_t aSize) {
    ::posix_fadvise(aFd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (FBuffer.empty())
        FBuffer.resize(std::size_t(HashChunkSize));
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
        if (!ReadAndHash(aFd, FBuffer.data(), n, offset, FHasher, FLastError))
            return QString();
        remaining -= n;
        offset += n;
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

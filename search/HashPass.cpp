#include "search/HashPass.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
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
#include "platform/WinTypes.h"
#include "search/ProgressSink.h"
#include "search/ResultRows.h"
#include "search/SearchRun.h"

namespace trawlex {

namespace {

constexpr std::int64_t MiB = 1 << 20;
// The bytes compared at each end of a file to prove it unique.
constexpr std::int64_t EdgeBlock = 4096;
// Files opened between two turns of the message pump while proving uniqueness.
constexpr int FilesPerPump = 64;

class TFdCloser {
public:
    explicit TFdCloser(int aFd) : FFd(aFd) {}
    ~TFdCloser() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFdCloser(const TFdCloser&) = delete;
    TFdCloser& operator=(const TFdCloser&) = delete;

private:
    int FFd;
};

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
    TFdCloser closer(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    // Only the two ends are wanted: no read-ahead beyond them.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    TEdgeKey key;
    key.Size = st.st_size;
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
// cache; False when the file ends early or cannot be read.
bool ReadAndHash(int aFd, unsigned char* aBuffer, std::int64_t aLength, std::int64_t aOffset,
                 THasher& aHasher) {
    constexpr std::int64_t slice = 128 << 10;
    for (std::int64_t done = 0; done < aLength;) {
        const std::int64_t n = std::min(aLength - done, slice);
        if (ReadFullyAt(aFd, aBuffer + done, std::size_t(n), aOffset + done) != n ||
            !aHasher.Update(aBuffer + done, std::size_t(n)))
            return false;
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

// Reads and hashes the files of a pass ahead on worker threads, in the order
// the pass needs them, while the pass's own thread takes the results one by
// one in row order and keeps pumping messages. A name of a file that another
// job of the pass reads is not read again. Workers test the stop request
// before every chunk and close their files however they end.
class TReadAhead {
public:
    // aSameAs names for each job an earlier job whose file may hold the same
    // bytes (-1: none): when it does, its hash is this job's too, and the
    // comparison costs far less than the hash.
    TReadAhead(std::vector<QString> aNames, std::vector<int> aSameAs, THashTypes aHashType, int aThreads)
        : FJobs(aNames.size()), FHashType(aHashType) {
        for (std::size_t i = 0; i < aNames.size(); ++i) {
            FJobs[i].Name = std::move(aNames[i]);
            FJobs[i].SameAs = aSameAs[i];
            if (aSameAs[i] >= 0)
                ++FJobs[std::size_t(aSameAs[i])].Referrers;
        }
        for (int t = 0; t < aThreads; ++t)
            FWorkers.emplace_back([this] { Work(); });
    }
    ~TReadAhead() { Stop(); }
    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    // The hash of job aJob; aTick(bytes still to read) runs at least once for
    // a file that is not empty and then every few milliseconds while the job
    // runs; when it answers True the workers stop and the result is empty.
    QString Take(int aJob, std::int64_t aSize, const std::function<bool(std::int64_t)>& aTick) {
        {
            std::lock_guard lock(FMutex);
            FConsumed = std::max(FConsumed, aJob);
        }
        FWake.notify_all();
        TJob& job = FJobs[std::size_t(aJob)];
        bool ticked = false;
        while (!job.Finished.load(std::memory_order_acquire)) {
            const std::int64_t size = job.Size.load() >= 0 ? job.Size.load() : aSize;
            if (aTick(std::max<std::int64_t>(size - job.Done.load(), 0))) {
                Stop();
                return QString();
            }
            ticked = true;
            std::unique_lock lock(FMutex);
            FDone.wait_for(lock, std::chrono::milliseconds(10),
                           [&] { return job.Finished.load(std::memory_order_acquire); });
        }
        // A file that could not be opened is given up without an abort test.
        const std::int64_t size = job.Size.load();
        if (!ticked && size > 0 && aTick(size)) {
            Stop();
            return QString();
        }
        // An earlier job, finished when the pass took it.
        const TJob* source = &job;
        while (source->LinkOf >= 0)
            source = &FJobs[std::size_t(source->LinkOf)];
        return source->Hash;
    }

    void Stop() {
        {
            std::lock_guard lock(FMutex);
            FStop = true;
        }
        FWake.notify_all();
        for (std::thread& worker : FWorkers)
            if (worker.joinable())
                worker.join();
    }

private:
    struct TJob {
        QString Name;
        QString Hash;
        int LinkOf = -1;
        int SameAs = -1;
        // Jobs still to compare their files with this one's, and the bytes
        // of this one's file kept for them while they are few enough.
        int Referrers = 0;
        std::vector<unsigned char> Content;
        bool HasContent = false;
        std::atomic<std::int64_t> Size{-1};
        std::atomic<std::int64_t> Done{0};
        std::atomic<bool> Finished{false};
    };
    // Jobs started beyond the one the pass waits for: enough to keep every
    // worker busy, few enough that an abort wastes little.
    static constexpr int Window = 64;

    void Work() {
        THasher hasher;
        std::vector<unsigned char> buffer(static_cast<std::size_t>(HashChunkSize));
        std::vector<unsigned char> other(static_cast<std::size_t>(HashChunkSize));
        for (;;) {
            int index = -1;
            {
                std::unique_lock lock(FMutex);
                FWake.wait(
                    lock, [&] { return FStop || FNext >= int(FJobs.size()) || FNext <= FConsumed + Window; });
                if (FStop || FNext >= int(FJobs.size()))
                    return;
                index = FNext++;
            }
            Hash(FJobs[std::size_t(index)], index, hasher, buffer, other);
            FJobs[std::size_t(index)].Finished.store(true, std::memory_order_release);
            {
                std::lock_guard lock(FMutex); // so that no waiter misses the wake-up
            }
            FDone.notify_all();
        }
    }

    void Hash(TJob& aJob, int aIndex, THasher& aHasher, std::vector<unsigned char>& aBuffer,
              std::vector<unsigned char>& aOther) {
        // However this job ends, it no longer needs the kept bytes of its reference.
        struct TRelease {
            TReadAhead& Owner;
            int Reference;
            ~TRelease() {
                if (Reference < 0)
                    return;
                std::lock_guard lock(Owner.FMutex);
                TJob& reference = Owner.FJobs[std::size_t(Reference)];
                if (--reference.Referrers == 0 && reference.HasContent) {
                    Owner.FKeptBytes -= std::int64_t(reference.Content.size());
                    reference.Content = std::vector<unsigned char>();
                    reference.HasContent = false;
                }
            }
        } release{*this, aJob.SameAs};
        try {
            const int fd = OpenFileContentsForReading(ToLongPath(aJob.Name));
            if (fd < 0)
                return;
            TFdCloser closer(fd);
            struct stat st;
            if (::fstat(fd, &st) != 0)
                return;
            aJob.Size.store(st.st_size);
            {
                std::lock_guard lock(FMutex);
                // A job only ever takes the result of an earlier job, which
                // the pass has taken before: no job waits on a later one.
                const auto [it, added] = FLinks.try_emplace({st.st_dev, st.st_ino}, aIndex);
                if (!added && it->second < aIndex) {
                    aJob.LinkOf = it->second;
                    return;
                }
                if (!added)
                    it->second = aIndex;
            }
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
            if (aJob.SameAs >= 0 &&
                SameBytes(fd, st.st_size, FJobs[std::size_t(aJob.SameAs)], aJob, aBuffer, aOther)) {
                aJob.LinkOf = aJob.SameAs;
                return;
            }
            aJob.Done.store(0);
            if (!aHasher.Init(FHashType))
                return;
            std::int64_t remaining = st.st_size;
            std::int64_t offset = 0;
            while (remaining > 0) {
                if (Stopping())
                    return;
                const std::int64_t n = std::min(remaining, HashChunkSize);
                if (!ReadAndHash(fd, aBuffer.data(), n, offset, aHasher))
                    return;
                remaining -= n;
                offset += n;
                aJob.Done.store(offset);
            }
            aJob.Hash = aHasher.Final();
            // A small file others will be compared with stays in memory for them.
            if (st.st_size <= HashChunkSize) {
                std::lock_guard lock(FMutex);
                if (aJob.Referrers > 0 && FKeptBytes + st.st_size <= KeptBytesLimit) {
                    FKeptBytes += st.st_size;
                    aJob.Content.assign(aBuffer.data(), aBuffer.data() + st.st_size);
                    aJob.HasContent = true;
                }
            }
        } catch (const std::exception&) {
            aJob.Hash.clear();
        }
    }

    // The open file holds exactly the bytes of the reference job's file.
    bool SameBytes(int aFd, std::int64_t aSize, const TJob& aReference, TJob& aJob,
                   std::vector<unsigned char>& aBuffer, std::vector<unsigned char>& aOtherBuffer) {
        if (aReference.Finished.load(std::memory_order_acquire) && aReference.HasContent) {
            if (std::int64_t(aReference.Content.size()) != aSize)
                return false;
            if (aSize == 0)
                return true;
            if (ReadFullyAt(aFd, aBuffer.data(), std::size_t(aSize), 0) != aSize ||
                std::memcmp(aBuffer.data(), aReference.Content.data(), std::size_t(aSize)) != 0)
                return false;
            aJob.Done.store(aSize);
            return true;
        }
        const int otherFd = OpenFileContentsForReading(ToLongPath(aReference.Name));
        if (otherFd < 0)
            return false;
        TFdCloser closer(otherFd);
        struct stat st;
        if (::fstat(otherFd, &st) != 0 || st.st_size != aSize)
            return false;
        ::posix_fadvise(otherFd, 0, 0, POSIX_FADV_SEQUENTIAL);
        for (std::int64_t offset = 0; offset < aSize;) {
            if (Stopping())
                return false;
            const std::int64_t n = std::min(aSize - offset, HashChunkSize);
            if (ReadFullyAt(aFd, aBuffer.data(), std::size_t(n), offset) != n ||
                ReadFullyAt(otherFd, aOtherBuffer.data(), std::size_t(n), offset) != n ||
                std::memcmp(aBuffer.data(), aOtherBuffer.data(), std::size_t(n)) != 0)
                return false;
            offset += n;
            aJob.Done.store(offset);
        }
        return true;
    }

    bool Stopping() {
        std::lock_guard lock(FMutex);
        return FStop;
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

    std::vector<TJob> FJobs;
    const THashTypes FHashType;
    std::mutex FMutex;
    std::condition_variable FWake; // a job may start, or the workers stop
    std::condition_variable FDone; // a job finished
    int FNext = 0;
    int FConsumed = 0;
    bool FStop = false;
    std::unordered_map<TId, int, TIdHash> FLinks;
    // Bytes of small files kept for the comparisons, at most KeptBytesLimit.
    static constexpr std::int64_t KeptBytesLimit = 16 << 20;
    std::int64_t FKeptBytes = 0;
    std::vector<std::thread> FWorkers;
};

} // namespace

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
    bool Ready = false;
};

THasher::THasher() : F(std::make_unique<TState>()) {
    F->Context = EVP_MD_CTX_new();
    // Fetched once, so that each file costs no look-up in the provider tables.
    F->Md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    F->Sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
}

THasher::~THasher() {
    EVP_MD_free(F->Md5);
    EVP_MD_free(F->Sha256);
    EVP_MD_CTX_free(F->Context);
}

bool THasher::Init(THashTypes aHashType) {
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
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    // Another name of one file gives the same key, so no file needs to be
    // looked at once only here.
    const auto work = [&] {
        std::vector<unsigned char> buffer(static_cast<std::size_t>(2 * EdgeBlock));
        for (;;) {
            const std::size_t k = next++;
            if (k >= todo.size() || stop)
                return;
            keys[todo[k]] = EdgeKeyOf(names[k], buffer);
        }
    };
    const int threads = int(std::min<std::size_t>(std::size_t(FThreads), todo.size() / FilesPerPump + 1));
    if (threads > 1) {
        std::atomic<int> running{threads};
        std::mutex mutex;
        std::condition_variable finished;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&] {
                work();
                std::lock_guard lock(mutex);
                --running;
                finished.notify_all();
            });
        for (;;) {
            {
                std::unique_lock lock(mutex);
                if (finished.wait_for(lock, std::chrono::milliseconds(10), [&] { return running == 0; }))
                    break;
            }
            if (FRun.ProcessMessages())
                stop = true;
        }
        for (std::thread& worker : workers)
            worker.join();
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
    struct TBulkEnd {
        TResultRows& List;
        ~TBulkEnd() {
            List.EndBulkUpdate();
            List.HashValuesChanged();
        }
    } bulkEnd{FList};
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
    std::unique_ptr<TReadAhead> ahead;
    if (FThreads > 1 && jobs.size() > 1) {
        const int threads = int(std::min<std::size_t>(std::size_t(FThreads), jobs.size()));
        ahead = std::make_unique<TReadAhead>(std::move(jobs), std::move(sameAs), aHashType, threads);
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
            const QString hash =
                ahead ? ahead->Take(jobOf[i], data->CachedSize,
                                    [this](std::int64_t aRemaining) { return HashProgress(aRemaining); })
                      : HashPath(aHashType, data->Filename, &links);
            if (FRun.IsAborted()) {
                setRow(data, QString(), data->CachedIsDupe);
                aborted = true;
                break;
            }
            if (hash.isEmpty())
                setRow(data, SNotAvailable, EDupe_No);
            else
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
    try {
        // Without share locks on this system one read-only open serves both
        // sharing modes; special files are refused before they are opened.
        const int fd = OpenFileContentsForReading(ToLongPath(aFilename));
        if (fd < 0)
            return QString();
        TFdCloser closer(fd);
        struct stat st;
        if (::fstat(fd, &st) != 0)
            return QString();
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
        return QString();
    }
}

QString THashPass::HashDescriptor(THashTypes aHashType, int aFd, std::int64_t aSize) {
    ::posix_fadvise(aFd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (FBuffer.empty())
        FBuffer.resize(std::size_t(HashChunkSize));
    if (!FHasher.Init(aHashType))
        return QString();
    std::int64_t remaining = aSize;
    std::int64_t offset = 0;
    while (remaining > 0) {
        if (HashProgress(remaining))
            return QString();
        const std::int64_t n = std::min(remaining, HashChunkSize);
        // A file that shrank meanwhile cannot be read in full: no hash.
        if (!ReadAndHash(aFd, FBuffer.data(), n, offset, FHasher))
            return QString();
        remaining -= n;
        offset += n;
    }
    return FHasher.Final();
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

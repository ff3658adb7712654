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
#include "search/HashReadAhead.h"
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
// Files looked at by one job of the look at their ends.
constexpr int FilesPerLook = 64;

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

THashPass::THashPass(TResultRows& aList, TSearchRun& aRun)
    : FList(aList), FRun(aRun), FClock(MonotonicMilliseconds) {}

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
        const bool link =
            (data->Attr & FILE_ATTRIBUTE_REPARSE_POINT) && !(data->Attr & FILE_ATTRIBUTE_DIRECTORY);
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
            keys[todo[k]] = EdgeKeyOf(opener, names[k], sizes[k], looker.Buffer, looker.Hasher, aHashType,
                                      digests[todo[k]]);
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
                    jobOf[i], data->CachedSize,
                    [this](std::int64_t aRemaining) { return HashProgress(aRemaining); }, error);
            } else {
                hash = HashPath(aHashType, FoundFile(*data), &links, &opener,
                                aOnlySizeDupes ? data->CachedSize : -1);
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

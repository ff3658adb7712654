#pragma once
// Hash values of the files behind the result rows: MD5 or SHA-256 of every
// row or of the selected ones, the table that counts equal values, each
// row's duplicate state, the progress and mean throughput of a pass, and the
// text of the rows' hash values for the clipboard.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include <QElapsedTimer>
#include <QString>

#include "core/SearchSettings.h"
#include "core/TreeData.h"

namespace trawlex {

class TFolderOpener;
struct TFoundFile;
class TMessageSink;
class TResultRows;
class TSearchRun;
class TStringList;

// The selected rows, as indexes in list order.
using TSelectedRows = std::function<std::vector<int>()>;
// The rows a pass works on, in list order: the selected ones (each once,
// those out of range left out) or all.
std::vector<int> PassRows(const TResultRows& aList, const TSelectedRows& aSelected, bool aSelectedOnly);
// A FIFO, socket, device or link (the entry itself, as the readers open it
// without following a link; it may have become one since the walk): such
// files have no contents to read, and opening some of them blocks or has
// effects of its own.
bool IsSpecialFile(const QString& aFilename);
// A monotonic clock in milliseconds (replaced in tests).
using TMilliClock = std::function<std::int64_t()>;
// Milliseconds of a monotonic clock since its first reading: the passes' default clock.
std::int64_t MonotonicMilliseconds();

inline const QString SCalculatingHashValues = QStringLiteral("Calculating hash values");

// Bytes read and hashed at a time; the abort is tested before each.
inline constexpr std::int64_t HashChunkSize = 1 << 20;

// The progress weight of a row: its size in MiB, remainder dropped, at least 1.
int HashWeight(std::int64_t aSize);

// The threads of a hash pass unless set: a few, as the page cache and the
// disks are shared by them all.
int DefaultHashThreads();

// A digest as two upper-case hexadecimal digits per byte.
QString HashText(const unsigned char* aDigest, int aLength);

// The bytes of an MD5 or SHA-256 digest (Length 0: none).
struct TDigest {
    unsigned char Bytes[32];
    int Length = 0;
};

// One reusable digest state per algorithm (SHA-256 for EHT_SHA2, MD5 otherwise).
class THasher {
public:
    THasher();
    ~THasher();
    THasher(const THasher&) = delete;
    THasher& operator=(const THasher&) = delete;

    bool Init(THashTypes aHashType);
    bool Update(const void* aData, std::size_t aLength);
    // The hash text of what was fed since Init; empty on failure.
    QString Final();
    // The digest of what was fed since Init; of Length 0 on failure.
    TDigest FinalDigest();

private:
    struct TState;
    std::unique_ptr<TState> F;
};

class THashPass {
public:
    THashPass(TResultRows& aList, TSearchRun& aRun);
    ~THashPass();
    THashPass(const THashPass&) = delete;
    THashPass& operator=(const THashPass&) = delete;

    // Where the selected rows come from (none until set).
    void SetSelectedRows(TSelectedRows aSelected) { FSelected = std::move(aSelected); }
    void SetClock(TMilliClock aClock) { FClock = std::move(aClock); }
    // Where each file a pass could not read is told (none until set).
    void SetMessageSink(TMessageSink* aMessages) { FMessages = aMessages; }
    // Threads that read and hash files ahead of the pass (1: the pass alone).
    void SetHashThreads(int aThreads) { FThreads = std::max(aThreads, 1); }
    // The least time between two turns of the message pump; 0 pumps at
    // every row and chunk. The abort flag is tested at each of them anyway.
    void SetPumpInterval(int aMilliseconds) { FPumpIntervalMs = aMilliseconds; }
    int HashThreads() const { return FThreads; }

    // Hashes all rows or the selected ones and counts the values in the run's
    // hash table. With aOnlySizeDupes only files whose size occurs on more
    // than one row of the pass are opened; the others get "n/a".
    // With aUniquesGo as well, the caller removes every row that does not
    // come out a duplicate: files that a look at their first and last bytes
    // proves unique are not read to the end, and such rows get no hash.
    void CalcHashes(bool aSelectedOnly, THashTypes aHashType, bool aOnlySizeDupes, bool aUniquesGo = false);

    // The hash text of one file; empty when it cannot be opened or read in
    // full, or when the pass is aborted meanwhile. Special files (FIFOs,
    // sockets, devices) are never opened.
    QString HashFile(THashTypes aHashType, const QString& aFilename);

    // Progress and throughput before each chunk, with the bytes still to read;
    // True when an abort is requested.
    bool HashProgress(std::int64_t aRemaining);

    // The two menu commands on the selected rows: the hash table is emptied
    // and counts the selected rows only. False when another job runs.
    bool HashSelectedRows(THashTypes aHashType);

    // "hash filename" and CR LF for each selected row that has a hash value.
    QString SelectedHashValuesText() const;

    // The progress fields, as the quick refresh sets them before hashing one file.
    void StartFile(std::int64_t aPosition, int aWeight);
    void RestartThroughput();

private:
    struct TFileId;
    struct TFileIdHash;
    using TSizeList = std::unordered_map<std::int64_t, bool>;
    using TLinkCache = std::unordered_map<TFileId, QString, TFileIdHash>;

    std::vector<int> PassRows(bool aSelectedOnly) const;
    // The progress total and, given a size list, the sizes that occur on more
    // than one row of the pass (True) or once (False).
    void PrepareHashPass(const std::vector<int>& aRows, TSizeList* aSizes);
    // What a look at the first and last bytes of the files of repeated
    // sizes found, per row of the pass (all empty when nothing was looked at).
    struct TEnds {
        // The file is proven unique among the rows by its size and ends.
        std::vector<bool> Unique;
        // The rows' files numbered by size and ends (-1: not looked at); only
        // files of one group can be equal.
        std::vector<int> Groups;
        // The digest of a file the look read whole, as the walk found it
        // (of Length 0: not read whole); its text is made only for a row
        // that keeps it.
        std::vector<TDigest> Digests;
    };
    TEnds LookAtEnds(const std::vector<int>& aRows, const TSizeList& aSizes, THashTypes aHashType);
    // HashFile, reading a file reached before under another name only once,
    // opening it through aOpener when given. With aKeepSize 0 or more, a file
    // whose size is not that, or changes while it is read, gets no hash.
    QString HashPath(THashTypes aHashType, const TFoundFile& aFile, TLinkCache* aLinks, TFolderOpener* aOpener,
                     std::int64_t aKeepSize);
    // Hashes an open descriptor of aSize bytes; empty on failure or abort.
    // With aKeepSize a file that grows or goes meanwhile gets no hash.
    QString HashDescriptor(THashTypes aHashType, int aFd, std::int64_t aSize, bool aKeepSize);
    // A notice for a file that got no hash because it could not be read.
    void TellUnreadable(const QString& aFilename, int aError);
    std::int64_t Now() const;
    // Lets queued events run unless they ran a moment ago; the abort test.
    bool Pump();

    TResultRows& FList;
    TSearchRun& FRun;
    TSelectedRows FSelected;
    TMilliClock FClock;
    TMessageSink* FMessages = nullptr;
    // Why the last HashPath gave no hash (see FileReadError); 0 after an abort.
    int FLastError = 0;
    THasher FHasher;
    std::vector<unsigned char> FBuffer;

    int FThreads = DefaultHashThreads();
    int FPumpIntervalMs = 10;
    QElapsedTimer FPumpTimer;
    std::int64_t FPosition = 0;
    int FFileSize = 1;
    std::int64_t FHashStartTime = 0;
    std::int64_t FAvgTotal = 0;
    std::int64_t FAvgCnt = 0;
};

} // namespace trawlex

#pragma once
// Reading the files of a duplicate search: opened folder by folder, read and
// hashed in slices, and hashed ahead on worker threads while the pass takes
// the results in row order.

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QString>

#include "platform/UniqueFd.h"
#include "search/HashPass.h"
#include "search/ReadAheadPool.h"
#include "search/SearchRun.h"

namespace trawlex {

// A found file to open: its name and whether the walk saw it as a regular file.
struct TFoundFile {
    QString Name;
    bool SeenRegular = false;
};

// The system's usual first read-ahead: a file no larger is read in one go
// anyway, and a hint about it is only a wasted system call.
inline constexpr std::int64_t ReadAheadWindow = 128 << 10;

// Opens the found files one after another relative to their folder, which
// stays open while the next file lies in it too: a file then costs no lookup
// of its folder's path. Each opener serves one thread for one stretch of work.
class TFolderOpener {
public:
    // The file's contents with the open file's status in aStat; -1 with errno
    // set. A file the walk saw as a regular one (aSeenRegular) is opened at
    // once and looked at through its descriptor; anything else is looked at
    // first, as OpenFileContentsForReading does, as it may be a device.
    int Open(const QString& aFilename, bool aSeenRegular, struct stat& aStat);

private:
    QByteArray FFolder;
    TUniqueFd FFd;
    bool FTried = false;
    bool FNotRegular = false;
};

// ReadFullyAt of aWant bytes, where aWant may ask for one byte beyond aLength,
// the end the file should have, so that one that grew is seen: a read that
// stops at that end is taken as the end, and a file that ends where it should
// costs one read call, not two.
std::int64_t ReadSliceAt(int aFd, unsigned char* aBuffer, std::int64_t aLength, std::int64_t aWant,
                         std::int64_t aOffset);

// Reads aLength bytes at aOffset into aBuffer and feeds them to the hasher,
// in slices small enough to be hashed while they are still in the processor's
// cache; False when the file ends early or cannot be read, with aError
// telling why. With aLast the final read asks for one byte more, which a
// file that grew meanwhile gives (aBuffer holds a byte beyond aLength).
bool ReadAndHash(int aFd, unsigned char* aBuffer, std::int64_t aLength, std::int64_t aOffset,
                 THasher& aHasher, bool aLast, int& aError);

// After a file of more than one chunk was read: it is still there with the
// size it was read at (0), or it changed meanwhile (FileChanged).
int StillAsRead(int aFd, std::int64_t aSize);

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
    THashReadAhead(std::vector<TFoundFile> aNames, const std::vector<int>& aSameAs,
                   std::vector<std::int64_t> aSizes, THashTypes aHashType, int aThreads);
    THashReadAhead(const THashReadAhead&) = delete;
    THashReadAhead& operator=(const THashReadAhead&) = delete;

    // The hash of file aFile; aTick(bytes still to read) runs at least once
    // for a file that is not empty and then every few milliseconds while the
    // file's job runs; when it answers True the workers stop and the result
    // is empty. aError tells why a file that was not stopped got no hash.
    QString Take(int aFile, std::int64_t aSize, const std::function<bool(std::int64_t)>& aTick, int& aError);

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
    TUniqueFd Open(int aFile, TFolderOpener& aOpener);

    // Hashes the files of one job, the first with the others read alongside it.
    void HashJob(const std::vector<int>& aJob, TWorker& aWorker, const std::stop_token& aStop);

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
    void HashAlone(int aFile, int aFd, TWorker& aWorker, const std::stop_token& aStop);

    // Hashes the lead and compares the others with it, a few at a time. The
    // others found equal share its hash; the rest go to aDiffer, all of them
    // that are left when the lead cannot be read in full (without a hash
    // unless it was read once before).
    void ReadRound(int aLead, int aLeadFd, const std::vector<int>& aOthers, std::vector<int>& aDiffer,
                   TWorker& aWorker, TFolderOpener& aOpener, const std::stop_token& aStop);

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

} // namespace trawlex

#pragma once
// The folder walk's listings: one folder listed in full, and worker threads
// that list the subfolders the walk will enter next while it reports what it
// has, so that the walk's own thread spends its time on the entries rather
// than waiting for the system.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QString>

#include "platform/DirectoryListing.h"
#include "scanning/PathList.h"

namespace trawlex {

// How a folder is listed: deferral and the names whose files are queried
// all the same (called on the listing's thread).
struct TListingOptions {
    bool DeferFileDetails = false;
    std::function<bool(QStringView aName)> WantedFiles;
};

// One folder, listed to its end through the handle it keeps open.
struct TFolderListing {
    TFolderHandle Folder;     // of a listing made ahead
    TFolderIdentity Identity; // of Folder
    std::vector<TFileEntryInfo> Entries; // in the order the system lists them, without "." and ".."
    TPathList Subfolders;                // each ending with the delimiter; the object is the reparse bit
    int ReadError = 0;                   // the errno of the read that broke the listing off
};

// Lists the folder aFolder holds into aListing with aReader (whose buffer
// one thread reuses from folder to folder); False when aStop was set meanwhile.
bool ListFolder(const TFolderHandle& aFolder, TFolderListing& aListing, const TListingOptions& aOptions,
                TDirectoryListing& aReader, const std::atomic<bool>* aStop = nullptr);

// Lists subfolders ahead of the walk, in the walk's own order. The walk
// offers the subfolders of a level it lists itself; a worker that lists a
// subfolder offers that one's subfolders in turn, so the workers keep ahead
// of the walk however the tree is shaped. Workers take the offered folder
// the walk will enter first, hold only a few listings (and their handles)
// at a time, and drop one the walk needs last to list one it needs sooner.
class TListingReadAhead {
public:
    // Called on a worker before (aListed False) and after a folder is listed.
    using THook = std::function<void(const QString& aFolder, bool aListed)>;

    // At most aFolders listings made ahead (each holding its folder open),
    // and at most aLevels of the walk's levels with subfolders on offer.
    TListingReadAhead(int aThreads, TListingOptions aOptions, int aFolders, int aLevels, THook aHook = {});
    ~TListingReadAhead();
    TListingReadAhead(const TListingReadAhead&) = delete;
    TListingReadAhead& operator=(const TListingReadAhead&) = delete;

    // Offers the subfolders aSubfolders (as listed) of the walk's level
    // aDepth, whose folder is aFolder at aPath, from aFirst on. Replaces what
    // that level and those below had on offer.
    void Offer(std::size_t aDepth, const TFolderHandle& aFolder, const QString& aPath,
               const TPathList& aSubfolders, int aFirst);
    // Whether the level aDepth has subfolders on offer.
    bool Offered(std::size_t aDepth) const;
    // The walk enters subfolder aIndex of level aDepth (subfolders are
    // entered in order): its listing when one was made (the walk waits
    // while it is made), with its own subfolders on offer already; False
    // when none was begun (the walk lists it itself) or it could not be
    // opened.
    bool Take(std::size_t aDepth, int aIndex, TFolderListing& aListing);
    // Withdraws the offers of level aDepth and those below.
    void Withdraw(std::size_t aDepth);

private:
    enum class TState { Skip, Queued, Running, Done, Taken };
    struct TOffer;
    struct TSlot {
        QByteArray Name;
        TState State = TState::Queued;
        std::unique_ptr<TFolderListing> Listing;
        std::shared_ptr<TOffer> Children; // its subfolders, once listed
    };
    // The subfolders of one folder.
    struct TOffer {
        TFolderHandle Folder; // a handle of the workers' own
        QString Path;
        std::vector<TSlot> Slots;
        int WalkNext = 0; // the slots before it the walk has passed
        bool Withdrawn = false;
    };
    using TDropped = std::vector<std::unique_ptr<TFolderListing>>;

    // An offer for the subfolders of aPath, or null when none is to be listed.
    static std::shared_ptr<TOffer> MakeOffer(const TFolderHandle& aFolder, const QString& aPath,
                                             const TPathList& aSubfolders, int aFirst);
    void Work();
    // The queued slot the walk will reach first; under the lock.
    bool NextJob(std::shared_ptr<TOffer>& aOffer, int& aIndex, std::size_t& aLevel, int& aTop) const;
    static bool FirstQueued(const std::shared_ptr<TOffer>& aOffer, int aFrom, std::shared_ptr<TOffer>& aFound,
                            int& aIndex);
    // Drops a listing the walk reaches after slot aTop of level aLevel; under the lock.
    bool MakeRoom(std::size_t aLevel, int aTop, TDropped& aDropped);
    bool DropLast(TOffer& aOffer, int aFrom, TDropped& aDropped);
    void Release(TOffer& aOffer, TDropped& aDropped);
    void WithdrawLocked(std::size_t aDepth, TDropped& aDropped);

    const TListingOptions FOptions;
    const int FFolders;
    const int FLevels;
    const THook FHook;
    mutable std::mutex FMutex;
    std::condition_variable FWork; // a job may start, or the workers stop
    std::condition_variable FDone; // a listing the walk waits for was made
    // The offers of the walk's levels, by depth (null: none).
    std::vector<std::shared_ptr<TOffer>> FLevelOffers;
    int FInFlight = 0; // listings being made, or made and not taken
    // Wakes cost more than the listing of a small folder: workers asleep are
    // woken only when there is room for several, and the walk only when it waits.
    int FAsleep = 0;
    bool FWalkWaits = false;
    std::atomic<bool> FStop{false};
    // Last: joined before anything they use goes.
    std::vector<std::jthread> FWorkers;
};

} // namespace trawlex

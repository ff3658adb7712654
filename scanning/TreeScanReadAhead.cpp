/*
 * Lists folders, either for the walk itself through ListFolder or ahead of the walk on worker
 * threads. The walk offers each level's subfolders by depth, takes a listing when it enters a
 * subfolder, and withdraws the levels it leaves. Each offer is a row of slots, one per pending
 * subfolder, and a slot that was listed carries an offer of its own subfolders, so the offers form
 * a tree that follows the walk's branch. FMutex guards the offers, the count of listings in flight
 * (FInFlight, capped by FFolders), the sleeper count and the walk's wait flag. Listings that are
 * dropped while the lock is held are collected and destroyed only after it is released.
 */
#include "scanning/TreeScanReadAhead.h"

#include <algorithm>

#include "platform/PathCodec.h"
#include "platform/WinTypes.h"

namespace trawlex {

// Returns false only when aStop is seen partway through, and the caller then discards the listing.
// An open failure or a broken-off read still returns true, with ReadError set and the entries read
// so far kept.
bool ListFolder(const TFolderHandle& aFolder, TFolderListing& aListing, const TListingOptions& aOptions,
                TDirectoryListing& listing, const std::atomic<bool>* aStop) {
    listing.SetDeferFileDetails(aOptions.DeferFileDetails);
    listing.SetSkipSelfAndParent(true);
    if (aOptions.DeferFileDetails && aOptions.WantedFiles) {
        const auto& wanted = aOptions.WantedFiles;
        // The filter refers to aOptions' function rather than copying it, so it holds only for
        // this call; every call sets the filter again.
        listing.SetWantedFiles([&wanted](QStringView aName) { return wanted(aName); });
    } else {
        // Clears any filter left on a reader reused from an earlier call.
        listing.SetWantedFiles({});
    }
    if (const std::uint32_t error = listing.Open(aFolder)) {
        // An invalid handle is reported as EBADF and any other open failure as EIO.
        aListing.ReadError = error == ERROR_INVALID_HANDLE ? EBADF : EIO;
        return true;
    }
    TFileEntryInfo entry;
    std::uint32_t error = 0;
    while (listing.Next(entry, error)) {
        // The stop flag is checked between entries, so a shutting-down worker does not finish a
        // large folder.
        if (aStop && aStop->load(std::memory_order_relaxed))
            return false;
        // Folders also stay in Entries, where they are reported. The delimiter is appended, and
        // the object holds the reparse bit, which is nonzero for folders that are not entered.
        if (entry.Attr & FILE_ATTRIBUTE_DIRECTORY)
            aListing.Subfolders.AddObject(entry.Name + PathDelim, entry.Attr & FILE_ATTRIBUTE_REPARSE_POINT);
        aListing.Entries.push_back(std::move(entry));
    }
    // Any end other than "no more files" means the read broke off.
    if (error != ERROR_NO_MORE_FILES)
        aListing.ReadError = listing.LastReadErrno() != 0 ? listing.LastReadErrno() : EIO;
    return true;
}

// Both limits are at least 1. The workers start at once and go to sleep in Work until something is
// offered.
TListingReadAhead::TListingReadAhead(int aThreads, TListingOptions aOptions, int aFolders, int aLevels,
                                     THook aHook)
    : FOptions(std::move(aOptions)), FFolders(std::max(aFolders, 1)), FLevels(std::max(aLevels, 1)),
      FHook(std::move(aHook)) {
    for (int t = 0; t < aThreads; ++t)
        FWorkers.emplace_back([this] { Work(); });
}

TListingReadAhead::~TListingReadAhead() {
    {
        std::lock_guard lock(FMutex);
        // The stop flag is set under the mutex, so a worker between its check and its wait cannot
        // miss it. A walk blocked in Take is woken too.
        FStop.store(true);
    }
    FWork.notify_all();
    FDone.notify_all();
    for (std::jthread& worker : FWorkers)
        worker.join();
}

// Slot i stands for aSubfolders[i], so the walk's index doubles as the slot index. Slots before
// aFirst, reparse points and names that cannot be encoded are marked Skip. Example: with three
// subfolders, aFirst 1 and subfolder 2 a reparse point, only slot 1 is left to list.
std::shared_ptr<TListingReadAhead::TOffer> TListingReadAhead::MakeOffer(const TFolderHandle& aFolder,
                                                                          const QString& aPath,
                                                                          const TPathList& aSubfolders,
                                                                          int aFirst) {
    if (aFirst >= aSubfolders.Count())
        return nullptr;
    auto offer = std::make_shared<TOffer>();
    offer->Slots.resize(std::size_t(aSubfolders.Count()));
    bool any = false;
    for (int i = 0; i < aSubfolders.Count(); ++i) {
        TSlot& slot = offer->Slots[std::size_t(i)];
        // Reparse points are never entered, nor is a name the system cannot be given.
        if (i < aFirst || aSubfolders.Objects(i) != 0 || !EncodeFileName(aSubfolders[i].chopped(1), slot.Name)) {
            slot.State = TState::Skip;
            slot.Name.clear();
        } else {
            any = true;
        }
    }
    // The workers hold a handle of their own: the walk lets its handles go as it likes.
    if (!any || aFolder.Duplicate(offer->Folder) != 0)
        return nullptr;
    offer->Path = aPath;
    // Workers search for jobs from here, because the walk is already past the slots before it.
    offer->WalkNext = aFirst;
    return offer;
}

// A Running slot keeps its state. Its worker sees Withdrawn, discards its result and gives back
// its count itself.
void TListingReadAhead::Release(TOffer& aOffer, TDropped& aDropped) {
    aOffer.Withdrawn = true;
    for (TSlot& slot : aOffer.Slots) {
        if (slot.State == TState::Done) {
            aDropped.push_back(std::move(slot.Listing));
            --FInFlight;
        }
        // A slot being listed is let go by its worker.
        if (slot.State != TState::Running)
            slot.State = TState::Skip;
        if (slot.Children) {
            Release(*slot.Children, aDropped);
            slot.Children.reset();
        }
    }
}

// The caller holds FMutex. Removes the offers at aDepth and deeper.
void TListingReadAhead::WithdrawLocked(std::size_t aDepth, TDropped& aDropped) {
    while (FLevelOffers.size() > aDepth) {
        if (FLevelOffers.back())
            Release(*FLevelOffers.back(), aDropped);
        FLevelOffers.pop_back();
    }
}

void TListingReadAhead::Offer(std::size_t aDepth, const TFolderHandle& aFolder, const QString& aPath,
                              const TPathList& aSubfolders, int aFirst) {
    // The offer is built before taking the lock.
    std::shared_ptr<TOffer> offer = MakeOffer(aFolder, aPath, aSubfolders, aFirst);
    TDropped dropped;
    std::unique_lock lock(FMutex);
    WithdrawLocked(aDepth, dropped);
    FLevelOffers.resize(aDepth + 1);
    FLevelOffers[aDepth] = std::move(offer);
    // The shallowest levels are the ones the walk comes back to last.
    int offered = int(std::count_if(FLevelOffers.begin(), FLevelOffers.end(), [](const auto& o) { return !!o; }));
    // Over the level cap, the shallowest offers go first. Example: with FLevels 2 and offers at
    // depths 0, 1 and 2, the offer at depth 0 is released.
    for (std::size_t d = 0; offered > FLevels && d < FLevelOffers.size(); ++d)
        if (FLevelOffers[d]) {
            Release(*FLevelOffers[d], dropped);
            FLevelOffers[d].reset();
            --offered;
        }
    // Workers are woken only for a real offer, and only when there is room in flight.
    const bool wake = FLevelOffers[aDepth] && FAsleep > 0 && FInFlight < FFolders;
    lock.unlock();
    if (wake)
        FWork.notify_all();
}

// Lets the walk, on coming back up, re-offer a level whose offer was dropped by the level cap.
bool TListingReadAhead::Offered(std::size_t aDepth) const {
    std::lock_guard lock(FMutex);
    return aDepth < FLevelOffers.size() && FLevelOffers[aDepth];
}

void TListingReadAhead::Withdraw(std::size_t aDepth) {
    TDropped dropped;
    bool wake = false;
    {
        std::lock_guard lock(FMutex);
        WithdrawLocked(aDepth, dropped);
        // Freed in-flight room may let sleeping workers go on.
        wake = !dropped.empty() && FAsleep > 0;
    }
    if (wake)
        FWork.notify_all();
}

bool TListingReadAhead::Take(std::size_t aDepth, int aIndex, TFolderListing& aListing) {
    std::unique_ptr<TFolderListing> listing;
    TDropped dropped;
    bool wake = false;
    {
        std::unique_lock lock(FMutex);
        // Offers below aDepth belong to the branch the walk just finished. Depth aDepth+1 is made
        // to exist, but stays empty unless a listed slot brings its children.
        WithdrawLocked(aDepth + 1, dropped);
        FLevelOffers.resize(aDepth + 2); // the subfolder entered has nothing on offer yet
        // A copy of the offer, so the slot stays valid while the lock is released during the wait.
        const std::shared_ptr<TOffer> offer = FLevelOffers[aDepth];
        if (!offer || aIndex < 0 || std::size_t(aIndex) >= offer->Slots.size())
            return false;
        // The slot is claimed so that no worker starts it.
        offer->WalkNext = aIndex + 1;
        TSlot& slot = offer->Slots[std::size_t(aIndex)];
        if (slot.State == TState::Queued) {
            slot.State = TState::Taken; // the walk lists it itself
            return false;
        }
        if (slot.State == TState::Running) {
            FWalkWaits = true;
            // The stop flag ends the wait when the object is destroyed.
            FDone.wait(lock, [&] { return slot.State != TState::Running || FStop.load(); });
            FWalkWaits = false;
        }
        if (slot.State != TState::Done)
            return false;
        listing = std::move(slot.Listing);
        // The subfolder's own subfolders are then already on offer.
        FLevelOffers[aDepth + 1] = std::move(slot.Children);
        slot.State = TState::Taken;
        --FInFlight;
        // Workers are woken only once in-flight work has fallen to half the limit, for example at
        // 4 or fewer when FFolders is 8.
        wake = FAsleep > 0 && FInFlight <= FFolders / 2;
    }
    if (wake)
        FWork.notify_all();
    // A worker that failed leaves Done with no listing, and the walk then lists the folder itself.
    if (!listing)
        return false;
    aListing = std::move(*listing);
    return true;
}

// Searches in walk order: a slot, then its subfolders, then its next sibling.
bool TListingReadAhead::FirstQueued(const std::shared_ptr<TOffer>& aOffer, int aFrom,
                                    std::shared_ptr<TOffer>& aFound, int& aIndex) {
    for (int i = aFrom; i < int(aOffer->Slots.size()); ++i) {
        const TSlot& slot = aOffer->Slots[std::size_t(i)];
        if (slot.State == TState::Queued) {
            aFound = aOffer;
            aIndex = i;
            return true;
        }
        // A folder's subfolders come before its next sibling.
        if (slot.Children && FirstQueued(slot.Children, 0, aFound, aIndex))
            return true;
    }
    return false;
}

// aLevel and aTop name the slot at the head of the found branch, which MakeRoom uses to tell which
// listings come later.
bool TListingReadAhead::NextJob(std::shared_ptr<TOffer>& aOffer, int& aIndex, std::size_t& aLevel,
                                int& aTop) const {
    // The walk is inside the deepest level: what it reaches next is there,
    // then after the current subfolder of each level above.
    for (std::size_t d = FLevelOffers.size(); d-- > 0;) {
        const std::shared_ptr<TOffer>& offer = FLevelOffers[d];
        if (!offer)
            continue;
        for (int i = offer->WalkNext; i < int(offer->Slots.size()); ++i) {
            const TSlot& slot = offer->Slots[std::size_t(i)];
            if (slot.State == TState::Queued || (slot.Children && FirstQueued(slot.Children, 0, aOffer, aIndex))) {
                if (slot.State == TState::Queued) {
                    aOffer = offer;
                    aIndex = i;
                }
                aLevel = d;
                aTop = i;
                return true;
            }
        }
    }
    return false;
}

// Goes backwards through the walk order, children before their own slot, and frees the first Done
// listing whose subfolders have nothing Running or Done. Returns after freeing one.
bool TListingReadAhead::DropLast(TOffer& aOffer, int aFrom, TDropped& aDropped) {
    for (int i = int(aOffer.Slots.size()) - 1; i >= aFrom; --i) {
        TSlot& slot = aOffer.Slots[std::size_t(i)];
        if (slot.Children && DropLast(*slot.Children, 0, aDropped))
            return true;
        if (slot.State != TState::Done)
            continue;
        if (slot.Children && std::any_of(slot.Children->Slots.begin(), slot.Children->Slots.end(), [](const TSlot& s) {
                return s.State == TState::Running || s.State == TState::Done;
            }))
            continue; // its subfolders are being listed
        aDropped.push_back(std::move(slot.Listing));
        if (slot.Children) {
            Release(*slot.Children, aDropped);
            slot.Children.reset();
        }
        // Queued again, so it can be listed once the walk draws near.
        slot.State = TState::Queued;
        --FInFlight;
        return true;
    }
    return false;
}

// Only listings the walk reaches after the job are freed: at shallower levels from WalkNext on,
// and at aLevel after aTop. If none qualifies, the worker sleeps.
bool TListingReadAhead::MakeRoom(std::size_t aLevel, int aTop, TDropped& aDropped) {
    // Latest in the walk's order first: the shallowest level's last slots.
    for (std::size_t d = 0; d <= aLevel && d < FLevelOffers.size(); ++d) {
        const std::shared_ptr<TOffer>& offer = FLevelOffers[d];
        if (offer && DropLast(*offer, d == aLevel ? aTop + 1 : offer->WalkNext, aDropped))
            return true;
    }
    return false;
}

void TListingReadAhead::Work() {
    TDirectoryListing reader;
    std::unique_lock lock(FMutex);
    while (!FStop.load()) {
        std::shared_ptr<TOffer> offer;
        int index = -1;
        std::size_t level = 0;
        int top = 0;
        TDropped dropped;
        // A worker sleeps when there is no job, or when the in-flight limit is reached and nothing
        // later can be dropped.
        if (!NextJob(offer, index, level, top) || (FInFlight >= FFolders && !MakeRoom(level, top, dropped))) {
            ++FAsleep;
            FWork.wait(lock);
            --FAsleep;
            continue;
        }
        // The slot is claimed and counted before the lock is released, so that no other worker
        // takes it.
        offer->Slots[std::size_t(index)].State = TState::Running;
        ++FInFlight;
        // The local offer pointer keeps the offer alive even if the walk withdraws it meanwhile.
        const QByteArray name = offer->Slots[std::size_t(index)].Name;
        lock.unlock();
        dropped.clear();
        auto listing = std::make_unique<TFolderListing>();
        QString folder;
        if (FHook) {
            // The path is built only for the hook. Without one, the children's offer gets an empty
            // Path, which nothing else reads.
            folder = offer->Path + DecodeFileName(name) + PathDelim;
            FHook(folder, false);
        }
        // The identity is recorded so the walk can check that the name still leads to this very
        // folder.
        const bool listed = listing->Folder.OpenChild(offer->Folder, name.constData()) == 0 &&
                            listing->Folder.Identity(listing->Identity) == 0 &&
                            ListFolder(listing->Folder, *listing, FOptions, reader, &FStop);
        std::shared_ptr<TOffer> children;
        // The new offer starts at index 0, so workers can go deeper before the walk arrives.
        if (listed)
            children = MakeOffer(listing->Folder, folder, listing->Subfolders, 0);
        else
            listing.reset(); // the walk tries itself, and tells of what fails
        if (FHook)
            FHook(folder, true);
        lock.lock();
        TSlot& slot = offer->Slots[std::size_t(index)];
        // When the offer was withdrawn during the listing, both the listing and the children offer
        // are discarded.
        if (offer->Withdrawn) {
            slot.State = TState::Skip;
            --FInFlight;
            dropped.push_back(std::move(listing));
        } else {
            slot.Listing = std::move(listing);
            slot.State = TState::Done;
            slot.Children = children;
        }
        const bool wakeWalk = FWalkWaits;
        // The count is compared with one to spare: FFolders 4 and FInFlight 2 give 3 < 4, so
        // another worker is woken.
        const bool wakeWorker = slot.Children && FAsleep > 0 && FInFlight + 1 < FFolders;
        lock.unlock();
        if (wakeWalk)
            FDone.notify_all();
        if (wakeWorker)
            FWork.notify_one();
        // The discarded listings and offer are destroyed outside the lock, and the lock is taken
        // again before the stop check.
        dropped.clear();
        children.reset();
        lock.lock();
    }
}

} // namespace trawlex

#include "search/HashReadAhead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/DirectoryListing.h"
#include "platform/FileOperations.h"
#include "platform/PathCodec.h"

namespace trawlex {

int TFolderOpener::Open(const QString& aFilename, bool aSeenRegular, struct stat& aStat) {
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

THashReadAhead::THashReadAhead(std::vector<TFoundFile> aNames, const std::vector<int>& aSameAs,
                               std::vector<std::int64_t> aSizes, THashTypes aHashType, int aThreads)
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

QString THashReadAhead::Take(int aFile, std::int64_t aSize, const std::function<bool(std::int64_t)>& aTick,
                             int& aError) {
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

TUniqueFd THashReadAhead::Open(int aFile, TFolderOpener& aOpener) {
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

void THashReadAhead::HashJob(const std::vector<int>& aJob, TWorker& aWorker, const std::stop_token& aStop) {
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

void THashReadAhead::HashAlone(int aFile, int aFd, TWorker& aWorker, const std::stop_token& aStop) {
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
        const std::int64_t got = ReadSliceAt(aFd, aWorker.Lead.data(), n, Want(offset, n, size), offset);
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

void THashReadAhead::ReadRound(int aLead, int aLeadFd, const std::vector<int>& aOthers,
                               std::vector<int>& aDiffer, TWorker& aWorker, TFolderOpener& aOpener,
                               const std::stop_token& aStop) {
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

} // namespace trawlex

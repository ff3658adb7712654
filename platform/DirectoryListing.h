#pragma once
// Listing one folder and querying one entry, without following symbolic links,
// with every entry's Windows-style attributes, size and file times.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QString>

#include "platform/WinTypes.h"

namespace trawlex {

struct TFileEntryInfo {
    QString Name; // no path
    std::uint32_t Attr = 0;
    std::int64_t Size = 0; // 0 for folders and links
    FILETIME CreationTime = 0;
    FILETIME LastAccessTime = 0;
    FILETIME LastWriteTime = 0;
    // Only the name and the folder and hidden bits are known yet; the listing
    // that gave the entry can complete it (see SetDeferFileDetails).
    bool DetailsPending = false;
    // Listed but not queryable (its folder may be read but not searched): only
    // the name and the folder and hidden bits are known, the rest is not zero
    // but unknown.
    bool DetailsUnknown = false;
    // Why the details are unknown: the errno of the failed query, else 0.
    int DetailsError = 0;
};

// Which folder a handle holds, to recognise it when it is reached again.
struct TFolderIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    bool operator==(const TFolderIdentity&) const = default;
};

// What a folder handle is for: reaching entries in the folder by name only
// (deleting, say: a path handle, which needs no read permission), or also
// listing the folder through it.
enum class TFolderUse { Reach, List };

// One open folder, through which its entries are reached by name: whatever is
// found through it is in that very folder, whatever happens meanwhile to the
// path it was reached by. Move-only; closed on destruction. Failures give an errno.
class TFolderHandle {
public:
    TFolderHandle() = default;
    ~TFolderHandle();
    TFolderHandle(TFolderHandle&& aOther) noexcept;
    TFolderHandle& operator=(TFolderHandle&& aOther) noexcept;
    TFolderHandle(const TFolderHandle&) = delete;
    TFolderHandle& operator=(const TFolderHandle&) = delete;

    // The folder at aPath (encoded), of any length. With aFollowLinks False no
    // component of the path may be a symbolic link (ELOOP).
    int Open(const QByteArray& aPath, bool aFollowLinks, TFolderUse aUse = TFolderUse::List);
    // The subfolder aName (one component) of aParent, for listing; never
    // through a symbolic link and never onto another mount.
    int OpenChild(const TFolderHandle& aParent, const char* aName);
    // The folder that holds aChild, for listing, only when it is still the
    // folder aExpected (ESTALE when something else is there now).
    int OpenParentOf(const TFolderHandle& aChild, const TFolderIdentity& aExpected);
    int Identity(TFolderIdentity& aIdentity) const;
    // The identity of the entry aName of this folder, not followed when it is
    // a link; ENOTDIR when it is no folder.
    int ChildIdentity(const char* aName, TFolderIdentity& aIdentity) const;
    // A second handle of the same folder, for another thread to use while
    // this one may be closed.
    int Duplicate(TFolderHandle& aCopy) const;
    // Reads the details of the pending entry aEntry.Name of this folder; 0 or
    // a Windows error code (2 when the entry is gone).
    std::uint32_t CompleteEntry(TFileEntryInfo& aEntry) const;

    bool IsOpen() const { return FFd >= 0; }
    int Fd() const { return FFd; }
    void Close();
    // Closes the folder held and takes aFd (a folder descriptor) in its place.
    void Adopt(int aFd) {
        Close();
        FFd = aFd;
    }
    // Gives the descriptor up to the caller, who closes it.
    int Release() {
        const int fd = FFd;
        FFd = -1;
        return fd;
    }

private:
    int FFd = -1;
};

// A byte path split at its last delimiter (trailing delimiters dropped first):
// "." for a name without folder, "/" for a name in the root folder.
struct TFolderAndName {
    QByteArray Folder;
    QByteArray Name;
};
TFolderAndName SplitFolderAndName(QByteArray path);

// One open folder. Move-only; the folder is closed on destruction.
class TDirectoryListing {
public:
    TDirectoryListing() = default;
    ~TDirectoryListing();
    TDirectoryListing(TDirectoryListing&& other) noexcept;
    TDirectoryListing& operator=(TDirectoryListing&& other) noexcept;
    TDirectoryListing(const TDirectoryListing&) = delete;
    TDirectoryListing& operator=(const TDirectoryListing&) = delete;

    // Opens the folder Dir (with or without a trailing delimiter); 0 or a Windows
    // error code. Paths longer than the system's limit are opened step by step.
    std::uint32_t Open(const QString& dir);
    // Lists the folder that aFolder holds (opened for listing), reading
    // through its descriptor: the handle must outlive the listing, and a
    // folder is listed once through a handle. 0 or a Windows error code.
    std::uint32_t Open(const TFolderHandle& aFolder);
    bool IsOpen() const { return FFd >= 0; }
    // The next entry, "." and ".." included; False at the end with Error set to
    // ERROR_NO_MORE_FILES, or to the code of a failed read. Entries that vanish
    // between listing and querying are passed over.
    bool Next(TFileEntryInfo& entry, std::uint32_t& error);
    // The errno of the read that failed last, 0 when none has.
    int LastReadErrno() const { return FLastReadErrno; }
    void Close();

    // With deferral on, regular files (and "." and "..") come back from Next
    // without being queried, so a caller that rejects most entries by name
    // saves one system call per entry (TFolderHandle::CompleteEntry reads
    // such an entry). Folders, links and entries of unknown
    // kind are always queried, without triggering an automount, since a walk
    // must know whether it may enter them.
    void SetDeferFileDetails(bool defer) { FDeferFileDetails = defer; }
    // With deferral on, a regular file whose name aWanted accepts is queried
    // all the same (by a reader that will ask for it anyway, on a thread of
    // its own). A query that fails leaves the entry pending, as if deferred.
    void SetWantedFiles(std::function<bool(QStringView aName)> aWanted) { FWanted = std::move(aWanted); }
    // Leaves out "." and "..".
    void SetSkipSelfAndParent(bool aSkip) { FSkipSelfAndParent = aSkip; }

private:
    // The folder is read with getdents64 straight into this buffer: no
    // directory stream, so opening a folder costs no more system calls than needed.
    std::unique_ptr<char[]> FBuffer;
    int FBufferPos = 0;
    int FBufferEnd = 0;
    int FFd = -1;
    bool FOwnsFd = true;                          // False when reading through a folder handle
    std::optional<std::uint64_t> FDevice; // read when first needed
    bool FDeferFileDetails = false;
    bool FSkipSelfAndParent = false;
    std::function<bool(QStringView)> FWanted;
    int FLastReadErrno = 0;

    std::uint32_t Adopt(int aFd, bool aOwned);
};

// A descriptor of the folder at Path (encoded), opened step by step when the path
// exceeds the system's limit; -1 with errno set on failure. The caller closes it.
int OpenDirectoryDescriptor(const QByteArray& path);

// The entry at Path itself (not followed when it is a link); 0 or a Windows error code.
std::uint32_t QueryEntry(const QString& path, TFileEntryInfo& entry);

} // namespace trawlex

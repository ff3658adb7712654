#pragma once
// Listing one folder and querying one entry, without following symbolic links,
// with every entry's Windows-style attributes, size and file times.

#include <cstdint>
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
};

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
    bool IsOpen() const { return FFd >= 0; }
    // The next entry, "." and ".." included; False at the end with Error set to
    // ERROR_NO_MORE_FILES, or to the code of a failed read. Entries that vanish
    // between listing and querying are passed over.
    bool Next(TFileEntryInfo& entry, std::uint32_t& error);
    void Close();

    // With deferral on, regular files (and "." and "..") come back from Next
    // without being queried, so a caller that rejects most entries by name
    // saves one system call per entry. Folders, links and entries of unknown
    // kind are always queried, without triggering an automount, since a walk
    // must know whether it may enter them.
    void SetDeferFileDetails(bool defer) { FDeferFileDetails = defer; }
    // Fills in a pending entry of this (still open) folder; 0 or a Windows
    // error code (2 when the entry is gone).
    std::uint32_t CompleteEntry(TFileEntryInfo& entry) const;

private:
    // The folder is read with getdents64 straight into this buffer: no
    // directory stream, so opening a folder costs no more system calls than needed.
    std::unique_ptr<char[]> FBuffer;
    int FBufferPos = 0;
    int FBufferEnd = 0;
    int FFd = -1;
    mutable std::optional<std::uint64_t> FDevice; // read when first needed
    bool FDeferFileDetails = false;
};

// A descriptor of the folder at Path (encoded), opened step by step when the path
// exceeds the system's limit; -1 with errno set on failure. The caller closes it.
int OpenDirectoryDescriptor(const QByteArray& path);

// The entry at Path itself (not followed when it is a link); 0 or a Windows error code.
std::uint32_t QueryEntry(const QString& path, TFileEntryInfo& entry);

} // namespace trawlex

#pragma once
// What the file menu of a row does to entries on disk, with names of any
// bytes: moving to the desktop's trash, removing a whole folder, and copying
// or moving entries into a folder (pasting). None of them follows a link
// inside what it works on: a link is trashed, removed, copied or moved as
// the link itself.

#include <cstdint>
#include <functional>

#include <QString>

namespace trawlex {

// Entries are reached as removals reach them: aBase (the search path the
// entry was found below) as given, nothing below it through a link. Results
// are 0 or Windows error codes.

// Moves the entry to the user's trash (the freedesktop trash: the home trash
// on the home's file system, else the trash at the top of the entry's own
// file system), with the information to restore it (17 when no trash on the
// entry's file system can be used).
std::uint32_t MoveToTrash(const QString& aBase, const QString& aFileName);

// Removes a file, a link or a folder with everything in it, through
// descriptors of its opened folders, never entering a link or another
// mount. The code of the first failure (what could be removed is gone).
std::uint32_t RemoveTree(const QString& aBase, const QString& aPath);

// Progress of a copy: bytes done of the total; True to abort.
using TTransferProgress = std::function<bool(std::int64_t aDone, std::int64_t aTotal)>;
// Asked when the target name is taken by a file: True replaces it.
using TOverwriteQuestion = std::function<bool(const QString& aTarget)>;

// The bytes a copy of the entry reads (links and special files count 0).
std::int64_t TreeSize(const QString& aPath);

// Copies or moves aSource (named by another program: reached as named) into
// the folder aFolder (below aBase) under its own name. A move renames where
// it can (never over an existing name) and across file systems copies, then
// removes the source. A file name that is taken is replaced only when
// aOverwrite says so (through a complete copy renamed into place); a taken
// folder name fails with 183. 1223 when aborted: what was copied of the
// entry is removed again.
std::uint32_t TransferEntry(const QString& aSource, const QString& aBase, const QString& aFolder, bool aMove,
                            const TOverwriteQuestion& aOverwrite, const TTransferProgress& aProgress);

} // namespace trawlex

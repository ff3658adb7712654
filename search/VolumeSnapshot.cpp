/*
 * Takes a search path's volume through the dynamically loaded volume library and hands the
 * snapshot's entries to the run's filter chain. A TVolumeSnapshot is used in order:
 * OpenVolumeSnapshot loads the library once, opens the volume and creates a snapshot;
 * UpdateVolumeSnapshot fills it while the library reports through the static
 * UndeleteProgressCallback; SnapshotScan walks the tree with a stack of its own, and
 * AddSnapshotEntry makes rows only of entries whose names pass; CloseVolumeSnapshot frees
 * snapshot, volume and library again. While one entry is being filtered, FPendingEntry points at
 * it so that ReadPendingDetails can read its record on demand.
 */
#include "search/VolumeSnapshot.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include <QDateTime>
#include <QSet>

#include "core/DriveUtils.h"
#include "core/FileUtils.h"
#include "core/PathUtils.h"
#include "core/SearchSettings.h"
#include "platform/PathCodec.h"
#include "platform/ProgramPath.h"
#include "platform/ScopeExit.h"
#include "platform/WinTypes.h"
#include "search/FilterChain.h"
#include "search/ProgressSink.h"
#include "search/SearchRun.h"

namespace trawlex {

namespace {

// The value returned to the library for True; 0 is returned for False.
constexpr LONGBOOL LongTrue = -1;
// ORed into Attr for entries the library flags as folders, so a folder row carries this bit
// whatever the entry's own Attr holds.
constexpr std::uint32_t FolderAttribute = 0x10;
// A null text from the library yields an empty QString.
QString WideText(const char16_t* aText) {
    return aText ? QString::fromUtf16(aText) : QString();
}

QStringView NameOf(const TVX_ENTRY& aEntry) {
    return aEntry.Name ? QStringView(aEntry.Name, aEntry.NameLength) : QStringView();
}

// The short name is stored one character past the end of the long name, at Name + NameLength + 1;
// with no name or a zero DOSNameLength it is empty.
QStringView DosNameOf(const TVX_ENTRY& aEntry) {
    return aEntry.Name && aEntry.DOSNameLength ? QStringView(aEntry.Name + aEntry.NameLength + 1, aEntry.DOSNameLength)
                                               : QStringView();
}

bool IsFolder(const TVX_ENTRY& aEntry) {
    return aEntry.Flags & TVX_ENTRY_FOLDER;
}

// What a row holds of a complete entry.
void TakeDetails(const TVX_ENTRY& aEntry, TTreeData& aData) {
    const bool isDir = IsFolder(aEntry);
    // Folders carry no size: CachedSize is 0 for them whatever the entry's Size says.
    aData.CachedSize = isDir ? 0 : std::int64_t(aEntry.Size);
    aData.Attr = aEntry.Attr | (isDir ? FolderAttribute : 0);
    aData.TimeCreation = aEntry.TimeCreation;
    aData.TimeLastAccess = aEntry.TimeLastAccess;
    aData.TimeLastWrite = aEntry.TimeLastWrite;
    aData.Streams = aEntry.Streams;
}

} // namespace

// True when a size bound, a modified or created date bound, or an attribute rule from
// EAttrsMustHaveOneOf to EAttrsNotExact is set; an attribute choice outside that range needs no
// record.
bool NeedsEveryRecord(const TSearchSettings& aSettings) {
    const TSearchSettings& s = aSettings;
    const bool attributes = s.AttribsChoice >= EAttrsMustHaveOneOf && s.AttribsChoice <= EAttrsNotExact;
    return s.HaveMinSize || s.HaveMaxSize || s.HaveMinMDate || s.HaveMaxMDate || s.HaveMinCDate ||
           s.HaveMaxCDate || attributes;
}

QString VolumeLibraryFileName(const QString& aFolder) {
    return IncludeTrailingPathDelimiter(aFolder) + SVolumeLibraryName;
}

// False at once when no folder is given, its name cannot be encoded, or the library is missing or
// not a regular file; only then are the drives asked, only fixed ones, stopping at the first whose
// device can be read.
bool CanReadVolumesDirectly(const QString& aLibraryFolder, const QList<TDrive>& aDrives,
                            const std::function<bool(const TDrive&)>& aCanReadDevice) {
    QByteArray library;
    struct stat st;
    if (aLibraryFolder.isEmpty() || !EncodeFileName(VolumeLibraryFileName(aLibraryFolder), library) ||
        stat(library.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return std::any_of(aDrives.begin(), aDrives.end(), [&](const TDrive& aDrive) {
        return aDrive.Type == DRIVE_FIXED && aCanReadDevice(aDrive);
    });
}

bool CanReadVolumesDirectly() {
    return CanReadVolumesDirectly(ProgramFolder(), CurrentDrives(),
                                  [](const TDrive& aDrive) { return CanReadDriveDevice(aDrive); });
}

// By default the drive part of a path is its drive root, a root is opened as it is, and the clock
// is the current time; SetVolumeSource and SetClock replace these.
TVolumeSnapshot::TVolumeSnapshot(const TSearchSettings& aSettings, TSearchRun& aRun, TMessageSink& aMessages)
    : FSettings(aSettings), FRun(aRun), FMessages(aMessages), FLibraryFolder(ProgramFolder()),
      FDrivePart(DriveRootOfPath), FVolumeOfRoot([](const QString& aRoot) { return aRoot; }),
      FNow([] { return DateTimeToTDate(QDateTime::currentDateTime()); }) {}

// Frees whatever is still open, so an object destroyed between open and close leaves nothing
// loaded.
TVolumeSnapshot::~TVolumeSnapshot() {
    CloseVolumeSnapshot();
}

void TVolumeSnapshot::SetVolumeSource(std::function<QString(const QString&)> aDrivePart,
                                      std::function<QString(const QString&)> aVolumeOfRoot) {
    FDrivePart = std::move(aDrivePart);
    FVolumeOfRoot = std::move(aVolumeOfRoot);
    // The quiet device check in OpenVolumeSnapshot is skipped from now on, since a mapped volume
    // need not be a drive's device.
    FVolumesAreDrives = false;
}

bool TVolumeSnapshot::LoadUndeleteLibrary(bool aQuiet) {
    // The library is loaded at most once: while FHandle is set every call returns True, until
    // CloseVolumeSnapshot unloads it.
    if (FHandle)
        return true;
    const QString fullName = VolumeLibraryFileName(FLibraryFolder);
    QByteArray encoded;
    void* handle = nullptr;
    if (!FLibraryFolder.isEmpty() && EncodeFileName(fullName, encoded))
        handle = dlopen(encoded.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (!aQuiet)
            FMessages.ShowError(QStringLiteral("The file %1 is missing. It should be here: %2")
                                    .arg(SVolumeLibraryName, fullName));
        return false;
    }
    // The exported entry point named TVX_ENTRY_NAME returns the table through which every later
    // library call goes.
    auto entry = reinterpret_cast<TUndeleteDLLEntryW>(dlsym(handle, TVX_ENTRY_NAME));
    if (!entry) {
        if (!aQuiet)
            FMessages.ShowError(QStringLiteral("The file %1 may be corrupt.").arg(fullName));
        // Handle closed and both fields cleared, so IsLoaded stays False after a failed load.
        dlclose(handle);
        FHandle = nullptr;
        FDLLEntry = nullptr;
        return false;
    }
    FHandle = handle;
    // The table may still come back null; OpenVolumeSnapshot tests FDLLEntry and then treats this
    // like no library.
    FDLLEntry = entry();
    return true;
}

bool TVolumeSnapshot::OpenVolumeSnapshot(const QString& aPath, bool aQuiet) {
    // A path without a drive part is not opened, which leaves it to the folder walk.
    QString root = FDrivePart ? FDrivePart(aPath) : QString();
    if (root.isEmpty())
        return false;
    root = IncludeTrailingPathDelimiter(root);
    FlushVolume(root); // a file written just before must show its size
    // The quiet attempt every search path makes ends here where the drive's
    // device cannot be read, which the library would find only after being
    // loaded (with its file-system libraries) and unloaded again.
    if (aQuiet && FVolumesAreDrives) {
        const QList<TDrive> drives = CurrentDrives();
        const TDrive* drive = DriveOfPath(drives, root);
        if (!drive || !CanReadDriveDevice(*drive))
            return false;
    }
    TVolumeInformation info;
    try {
        // Any exception here ends the attempt without a message, even when aQuiet is False.
        ReadVolumeInformation(root, info);
    } catch (...) {
        return false;
    }
    if (!LoadUndeleteLibrary(aQuiet) || !FDLLEntry)
        return false;
    try {
        // FVol stays set if a later step fails, and CloseVolumeSnapshot then frees it.
        FVol = FDLLEntry->NewVolume();
        if (!FVol) {
            if (!aQuiet)
                FMessages.ShowLibraryError(QStringLiteral("Call to NewVolume failed"));
            return false;
        }
        const QString volume = FVolumeOfRoot ? FVolumeOfRoot(root) : root;
        // volume outlives the call, so the UTF-16 buffer passed to OpenVolume stays valid for it.
        if (!FDLLEntry->OpenVolume(FVol, reinterpret_cast<const char16_t*>(volume.utf16()))) {
            if (!aQuiet) {
                // This ErrorID and SysErrorID pair gets the message about read access to the block
                // device; every other failure gets the generic one.
                if (FDLLEntry->ErrorID == 14 && FDLLEntry->SysErrorID == 5)
                    FMessages.ShowLibraryError(QStringLiteral(
                        "Call to OpenVolume failed - no read access to the volume's block device"));
                else
                    FMessages.ShowLibraryError(QStringLiteral("Call to OpenVolume failed"));
            }
            return false;
        }
        // CloseVolumeSnapshot calls CloseVolume only when this is set, but FreeVolume for any
        // volume that was created.
        FOpened = true;
        FClusterSize = FDLLEntry->GetVolumeClusterSize(FVol);
        FRun.Sink().SetStatusText(QStringLiteral("Volume=%1, Cluster size=%2, Format=%3")
                                      .arg(info.VolumeName)
                                      .arg(FClusterSize)
                                      .arg(info.FileSystemName));
        // FSS may stay null; UpdateVolumeSnapshot then returns False.
        FSS = FDLLEntry->NewSnapshot(FVol);
        return true;
    } catch (const std::exception& e) {
        if (!aQuiet)
            FMessages.ShowError(QStringLiteral("Cannot open volume"), &e);
        return false;
    }
}

bool TVolumeSnapshot::UpdateVolumeSnapshot(TSnapshotRoot& aRoot) {
    // Cleared first, so every False return leaves aRoot null.
    aRoot = nullptr;
    if (!FDLLEntry || !FSS)
        return false;
    std::uint32_t flags = TVX_UPDATE_LIST;
    if (!FSettings.IgnoreFolders)
        flags += TVX_UPDATE_FOLDERS;
    // With a minimum size above 0 bytes, TVX_UPDATE_EMPTY_FILES is not requested: for example, a
    // minimum of 1 byte drops every empty file anyway.
    if (!FSettings.HaveMinSize || FSettings.MinSizeBytes == 0)
        flags += TVX_UPDATE_EMPTY_FILES;
    // Where only names are tested first, a file's record is read only once
    // its name has passed; a size, date or attribute bound reads every
    // record, which one pass over the record tables does fastest.
    if (!NeedsEveryRecord(FSettings))
        flags += TVX_UPDATE_NAMES_ONLY;
    try {
        PTVX_ENTRY root = nullptr;
        if (FDLLEntry->UpdateCompactSnapshot(FSS, flags, &root, UndeleteProgressCallback, this)) {
            aRoot = root;
            // A snapshot that succeeded still gives False when the run was aborted meanwhile,
            // though aRoot then holds its root.
            return !FRun.IsAborted();
        }
        if (!FRun.IsAborted()) {
            FMessages.ShowLibraryError(QStringLiteral("Call to UpdateSnapshot failed"));
        } else {
            // An abort gets a warning naming whether the script or the user stopped the run,
            // instead of the library's error box.
            FMessages.ShowPrefixedWarning(QString(), FRun.IsScriptAborted() ? QStringLiteral("Script Aborted")
                                                                            : QStringLiteral("User Aborted"));
        }
        return false;
    } catch (const std::exception& e) {
        aRoot = nullptr;
        FMessages.ShowError(QStringLiteral("Cannot update snapshot"), &e);
        return false;
    }
}

// Static, so its address can be handed to the library as a plain function; with a null aUserData
// every command is answered True.
LONGBOOL TVolumeSnapshot::UndeleteProgressCallback(std::int32_t aCmd, const char16_t* aMessage,
                                                   std::int32_t aProgress, void* aUserData) {
    auto* self = static_cast<TVolumeSnapshot*>(aUserData);
    if (!self)
        return LongTrue;
    // Nothing may unwind through the library.
    try {
        return self->ProgressCallback(aCmd, aMessage, aProgress) ? LongTrue : 0;
    } catch (...) {
        // After an exception a stop query is answered True, so the library stops; any other
        // command gets False.
        return aCmd == TVX_CMD_STOP_QUERY ? LongTrue : 0;
    }
}

bool TVolumeSnapshot::ProgressCallback(std::int32_t aCmd, const char16_t* aMessage, std::int32_t aProgress) {
    // Messages are processed on every call, so an abort request can reach the run before a stop
    // query reads IsAborted.
    FRun.ProcessMessages();
    TProgressSink& sink = FRun.Sink();
    if (aMessage) {
        FRun.SetSimpleText(WideText(aMessage));
        sink.SetStatusText(FRun.SimpleText());
    }
    switch (aCmd) {
    case TVX_CMD_STOP_QUERY:
        return FRun.IsAborted();
    case TVX_CMD_PROGRESS: {
        // The bar's maximum is set to 1000 for the library's positions whenever it differs,
        // keeping its minimum.
        if (sink.ProgressMax() != 1000)
            sink.SetProgressRange(sink.ProgressMin(), 1000);
        sink.SetProgressPosition(aProgress);
        // A position below 1, or a start time not above 1.0 (none recorded yet), restarts the
        // estimate from now; a repeated position changes nothing.
        if (aProgress < 1 || !(FRun.EstStartTime() > 1.0)) {
            FRun.SetEstStartTime(FNow());
            FRun.SetEstPosition(std::uint32_t(aProgress));
        } else if (std::uint32_t(aProgress) != FRun.EstPosition()) {
            FRun.SetEstPosition(std::uint32_t(aProgress));
            // The TDate difference, counted in days, scaled to milliseconds.
            const std::int64_t elapsed = std::llround((FNow() - FRun.EstStartTime()) * 86400000.0);
            const std::int64_t p = sink.ProgressPosition();
            const std::int64_t m = sink.ProgressMax();
            if (p > 0) {
                // Integer steps, time per unit first: at 250 of 1000 after 30000 ms, 30000 / 250 =
                // 120, times 750 left = 90000, divided by 1000 = 90 seconds.
                const std::int64_t secondsLeft = ((elapsed / p) * (m - p)) / 1000;
                sink.SetStatusText(
                    QStringLiteral("%1 - %2 seconds left").arg(FRun.SimpleText()).arg(secondsLeft));
            }
        }
        return true;
    }
    case TVX_CMD_QUESTION:
        // The library's question is put to the user as a Yes/No box; only Yes answers True.
        return FMessages.AskUser(WideText(aMessage), mbYes | mbNo, mrYes, TMsgDlgType::Confirmation, 0) ==
               mrYes;
    default:
        return true;
    }
}

void TVolumeSnapshot::SnapshotScan(const QString& aPath, TSnapshotRoot aRoot) {
    QString cur = FDrivePart ? FDrivePart(aPath) : QString();
    if (cur.isEmpty() || !aRoot)
        return;
    auto* root = static_cast<PTVX_ENTRY>(const_cast<void*>(aRoot));
    TFilterChain& chain = FRun.FilterChain();
    // The details source is installed just for this walk and removed by the scope guard on every
    // exit, so the chain keeps no callback into this object afterwards.
    chain.SetDetailsSource([this](TTreeData& aData) { return ReadPendingDetails(aData); });
    const TScopeExit reset([&chain] { chain.SetDetailsSource(nullptr); });
    // Paths are built from the drive root with its delimiter, while aBase is the search path the
    // rows are filtered against.
    WalkSnapshot(root, IncludeTrailingPathDelimiter(cur), aPath);
}

void TVolumeSnapshot::WalkSnapshot(PTVX_ENTRY aRoot, const QString& aCur, const QString& aBase) {
    // Depth first with a stack of our own: a deep or damaged tree must not
    // exhaust the call stack, and a folder met twice is walked once.
    struct TFrame {
        PTVX_ENTRY Folder;
        QString Path; // the folder's own path, ending in the delimiter
        std::int32_t Next = 0;
        bool Deleted = false; // below the library's folder of deleted files
    };
    // Every folder entry pushed so far, the root included: a folder reached twice in a damaged
    // tree gets its row again but is not descended twice.
    QSet<PTVX_ENTRY> entered{aRoot};
    std::vector<TFrame> stack;
    // A root with no items pushes nothing, and the walk ends at once.
    if (aRoot->u.Items && aRoot->NumItems > 0)
        stack.push_back({aRoot, aCur, 0, false});
    while (!stack.empty()) {
        // The abort is tested before each entry, so a large folder can be left midway.
        if (FRun.IsAborted())
            return;
        TFrame& top = stack.back();
        if (top.Next >= top.Folder->NumItems) {
            stack.pop_back();
            continue;
        }
        TVX_ENTRY& entry = top.Folder->u.Items[top.Next++];
        const QString path = top.Path; // the stack may grow below
        const bool deleted = top.Deleted;
        // Each entry is handed over before it is entered, so a folder's row comes before its
        // contents.
        AddSnapshotEntry(entry, path, aBase, deleted);
        if (!IsFolder(entry) || !entry.u.Items || entry.NumItems <= 0 || entered.contains(&entry))
            continue;
        entered.insert(&entry);
        QStringView ownName = NameOf(entry);
        // A folder without a long name is entered under its short name; with neither, its contents
        // are skipped.
        if (ownName.isEmpty())
            ownName = DosNameOf(entry);
        if (ownName.isEmpty())
            continue;
        // Only the SAllDeletedFiles folder directly under the root marks its subtree as deleted;
        // the mark then passes down to every level below.
        const bool deletedBelow = deleted || (top.Folder == aRoot && ownName == SAllDeletedFiles);
        stack.push_back({&entry, IncludeTrailingPathDelimiter(QString(path).append(ownName)), 0, deletedBelow});
    }
}

void TVolumeSnapshot::AddSnapshotEntry(TVX_ENTRY& aEntry, const QString& aCur, const QString& aBase,
                                       bool aDeleted) {
    if (aEntry.Flags & TVX_ENTRY_NOT_LISTED)
        return;
    const QStringView name = NameOf(aEntry);
    const QStringView shortName = DosNameOf(aEntry);
    if (name.isEmpty() && shortName.isEmpty())
        return;
    const bool isDir = IsFolder(aEntry);
    // The library's deleted-files folder itself never becomes a row, though its contents may.
    if (isDir && (FSettings.IgnoreFolders || name == SAllDeletedFiles))
        return;
    const QStringView shown = name.isEmpty() ? shortName : name;
    // The name decides for most entries: only those that pass become rows.
    TFilterChain& chain = FRun.FilterChain();
    if (!chain.PassesKindAndName(aCur, shown, isDir))
        return;
    // A pending entry's record is not read yet, so its size, date and attribute bounds are left to
    // the chain, which asks ReadPendingDetails once the path tests pass.
    const bool pending = aEntry.Flags & TVX_ENTRY_DETAILS_PENDING;
    if (!pending) {
        // So do the bounds on its size, dates and attributes, when the entry has them.
        TakeDetails(aEntry, FProbe);
        if (!chain.PassesDetails(aCur, shown, FProbe))
            return;
    }
    auto data = std::make_unique<TTreeData>();
    // A file shares its folder's path with the other files of the folder.
    if (isDir)
        data->Filename = QString(aCur).append(shown).append(PathDelim);
    else
        data->Filename.Set(aCur, shown);
    data->DOSFilename = shortName.toString();
    if (pending) {
        // Read once the path tests have passed (the chain asks FDetailsSource).
        data->Attr = aEntry.Attr | (isDir ? FolderAttribute : 0);
        data->DetailsPending = true;
    } else {
        TakeDetails(aEntry, *data);
    }
    data->Icon = -2;
    data->CachedIsDupe = EDupe_No;
    // Its name opens nothing (or another file): its contents are not read.
    data->Deleted = aDeleted || (aEntry.Flags & TVX_ENTRY_DELETED);
    // FPendingEntry is set only during FilterEntry, the only time ReadPendingDetails can find an
    // entry to read.
    FPendingEntry = &aEntry;
    chain.FilterEntry(std::move(data), aBase);
    FPendingEntry = nullptr;
}

bool TVolumeSnapshot::ReadPendingDetails(TTreeData& aData) {
    // A table without ReadEntryDetails also gives False.
    if (!FPendingEntry || !FDLLEntry || !FDLLEntry->ReadEntryDetails ||
        !FDLLEntry->ReadEntryDetails(FSS, FPendingEntry))
        return false; // gone since its folder was read: passed over, as the walk passes over it
    TakeDetails(*FPendingEntry, aData);
    // Cleared so the chain sees the details as read.
    aData.DetailsPending = false;
    return true;
}

// Frees in reverse order of creation (snapshot, then the volume, closed first only if it was
// opened, then the library); the fields are cleared even when a call threw, so a second call does
// nothing.
void TVolumeSnapshot::CloseVolumeSnapshot() {
    try {
        if (FHandle && FDLLEntry) {
            if (FSS)
                FDLLEntry->FreeSnapshot(FSS);
            if (FVol) {
                if (FOpened)
                    FDLLEntry->CloseVolume(FVol);
                FDLLEntry->FreeVolume(FVol);
            }
        }
    } catch (...) {
        // errors while closing are of no consequence
    }
    FOpened = false;
    FSS = nullptr;
    FVol = nullptr;
    if (FHandle)
        dlclose(FHandle);
    FHandle = nullptr;
    FDLLEntry = nullptr;
}

// Copies the library's last error texts and numbers into aInfo.
bool TVolumeSnapshot::ReadLibraryError(TLibraryErrorInfo& aInfo) const {
    if (!FHandle || !FDLLEntry)
        return false;
    aInfo.ErrorStr = WideText(FDLLEntry->ErrorStr);
    aInfo.SysErrorStr = WideText(FDLLEntry->SysErrorStr);
    aInfo.ErrorID = int(FDLLEntry->ErrorID);
    aInfo.SysErrorID = int(FDLLEntry->SysErrorID);
    return true;
}

} // namespace trawlex

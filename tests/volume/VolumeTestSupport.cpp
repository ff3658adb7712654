/*
 * Helpers for the volume tests: they find and run system tools, build ext4 and NTFS images, load
 * the undelete library with dlopen, and read a volume through the library's export table.
 * SnapshotOf follows a fixed call order: NewVolume, OpenVolume, NewSnapshot and UpdateSnapshot.
 * With TVX_UPDATE_NAMES_ONLY it then reads each pending file's details, and it flattens the record
 * tree into a map keyed by relative path, with a trailing slash on folders. It then builds the
 * compact snapshot from the same open volume and flattens it the same way. It expects the same map
 * and the same completed and refused names before closing and freeing the volume.
 */
#include "VolumeTestSupport.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "platform/PathCodec.h"
#include "volume/TvxBuildPaths.h"

namespace trawlex::test {

// Only these four folders are searched, so tools in sbin are found even when PATH lacks them; the
// result is empty when none holds aName.
QString FindTool(const QString& aName) {
    return QStandardPaths::findExecutable(aName, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                  QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

bool RunTool(const QString& aProgram, const QStringList& aArguments, QString* aLog,
             const QByteArray& aInput) {
    QProcess process;
    // stdout and stderr go into one log.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(aProgram, aArguments);
    // Returns false if the tool cannot start, leaving aLog untouched.
    if (!process.waitForStarted())
        return false;
    if (!aInput.isEmpty())
        process.write(aInput);
    // Closing stdin gives a tool that reads commands the end of its input.
    process.closeWriteChannel();
    // -1 waits with no time limit.
    process.waitForFinished(-1);
    const QString output = QString::fromLocal8Bit(process.readAll());
    if (aLog)
        *aLog = output;
    // True only for a normal exit with code 0, so a crash counts as failure.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool MakeExtImage(const QString& aSource, const QString& aImage, int aSizeMb, const QString& aFeatures,
                  QString* aLog) {
    const QString mke2fs = FindTool(QStringLiteral("mke2fs"));
    if (mke2fs.isEmpty())
        return false;
    // ext4 with 256-byte inodes; lazy_itable_init and root_owner=0:0 are passed on to mke2fs
    // unchanged.
    QStringList args{QStringLiteral("-q"), QStringLiteral("-F"),
                     QStringLiteral("-t"), QStringLiteral("ext4"),
                     QStringLiteral("-I"), QStringLiteral("256"),
                     QStringLiteral("-E"), QStringLiteral("lazy_itable_init=1,root_owner=0:0")};
    if (!aFeatures.isEmpty())
        args << QStringLiteral("-O") << aFeatures;
    // -d fills the new file system from aSource; the size is in megabytes, so 8 becomes "8M".
    args << QStringLiteral("-d") << aSource << aImage << QStringLiteral("%1M").arg(aSizeMb);
    return RunTool(mke2fs, args, aLog);
}

bool MakeNtfsImage(const QString& aImage, int aSizeMb, const QStringList& aCommands, QString* aLog) {
    const QString mkntfs = FindTool(QStringLiteral("mkntfs"));
    if (mkntfs.isEmpty())
        return false;
    QFile image(aImage);
    // aSizeMb << 20 is the size in bytes: 16 gives 16777216.
    if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(aSizeMb) << 20))
        return false;
    image.close();
    if (!RunTool(mkntfs, {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-f"), aImage}, aLog))
        return false;
    // libntfs-3g keeps a little memory per mount; that is not ours to report.
    qputenv("TVX_SAVED_ASAN", qgetenv("ASAN_OPTIONS"));
    qputenv("ASAN_OPTIONS", "detect_leaks=0");
    const bool ok =
        RunTool(QStringLiteral(TVX_NTFS_POPULATE), {aImage}, aLog, aCommands.join(u'\n').toUtf8() + "\n");
    qputenv("ASAN_OPTIONS", qgetenv("TVX_SAVED_ASAN"));
    return ok;
}

QString TTvxLibrary::Folder() {
    return QStringLiteral(TVX_BUILD_LIBRARY_DIR);
}

// Resolves the entry point and stores the table it returns; on any failure the test is marked
// failed and FTable is not assigned.
TTvxLibrary::TTvxLibrary() {
    const QByteArray path = EncodeFileName(Folder() + QStringLiteral("/" TVX_LIBRARY_NAME));
    // RTLD_NOW resolves every symbol at load, so a missing symbol fails here; RTLD_LOCAL keeps the
    // library's symbols out of the global namespace.
    FHandle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!FHandle) {
        ADD_FAILURE() << "cannot load " << path.constData() << ": " << dlerror();
        return;
    }
    auto entry = reinterpret_cast<TUndeleteDLLEntryW>(dlsym(FHandle, TVX_ENTRY_NAME));
    if (!entry) {
        ADD_FAILURE() << "no entry in " << path.constData();
        return;
    }
    FTable = entry();
}

TTvxLibrary::~TTvxLibrary() {
    // dlclose runs only when dlopen succeeded.
    if (FHandle)
        dlclose(FHandle);
}

namespace {

// A null pointer gives an empty string.
QString Wide(const char16_t* aText) {
    return aText ? QString::fromUtf16(aText) : QString();
}

// Reads the details of every pending record, as the program does for the
// entries whose names pass.
void CompletePending(PUNDELETE_EXPORT_TABLE aTable, void* aSnapshot, PFILE_RECORD aFolder,
                     const QString& aPrefix, TPendingNames& aPending, int aDepth) {
    // The depth cap stops the recursion should the records form a cycle.
    ASSERT_LT(aDepth, 200) << "tree too deep (a cycle?)";
    for (std::int32_t i = 0; i < aFolder->NumDirItems; ++i) {
        PFILE_RECORD rec = aFolder->DirItems[i].aRecord;
        const QString full = aPrefix + Wide(rec->FileNames->Name) + (rec->IsDir ? QStringLiteral("/") : QString());
        // Only files may have pending details. A successful ReadRecordDetails must clear the flag;
        // a refusal puts the name in Refused.
        if (rec->Flags & TVX_RECORD_DETAILS_PENDING) {
            EXPECT_FALSE(rec->IsDir) << full.toStdString();
            if (aTable->ReadRecordDetails(aSnapshot, rec)) {
                EXPECT_EQ(rec->Flags & TVX_RECORD_DETAILS_PENDING, 0u) << full.toStdString();
                aPending.Completed << full;
            } else {
                aPending.Refused << full;
            }
        }
        // Every folder is entered, whatever its own flags.
        if (rec->IsDir)
            CompletePending(aTable, aSnapshot, rec, full, aPending, aDepth + 1);
    }
}

void Flatten(PFILE_RECORD aFolder, const QString& aPrefix, TSnapMap& aOut, int aDepth) {
    ASSERT_LT(aDepth, 200) << "tree too deep (a cycle?)";
    for (std::int32_t i = 0; i < aFolder->NumDirItems; ++i) {
        PFILE_RECORD rec = aFolder->DirItems[i].aRecord;
        ASSERT_NE(rec, nullptr);
        ASSERT_NE(rec->FileNames, nullptr);
        if (rec->Flags & TVX_RECORD_DETAILS_PENDING)
            continue; // refused: the program passes such an entry over
        TSnapEntry e;
        e.IsDir = rec->IsDir != 0;
        e.Attr = rec->Attr;
        e.Flags = rec->Flags;
        e.DosName = Wide(rec->FileNames->DOSName);
        e.Creation = rec->TimeCreation;
        e.Access = rec->TimeLastAccess;
        e.Write = rec->TimeLastWrite;
        for (PDATA_STREAM s = rec->Streams; s; s = s->Next) {
            ++e.Streams;
            // The unnamed stream gives the size, and each named stream is listed as "name:size",
            // for example "extra:4", sorted so that the order does not matter.
            if (!s->Name || !s->Name[0])
                e.Size = s->Size;
            else
                e.StreamNames << QStringLiteral("%1:%2").arg(Wide(s->Name)).arg(s->Size);
        }
        e.StreamNames.sort();
        QString name = Wide(rec->FileNames->Name);
        // A record with no long name is keyed by its DOS name.
        if (name.isEmpty())
            name = e.DosName;
        const QString full = aPrefix + name + (e.IsDir ? QStringLiteral("/") : QString());
        // The same path twice means two records claim one name.
        EXPECT_EQ(aOut.count(full), 0u) << "listed twice: " << full.toStdString();
        aOut[full] = e;
        if (e.IsDir)
            Flatten(rec, full, aOut, aDepth + 1);
    }
}

QString EntryName(const TVX_ENTRY& aEntry) {
    return QString::fromUtf16(aEntry.Name, aEntry.NameLength);
}

// Maps entry flag bits to record flag bits, so that entries from both snapshots compare equal.
std::uint32_t RecordFlagsOf(std::uint16_t aFlags) {
    return ((aFlags & TVX_ENTRY_DELETED) ? TVX_RECORD_DELETED : 0u) |
           ((aFlags & TVX_ENTRY_VIRTUAL) ? TVX_RECORD_VIRTUAL : 0u) |
           ((aFlags & TVX_ENTRY_DETAILS_PENDING) ? TVX_RECORD_DETAILS_PENDING : 0u) |
           ((aFlags & TVX_ENTRY_NOT_LISTED) ? TVX_RECORD_NOT_LISTED : 0u);
}

// The compact snapshot's pending entries completed, as CompletePending does.
void CompletePendingEntries(PUNDELETE_EXPORT_TABLE aTable, void* aSnapshot, PTVX_ENTRY aFolder,
                            const QString& aPrefix, TPendingNames& aPending, int aDepth) {
    ASSERT_LT(aDepth, 200) << "tree too deep (a cycle?)";
    for (std::int32_t i = 0; i < aFolder->NumItems; ++i) {
        // Not const, since ReadEntryDetails fills in the entry in place.
        TVX_ENTRY& e = aFolder->u.Items[i];
        const bool isDir = e.Flags & TVX_ENTRY_FOLDER;
        const QString full = aPrefix + EntryName(e) + (isDir ? QStringLiteral("/") : QString());
        if (e.Flags & TVX_ENTRY_DETAILS_PENDING) {
            EXPECT_FALSE(isDir) << full.toStdString();
            if (aTable->ReadEntryDetails(aSnapshot, &e)) {
                EXPECT_EQ(e.Flags & TVX_ENTRY_DETAILS_PENDING, 0) << full.toStdString();
                aPending.Completed << full;
            } else {
                aPending.Refused << full;
            }
        }
        if (isDir)
            CompletePendingEntries(aTable, aSnapshot, &e, full, aPending, aDepth + 1);
    }
}

void FlattenEntries(PTVX_ENTRY aFolder, const QString& aPrefix, TSnapMap& aOut, int aDepth) {
    ASSERT_LT(aDepth, 200) << "tree too deep (a cycle?)";
    ASSERT_TRUE(aFolder->NumItems == 0 || aFolder->u.Items);
    for (std::int32_t i = 0; i < aFolder->NumItems; ++i) {
        const TVX_ENTRY& e = aFolder->u.Items[i];
        ASSERT_NE(e.Name, nullptr);
        EXPECT_EQ(e.Name[e.NameLength], u'\0') << "names end in NUL";
        if (e.Flags & TVX_ENTRY_DETAILS_PENDING)
            continue;
        TSnapEntry s;
        s.IsDir = e.Flags & TVX_ENTRY_FOLDER;
        s.Attr = e.Attr;
        s.Flags = RecordFlagsOf(e.Flags);
        s.Size = e.Size;
        s.Streams = e.Streams;
        if (e.DOSNameLength) {
            // The DOS name follows the long name's NUL: for "LongReportName.txt", 18 characters,
            // it starts at index 19.
            s.DosName = QString::fromUtf16(e.Name + e.NameLength + 1, e.DOSNameLength);
            EXPECT_EQ(e.Name[e.NameLength + 1 + e.DOSNameLength], u'\0');
        }
        s.Creation = e.TimeCreation;
        s.Access = e.TimeLastAccess;
        s.Write = e.TimeLastWrite;
        QString name = EntryName(e);
        if (name.isEmpty())
            name = s.DosName;
        const QString full = aPrefix + name + (s.IsDir ? QStringLiteral("/") : QString());
        EXPECT_EQ(aOut.count(full), 0u) << "listed twice: " << full.toStdString();
        aOut[full] = s;
        if (s.IsDir)
            FlattenEntries(const_cast<PTVX_ENTRY>(&e), full, aOut, aDepth + 1);
        else
            EXPECT_EQ(e.NumItems, 0) << full.toStdString();
    }
}

} // namespace

// The root must be a folder, and paths are built relative to it with no leading prefix.
void FlattenSnapshot(PTVX_ENTRY aRoot, TSnapMap& aOut) {
    ASSERT_NE(aRoot, nullptr);
    ASSERT_TRUE(aRoot->Flags & TVX_ENTRY_FOLDER);
    FlattenEntries(aRoot, QString(), aOut, 0);
}

void FlattenSnapshot(PFILE_RECORD aRoot, TSnapMap& aOut) {
    ASSERT_NE(aRoot, nullptr);
    ASSERT_TRUE(aRoot->IsDir);
    Flatten(aRoot, QString(), aOut, 0);
}

// Formats the library's error text and id, then the system error text and id, joined by a slash.
QString LibraryErrorText(PUNDELETE_EXPORT_TABLE aTable) {
    return QStringLiteral("%1 (%2) / %3 (%4)")
        .arg(Wide(aTable->ErrorStr))
        .arg(aTable->ErrorID)
        .arg(Wide(aTable->SysErrorStr))
        .arg(aTable->SysErrorID);
}

namespace {

// aUserData points at a TProgressFn. With none, or an empty one, stop queries get 0, so the update
// goes on, and any other command gets 1.
LONGBOOL CallProgress(std::int32_t aCmd, const char16_t* aMessage, std::int32_t aProgress, void* aUserData) {
    const auto* fn = static_cast<const TProgressFn*>(aUserData);
    return (fn && *fn) ? (*fn)(aCmd, aMessage, aProgress) : (aCmd == TVX_CMD_STOP_QUERY ? 0 : 1);
}

} // namespace

bool SnapshotOf(PUNDELETE_EXPORT_TABLE aTable, const QString& aVolume, TSnapMap& aOut, QString* aError,
                std::uint32_t aFlags, const TProgressFn& aProgress, TPendingNames* aPending) {
    void* volume = aTable->NewVolume();
    if (!volume) {
        // NewVolume failed, so only the library's error text can be reported.
        if (aError)
            *aError = LibraryErrorText(aTable);
        return false;
    }
    bool ok = aTable->OpenVolume(volume, reinterpret_cast<const char16_t*>(aVolume.utf16())) != 0;
    // A snapshot is made only on a volume that opened.
    void* snapshot = ok ? aTable->NewSnapshot(volume) : nullptr;
    PFILE_RECORD root = nullptr;
    if (ok)
        ok = snapshot && aTable->UpdateSnapshot(snapshot, aFlags, &root, CallProgress,
                                                const_cast<TProgressFn*>(&aProgress), nullptr) != 0;
    TPendingNames recordsPending;
    // With names only, pending records get their details read before flattening, and the names are
    // kept for the comparison with the compact snapshot.
    if (ok && (aFlags & TVX_UPDATE_NAMES_ONLY)) {
        CompletePending(aTable, snapshot, root, QString(), recordsPending, 0);
        if (aPending)
            *aPending = recordsPending;
    }
    if (ok)
        FlattenSnapshot(root, aOut);
    else if (aError)
        *aError = LibraryErrorText(aTable);
    // The record snapshot is freed before the compact one is built from the same volume.
    if (snapshot)
        aTable->FreeSnapshot(snapshot);
    if (ok) {
        // The compact snapshot the program reads must say the same; the
        // named streams are the historic records' alone.
        void* compact = aTable->NewSnapshot(volume);
        PTVX_ENTRY entries = nullptr;
        EXPECT_TRUE(compact && aTable->UpdateCompactSnapshot(compact, aFlags, &entries, nullptr, nullptr))
            << LibraryErrorText(aTable).toStdString();
        if (entries) {
            TPendingNames pending;
            if (aFlags & TVX_UPDATE_NAMES_ONLY)
                CompletePendingEntries(aTable, compact, entries, QString(), pending, 0);
            TSnapMap flat;
            FlattenSnapshot(entries, flat);
            // A copy with stream names cleared, since compact entries hold only a stream count.
            TSnapMap expected = aOut;
            for (auto& [name, entry] : expected)
                entry.StreamNames.clear();
            EXPECT_EQ(flat, expected) << "the compact snapshot differs from the records";
            // Both snapshots must complete and refuse the same names.
            EXPECT_EQ(pending.Completed, recordsPending.Completed);
            EXPECT_EQ(pending.Refused, recordsPending.Refused);
        }
        if (compact)
            aTable->FreeSnapshot(compact);
    }
    // Reached on every path after NewVolume succeeded, so the volume is closed and freed even when
    // OpenVolume failed.
    aTable->CloseVolume(volume);
    aTable->FreeVolume(volume);
    return ok;
}

} // namespace trawlex::test

#pragma once
// Images built from small trees with the file-system tools, the built volume
// library loaded as the program loads it, and a snapshot flattened to a map
// of relative names for comparison.

#include <cstdint>
#include <functional>
#include <map>

#include <QString>
#include <QStringList>

#include "volume/UndelDLL.h"

namespace trawlex::test {

// The full name of a tool from the system's program folders; empty when missing.
QString FindTool(const QString& aName);
// Runs a tool; False (its output in aLog) when it could not run or failed.
bool RunTool(const QString& aProgram, const QStringList& aArguments, QString* aLog = nullptr,
             const QByteArray& aInput = {});

// An ext4 image of aSizeMb MiB holding the tree aSource; aFeatures go to mke2fs -O.
bool MakeExtImage(const QString& aSource, const QString& aImage, int aSizeMb, const QString& aFeatures,
                  QString* aLog);

// An NTFS image of aSizeMb MiB made by mkntfs and filled by the test helper
// with aCommands (one per line; see tests/volume/helper/NtfsPopulate.cpp).
bool MakeNtfsImage(const QString& aImage, int aSizeMb, const QStringList& aCommands, QString* aLog);

// libtvx.so as built beside the program, loaded with dlopen.
class TTvxLibrary {
public:
    TTvxLibrary();
    ~TTvxLibrary();
    TTvxLibrary(const TTvxLibrary&) = delete;
    TTvxLibrary& operator=(const TTvxLibrary&) = delete;
    PUNDELETE_EXPORT_TABLE Table() const { return FTable; }
    static QString Folder();

private:
    void* FHandle = nullptr;
    PUNDELETE_EXPORT_TABLE FTable = nullptr;
};

struct TSnapEntry {
    bool IsDir = false;
    std::uint32_t Attr = 0;
    std::uint32_t Flags = 0;
    std::uint64_t Size = 0; // of the unnamed stream
    int Streams = 0;
    QStringList StreamNames; // named streams with their sizes, "name:size"
    QString DosName;
    TVX_FILETIME Creation = 0;
    TVX_FILETIME Access = 0;
    TVX_FILETIME Write = 0;
    bool operator==(const TSnapEntry&) const = default;
};
// Relative names ("a/b", folders "a/") to what the snapshot says of them.
using TSnapMap = std::map<QString, TSnapEntry>;

// Flattens a record tree; every record must be met once.
void FlattenSnapshot(PFILE_RECORD aRoot, TSnapMap& aOut);
// The same for a compact snapshot (named streams are not in it).
void FlattenSnapshot(PTVX_ENTRY aRoot, TSnapMap& aOut);

using TProgressFn =
    std::function<LONGBOOL(std::int32_t aCmd, const char16_t* aMessage, std::int32_t aProgress)>;

// Which records of a snapshot listing names only were pending, and which of
// those ReadRecordDetails refused (they are left out of the map).
struct TPendingNames {
    QStringList Completed;
    QStringList Refused;
};

// Opens aVolume, takes a snapshot and flattens it. False with the library's
// error text in aError when a call fails. With TVX_UPDATE_NAMES_ONLY every
// pending record is completed first (what happened to them in aPending).
// Where it succeeds, the compact snapshot of the same flags (taken without
// aProgress) must flatten to the same map.
bool SnapshotOf(PUNDELETE_EXPORT_TABLE aTable, const QString& aVolume, TSnapMap& aOut,
                QString* aError = nullptr,
                std::uint32_t aFlags = TVX_UPDATE_LIST | TVX_UPDATE_EMPTY_FILES | TVX_UPDATE_FOLDERS,
                const TProgressFn& aProgress = {}, TPendingNames* aPending = nullptr);

QString LibraryErrorText(PUNDELETE_EXPORT_TABLE aTable);

} // namespace trawlex::test

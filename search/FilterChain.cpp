#include "search/FilterChain.h"

#include <cmath>

#include "core/SearchSettings.h"
#include "platform/FileTimes.h"
#include "scanning/GrepFilename.h"
#include "scanning/PathMatchSpec.h"
#include "scanning/TreeScan.h"
#include "search/ProgressSink.h"
#include "search/ResultRows.h"
#include "search/ScriptRunners.h"

namespace trawlex {

namespace {

// The last component of a name; a folder's is its own name without the trailing delimiter.
QStringView LastComponent(const TFilename& aFilename, bool aIsFolder) {
    const QStringView name = aFilename.Name();
    if (!name.isEmpty() || !aIsFolder)
        return name;
    QStringView folder(aFilename.Folder());
    if (folder.endsWith(PathDelim))
        folder.chop(1);
    return folder.sliced(folder.lastIndexOf(PathDelim) + 1);
}

// From the last "." of the last component on; empty without one and for a folder.
QStringView Extension(const TFilename& aFilename) {
    const QStringView name = aFilename.Name();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QStringView() : name.sliced(dot);
}

// The same string, most often one shared copy.
bool SameText(const QString& a, const QString& b) {
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

double Day(TDate aValue) {
    return std::trunc(aValue);
}
// The local day as the row shows it, in the offset in force at that moment.
double FileDay(FILETIME aTime) {
    return double(FileTimeToLocalDay(aTime));
}

bool AttributesPass(std::uint64_t aAttr, std::uint64_t aMask, int aChoice, bool aKnown) {
    if (!aKnown)
        return aChoice < EAttrsMustHaveOneOf || aChoice > EAttrsNotExact; // only an idle rule passes
    switch (aChoice) {
    case EAttrsMustHaveOneOf:
        return (aAttr & aMask) != 0;
    case EAttrsMustNotHaveOneOf:
        return (aAttr & aMask) == 0;
    case EAttrsMustHaveAllOf:
        return (aAttr & aMask) == aMask;
    case EAttrsMustNotHaveAllOf:
        return (aAttr & aMask) != aMask;
    case EAttrsExact:
        return aAttr == aMask;
    case EAttrsNotExact:
        return aAttr != aMask;
    default: // EAttrsDoNotCare and any value out of range
        return true;
    }
}

bool KindAndNameTest(bool aIgnoreFolders, bool aIgnoreFiles, const TStringList& aMasks, QStringView aName,
                     bool aIsFolder) {
    if (aIsFolder ? aIgnoreFolders : aIgnoreFiles)
        return false;
    if (!aMasks.IsEmpty()) {
        // With both kinds shown the masks are meant for file names: folders drop out.
        if (aIsFolder && !aIgnoreFiles)
            return false;
        if (!MatchesAnySpec(aName, aMasks))
            return false;
    }
    return true;
}

} // namespace

TFilterChain::TFilterChain(const TSearchSettings& aSettings, TGrepFilename& aGrepFilename, TResultRows& aList,
                           TProgressSink& aSink, TScriptRunners& aScript)
    : FSettings(aSettings), FGrepFilename(aGrepFilename), FList(aList), FSink(aSink),
      FPump([&aSink] { aSink.ProcessMessages(); }), FScript(&aScript) {}

void TFilterChain::BeginRun() {
    FTotalFiles = 0;
    FTotalFolders = 0;
    FDrives.reset();
    FLastFolder.clear();
    FLastDrivePartLength = 0;
}

bool TFilterChain::FilterEntry(std::unique_ptr<TTreeData> aData, const QString& aBase, bool* aSkipFiles) {
    if (!aData)
        return false;
    CountEntry(aData->Attr & FILE_ATTRIBUTE_DIRECTORY, aData->Filename.Folder(), aData->Filename.Name(), false);
    if (!Passes(*aData, aBase, aSkipFiles))
        return false; // the entry is freed here
    const TTreeData& row = *aData;
    FList.AddRow(std::move(aData));
    if (FRowHook)
        FRowHook(row);
    return true;
}

void TFilterChain::CountEntry(bool aIsFolder, QStringView aFolder, QStringView aName, bool aOwnFolderName) {
    if (aIsFolder)
        ++FTotalFolders;
    else
        ++FTotalFiles;
    if ((FTotalFiles + FTotalFolders) % 5000 == 0) {
        QString shown = QStringLiteral("Filtering: ");
        shown.append(aFolder).append(aName);
        if (aOwnFolderName)
            shown += PathDelim;
        FSink.SetStatusText(shown + QStringLiteral("..."));
        FPump();
    }
}

bool TFilterChain::PassesKindAndName(QStringView aFolder, QStringView aName, bool aIsFolder) {
    if (KindAndNamePass(aName, aIsFolder))
        return true;
    CountEntry(aIsFolder, aFolder, aName, aIsFolder);
    return false;
}

bool TFilterChain::KindAndNamePass(QStringView aName, bool aIsFolder) const {
    return KindAndNameTest(FSettings.IgnoreFolders, FSettings.IgnoreFiles, FSettings.FilenameFilters, aName,
                           aIsFolder);
}

std::function<bool(QStringView)> TFilterChain::FileNameTest() const {
    return [ignoreFolders = FSettings.IgnoreFolders, ignoreFiles = FSettings.IgnoreFiles,
            masks = FSettings.FilenameFilters](QStringView aName) {
        return KindAndNameTest(ignoreFolders, ignoreFiles, masks, aName, false);
    };
}

bool TFilterChain::DetailsPass(const TTreeData& aData) const {
    const TSearchSettings& s = FSettings;
    // Details that could not be read are unknown, not zero: they fail every
    // test that asks for them.
    const bool detailsKnown = !aData.DetailsUnknown;

    if ((s.HaveMinSize || s.HaveMaxSize) && !detailsKnown)
        return false;
    if (s.HaveMinSize && aData.CachedSize < s.MinSizeBytes)
        return false;
    if (s.HaveMaxSize && aData.CachedSize > s.MaxSizeBytes)
        return false;

    if ((s.HaveMaxMDate || s.HaveMinMDate || s.HaveMaxCDate || s.HaveMinCDate) && !detailsKnown)
        return false;
    if (s.HaveMaxMDate || s.HaveMinMDate) {
        const double modified = FileDay(aData.TimeLastWrite);
        if (s.HaveMaxMDate && modified > Day(s.MaxMDate))
            return false;
        if (s.HaveMinMDate && modified < Day(s.MinMDate))
            return false;
    }
    if (s.HaveMaxCDate || s.HaveMinCDate) {
        const double created = FileDay(aData.TimeCreation);
        if (s.HaveMaxCDate && created > Day(s.MaxCDate))
            return false;
        if (s.HaveMinCDate && created < Day(s.MinCDate))
            return false;
    }

    return AttributesPass(aData.Attr, std::uint64_t(s.Attribs), s.AttribsChoice, detailsKnown);
}

bool TFilterChain::PassesDetails(QStringView aFolder, QStringView aName, const TTreeData& aDetails) {
    if (DetailsPass(aDetails))
        return true;
    const bool isFolder = aDetails.Attr & FILE_ATTRIBUTE_DIRECTORY;
    CountEntry(isFolder, aFolder, aName, isFolder);
    return false;
}

bool TFilterChain::Passes(TTreeData& aData, const QString& aBase, bool* aSkipFiles) {
    const TSearchSettings& s = FSettings;
    const bool isFolder = aData.Attr & FILE_ATTRIBUTE_DIRECTORY;

    if (!KindAndNamePass(LastComponent(aData.Filename, isFolder), isFolder))
        return false;

    if (!s.PathFilters.IsEmpty() &&
        !MatchesAnySpec(FolderWithoutDrive(aData.Filename.Folder()), s.PathFilters)) {
        if (!isFolder && aSkipFiles)
            *aSkipFiles = true;
        return false;
    }

    if (s.SearchPathIsRegEx) {
        if (!FGrepFilename.MatchingFilename(aData.Filename))
            return false;
    } else {
        // The base path is one pattern: a ";" in a folder name must not split it.
        if (aBase != FBase || FBaseMask.isEmpty()) {
            FBase = aBase;
            FBaseMask = aBase + u'*';
            FBaseFolder.clear();
            FBaseFolderMatches = false;
        }
        // The mask ends in "*": a folder part that matches it lets every name
        // in the folder match, so the full name is built only when it fails.
        const QString& folder = aData.Filename.Folder();
        if (!SameText(folder, FBaseFolder) || FBaseFolder.isNull()) {
            FBaseFolder = folder;
            FBaseFolderMatches = PathMatchSpec(folder, FBaseMask);
        }
        if (!FBaseFolderMatches && !PathMatchSpec(aData.Filename.ToString(), FBaseMask))
            return false;
    }

    // Every test from here on reads the entry's details. An entry that vanished
    // before its details could be read is passed over, as the walk passes over
    // entries gone between listing and querying.
    if (aData.DetailsPending && !(FDetailsSource ? FDetailsSource(aData) : CompleteEntryDetails(aData)))
        return false;
    if (!DetailsPass(aData))
        return false;

    if (!s.TotalExtExc.IsEmpty() || !s.TotalExtInc.IsEmpty()) {
        const QStringView ext = isFolder ? QStringView() : Extension(aData.Filename);
        if (MatchesAnySpec(ext, s.TotalExtExc))
            return false;
        if (!s.TotalExtInc.IsEmpty() && !MatchesAnySpec(ext, s.TotalExtInc))
            return false;
    }

    return FScript->ExecuteIncludeScript(&aData);
}

QString TFilterChain::PathWithoutDrive(const QString& aFilename) {
    return FolderWithoutDrive(aFilename.first(aFilename.lastIndexOf(PathDelim) + 1)).toString();
}

QStringView TFilterChain::FolderWithoutDrive(const QString& aFolder) {
    if (!aFolder.startsWith(PathDelim))
        return aFolder; // relative: no drive part
    // The files of a folder come one after the other: look the drive up once per folder.
    if (!SameText(aFolder, FLastFolder)) {
        if (!FDrives)
            FDrives = FDriveOverride ? *FDriveOverride : CurrentDrives();
        FLastFolder = aFolder;
        const TDrive* drive = DriveOfPath(*FDrives, FLastFolder);
        FLastDrivePartLength = drive ? drive->Root.size() - 1 : 0;
    }
    return QStringView(FLastFolder).sliced(FLastDrivePartLength);
}

} // namespace trawlex

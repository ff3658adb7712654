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
QStringView LastComponent(const QString& aFilename, bool aIsFolder) {
    QStringView name(aFilename);
    if (aIsFolder && name.endsWith(PathDelim))
        name.chop(1);
    return name.sliced(name.lastIndexOf(PathDelim) + 1);
}

// From the last "." of the last component on; empty without one and for a folder.
QStringView Extension(const QString& aFilename) {
    const QStringView name(aFilename);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || name.indexOf(PathDelim, dot) >= 0)
        return {};
    return name.sliced(dot);
}

double Day(TDate aValue) {
    return std::trunc(aValue);
}
double FileDay(FILETIME aTime) {
    return std::trunc(FileTimeToLocalDateTime(aTime));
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
    if (aData->Attr & FILE_ATTRIBUTE_DIRECTORY)
        ++FTotalFolders;
    else
        ++FTotalFiles;
    if ((FTotalFiles + FTotalFolders) % 5000 == 0) {
        FSink.SetStatusText(QStringLiteral("Filtering: ") + aData->Filename + QStringLiteral("..."));
        FPump();
    }
    if (!Passes(*aData, aBase, aSkipFiles))
        return false; // the entry is freed here
    FList.AddRow(std::move(aData));
    return true;
}

bool TFilterChain::Passes(TTreeData& aData, const QString& aBase, bool* aSkipFiles) {
    const TSearchSettings& s = FSettings;
    const bool isFolder = aData.Attr & FILE_ATTRIBUTE_DIRECTORY;

    if (isFolder ? s.IgnoreFolders : s.IgnoreFiles)
        return false;

    if (!s.FilenameFilters.IsEmpty()) {
        // With both kinds shown the masks are meant for file names: folders drop out.
        if (isFolder && !s.IgnoreFiles)
            return false;
        if (!MatchesAnySpec(LastComponent(aData.Filename, isFolder), s.FilenameFilters))
            return false;
    }

    if (!s.PathFilters.IsEmpty() && !MatchesAnySpec(PathWithoutDriveView(aData.Filename), s.PathFilters)) {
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
        }
        if (!PathMatchSpec(aData.Filename, FBaseMask))
            return false;
    }

    // Every test from here on reads the entry's details. An entry that vanished
    // before its details could be read is passed over, as the walk passes over
    // entries gone between listing and querying.
    if (aData.DetailsPending && !(FDetailsSource ? FDetailsSource(aData) : CompleteEntryDetails(aData)))
        return false;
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

    if (!s.TotalExtExc.IsEmpty() || !s.TotalExtInc.IsEmpty()) {
        const QStringView ext = isFolder ? QStringView() : Extension(aData.Filename);
        if (MatchesAnySpec(ext, s.TotalExtExc))
            return false;
        if (!s.TotalExtInc.IsEmpty() && !MatchesAnySpec(ext, s.TotalExtInc))
            return false;
    }

    if (!AttributesPass(aData.Attr, std::uint64_t(s.Attribs), s.AttribsChoice, detailsKnown))
        return false;

    return FScript->ExecuteIncludeScript(&aData);
}

QString TFilterChain::PathWithoutDrive(const QString& aFilename) {
    return PathWithoutDriveView(aFilename).toString();
}

QStringView TFilterChain::PathWithoutDriveView(const QString& aFilename) {
    const QStringView folder = QStringView(aFilename).first(aFilename.lastIndexOf(PathDelim) + 1);
    if (!folder.startsWith(PathDelim))
        return folder; // relative: no drive part
    // The files of a folder come one after the other: look the drive up once per folder.
    if (folder != FLastFolder) {
        if (!FDrives)
            FDrives = FDriveOverride ? *FDriveOverride : CurrentDrives();
        FLastFolder = folder.toString();
        const TDrive* drive = DriveOfPath(*FDrives, FLastFolder);
        FLastDrivePartLength = drive ? drive->Root.size() - 1 : 0;
    }
    return folder.sliced(FLastDrivePartLength);
}

} // namespace trawlex

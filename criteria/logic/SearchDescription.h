#pragma once
// The search as an English sentence: shown live at the bottom of the search
// window and, once a search starts, in the main window's description panel.
// Made from plain values so it can be tested without a window: the name and
// path masks come from the search record (what will be applied), the rest
// from the window's controls (what the user sees), or, where no window is
// open, from the record as those controls would show it.

#include <cstdint>
#include <functional>

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

#include "core/DriveUtils.h"
#include "core/FileKinds.h"
#include "core/LocaleFormats.h"
#include "core/SearchSettings.h"

namespace trawlex {

struct TDescriptionInput {
    // From the search record.
    QString FilenameFilter;
    QStringList FilenameFilters; // the masks TokenizeFilter made of it
    QString PathFilter;
    QStringList PathFilters;
    bool SearchPathIsRegEx = false; // the places read "all drives"

    // From the controls: a tick, and the texts as shown.
    bool MaxSize = false; // cbMaxSize
    QString MaxSizeText;  // eMaxSize
    QString MaxSizeUnit;  // cbMaxSizes
    bool MinSize = false;
    QString MinSizeText;
    QString MinSizeUnit;
    bool MaxMDate = false; // cbMaxMDate with dtMaxMDate
    QDate MaxMDateValue;
    bool MinMDate = false;
    QDate MinMDateValue;
    bool MaxCDate = false;
    QDate MaxCDateValue;
    bool MinCDate = false;
    QDate MinCDateValue;
    QStringList ShowFileKinds;     // ticked items of lbShowFileKinds in list order
    QStringList DontShowFileKinds; // ticked items of lbDontShowFileKinds
    QString ExtIncText;            // eExtInc
    QString ExtExcText;            // eExtExc
    int AttrChoiceIndex = 0;       // cbAttrChoice
    QString AttrChoiceText;
    std::int64_t AttributeMask = 0; // the ticked attribute boxes
    bool IgnoreFolders = false;
    bool IgnoreFiles = false;
    bool Hash = false;      // cbHash
    bool OnlyDupes = false; // cbOnlyDupes
    QString SearchText;     // eRegEx
    bool RegExp = false;    // cbRegExp
    bool Script = false;    // cbScript enabled and ticked

    // The places: the ticked drive rows' roots (mount paths ending in the
    // delimiter, never letters) in row order, then the ticked folder items in
    // list order.
    QStringList DriveRoots;
    QStringList Folders;

    // Dates are written in this locale's short date format.
    QLocale Locale = UserLocale();
};

// The items of the attribute rule's box, in order; the index is the rule.
const QStringList& AttrChoiceTexts();
// The attributes the search window has a box for, in the boxes' order.
const std::uint32_t (&AttributeBoxMasks())[11];

// What the places of a record need of the drives; unset parts ask the system.
struct TDescriptionDrives {
    // The root of the drive that holds a path.
    std::function<QString(const QString&)> RootOfPath;
    // The drives the search window lists, in its order; asked only when a
    // place is a drive's root or the record names no place.
    std::function<QList<TDrive>(bool aIncludeAB)> Usable;
};

// The input as the search window shows aSettings: sizes in the largest unit
// that divides them, dates no earlier than the pickers go, the kinds ticked
// in the order of the kind lists, the attribute boxes there are, a place
// that is a listed drive's root as that drive and any other as a folder (in
// the folder list's order, each once); a drive with one of the folders on
// it is not ticked. No place named is none ("n/a"). aScript: the script box
// is ticked and enabled.
TDescriptionInput DescriptionInputOf(const TSearchSettings& aSettings, const TFileKindList& aKinds, bool aScript,
                                     const TDescriptionDrives& aDrives = {});

// The sentence. aOther: asked by another window (the main window's panel),
// which puts its own word before it, so "Searching" is left out.
QString DescribeSearchText(const TDescriptionInput& aInput, bool aOther);

// The label's caption: the first 182 characters (a pair of surrogates is
// never split), then "..." always.
QString DescriptionCaption(const QString& aDescription);

// The label's hint: the whole sentence wrapped as the main window's panel
// wraps it.
QString DescriptionHint(const QString& aDescription);

} // namespace trawlex

#pragma once
// The writer and the reader of search command lines agree: what the options
// of a record (criteria/logic/CommandLineWriter.h) read back as (core/CommandLine.h)
// is the same search. Shared by the tests and the fuzz target.
//
// "The same" in the reader's terms: values come back trimmed of blanks and
// control characters at both ends (the reader trims every token; the search
// window trims the same texts when the search starts), folders come back with
// their trailing delimiter and cleaned as the folder list cleans them, and a
// flag that only qualifies a value (case and deep search with the search
// text, duplicates with the hash, the attribute mask with its rule) counts
// only where its value is written.

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

#include "core/CommandLine.h"
#include "core/LineFiles.h"
#include "core/PathUtils.h"
#include "core/SearchSettings.h"
#include "criteria/logic/CommandLineWriter.h"

namespace trawlex::test {

// The record as the program's start-up prepares it for a command line (made
// once: the reset reads the mount table).
inline const TSearchSettings& CommandLineStart() {
    static const TSearchSettings start = [] {
        TSearchSettings settings;
        ResetSearchSettings(settings);
        settings.SearchPath.clear();
        return settings;
    }();
    return start;
}

struct TReadBack {
    TSearchSettings Settings = CommandLineStart();
    TCommandLineResult Result;
};

inline TReadBack ReadBackCommandLine(const QStringList& aArguments, const QLocale& aLocale) {
    TReadBack back;
    TCommandLineValues values;
    back.Result = ParseCommandLine(aArguments, back.Settings, values, aLocale, QDate(2026, 12, 13));
    return back;
}

// The search paths as the reader gives them back.
inline QStringList ExpectedSearchPaths(const TSearchSettings& aWritten) {
    QStringList paths;
    for (const QString& entry : aWritten.SearchPath) {
        const QString value = TrimControls(entry);
        if (value.isEmpty())
            continue;
        paths.append(aWritten.SearchPathIsRegEx ? value : SanitizePath(IncludeTrailingPathDelimiter(value)));
    }
    return paths;
}

// The first field in which aRead is not the search aWritten describes; empty
// when there is none.
inline QString CommandLineDifference(const TSearchSettings& aWritten, const TSearchSettings& aRead) {
    const TSearchSettings& start = CommandLineStart();
    const TSearchSettings& w = aWritten;
    const TSearchSettings& r = aRead;
    const QStringList paths = ExpectedSearchPaths(w);
    if (r.SearchPath != paths)
        return QStringLiteral("SearchPath");
    if (r.SearchPathIsRegEx != (paths.isEmpty() ? start.SearchPathIsRegEx : w.SearchPathIsRegEx))
        return QStringLiteral("SearchPathIsRegEx");
    if (r.RegExDrives != (w.SearchPath.isEmpty() ? start.RegExDrives : TrimControls(w.RegExDrives)))
        return QStringLiteral("RegExDrives");
    if (r.FilenameFilter != TrimControls(w.FilenameFilter))
        return QStringLiteral("FilenameFilter");
    if (r.PathFilter != TrimControls(w.PathFilter))
        return QStringLiteral("PathFilter");
    if (r.SlowSearch != w.SlowSearch || r.DrivesAB != w.DrivesAB)
        return QStringLiteral("SlowSearch or DrivesAB");
    if (r.HaveMaxSize != w.HaveMaxSize || (w.HaveMaxSize && r.MaxSizeBytes != w.MaxSizeBytes))
        return QStringLiteral("MaxSize");
    if (r.HaveMinSize != w.HaveMinSize || (w.HaveMinSize && r.MinSizeBytes != w.MinSizeBytes))
        return QStringLiteral("MinSize");
    const auto sameDate = [](bool aHaveW, TDate aW, bool aHaveR, TDate aR) {
        return aHaveR == aHaveW && (!aHaveW || aR == aW);
    };
    if (!sameDate(w.HaveMaxMDate, w.MaxMDate, r.HaveMaxMDate, r.MaxMDate))
        return QStringLiteral("MaxMDate");
    if (!sameDate(w.HaveMinMDate, w.MinMDate, r.HaveMinMDate, r.MinMDate))
        return QStringLiteral("MinMDate");
    if (!sameDate(w.HaveMaxCDate, w.MaxCDate, r.HaveMaxCDate, r.MaxCDate))
        return QStringLiteral("MaxCDate");
    if (!sameDate(w.HaveMinCDate, w.MinCDate, r.HaveMinCDate, r.MinCDate))
        return QStringLiteral("MinCDate");
    if (r.ExtInc.ToQStringList() != w.ExtInc.ToQStringList())
        return QStringLiteral("ExtInc");
    if (r.ExtExc.ToQStringList() != w.ExtExc.ToQStringList())
        return QStringLiteral("ExtExc");
    if (r.AttribsChoice != w.AttribsChoice ||
        r.Attribs != (w.AttribsChoice == EAttrsDoNotCare ? start.Attribs : w.Attribs))
        return QStringLiteral("Attribs");
    if (r.IgnoreFolders != w.IgnoreFolders || r.IgnoreFiles != w.IgnoreFiles)
        return QStringLiteral("IgnoreFolders or IgnoreFiles");
    if (r.HashType != w.HashType || r.OnlyDupes != (w.HashType != EHT_None && w.OnlyDupes))
        return QStringLiteral("HashType or OnlyDupes");
    const bool text = !w.SearchString.isEmpty();
    if (r.SearchString != TrimControls(w.SearchString))
        return QStringLiteral("SearchString");
    if (r.IsRegEx != (text && w.IsRegEx) || r.CaseSensitive != (text && w.CaseSensitive) ||
        r.IsDeepSearch != (text && w.IsDeepSearch))
        return QStringLiteral("IsRegEx, CaseSensitive or IsDeepSearch");
    if (r.GetVersion != w.GetVersion || r.GetMp3 != w.GetMp3)
        return QStringLiteral("GetVersion or GetMp3");
    return QString();
}

// Writes aWritten, reads it back and compares; also the text form's split
// against the arguments. Empty when all holds, else what did not.
inline QString CommandLineRoundTripFailure(const TSearchSettings& aWritten, const QLocale& aLocale) {
    const QStringList arguments = CommandLineArguments(aWritten, aLocale);
    QStringList split;
    if (!SplitCommandLineText(CommandLineText(arguments), split) || split != arguments)
        return QStringLiteral("text form");
    const TReadBack back = ReadBackCommandLine(arguments, aLocale);
    // A record of no folder reads back as a search of none, which is refused.
    const bool noFolder = ExpectedSearchPaths(aWritten).isEmpty();
    for (const TCommandLineMessage& message : back.Result.Messages)
        if (!(noFolder && !arguments.isEmpty() && message.Text == SNoSearchPath))
            return QStringLiteral("complaint: ") + message.Text;
    if (back.Result.Form != (arguments.isEmpty() ? TCommandLineForm::None : TCommandLineForm::Options))
        return QStringLiteral("form");
    return CommandLineDifference(aWritten, back.Settings);
}

} // namespace trawlex::test

/*
 * Turns a search record into command-line arguments and converts them to and from a single line of
 * text. CommandLineArguments checks the record's options in a fixed order and appends an option
 * name for each one that is set, followed by a separate value argument where the option needs one.
 * Joining the arguments and splitting a line are both handed to the platform's exec-line routines.
 */
#include "criteria/logic/CommandLineWriter.h"

#include "core/LineFiles.h"
#include "core/LocaleFormats.h"
#include "platform/ExecLine.h"
#include "platform/FileTimes.h"

namespace trawlex {

namespace {

QString DateArgument(TDate aDate, const QLocale& aLocale) {
    // The date is turned into a date time and written in the locale's short date format.
    return aLocale.toString(TDateToDateTime(aDate).date(), ShortDateFormat(aLocale));
}

} // namespace

QStringList CommandLineArguments(const TSearchSettings& aSettings, const QLocale& aLocale) {
    QStringList args;
    const auto option = [&args](const char* aName) { args.append(QLatin1String(aName)); };
    // The name and the value go in as two separate arguments; quoting is left to the joining step.
    const auto valueOption = [&args](const char* aName, const QString& aValue) {
        args.append(QLatin1String(aName));
        args.append(aValue);
    };

    for (const QString& path : aSettings.SearchPath) {
        // The reader trims a value and takes an empty folder for the root
        // folder, so a path of blanks alone would come back as another place.
        if (TrimControls(path).isEmpty())
            continue;
        // Each remaining path becomes its own option pair, and the regular-expression flag picks
        // the same name for all of them.
        valueOption(aSettings.SearchPathIsRegEx ? "-pathregex" : "-path", path);
    }
    // Drives are written only when the record has a path, even if every path was skipped as blank.
    if (!aSettings.SearchPath.isEmpty() && !aSettings.RegExDrives.isEmpty())
        valueOption("-pathregexdrives", aSettings.RegExDrives);
    if (!aSettings.FilenameFilter.isEmpty())
        valueOption("-fname", aSettings.FilenameFilter);
    if (!aSettings.PathFilter.isEmpty())
        valueOption("-pname", aSettings.PathFilter);
    if (aSettings.SlowSearch)
        option("-winsearch");
    if (aSettings.DrivesAB)
        option("-drivesab");
    if (aSettings.HaveMaxSize)
        valueOption("-maxsize", QString::number(aSettings.MaxSizeBytes));
    if (aSettings.HaveMinSize)
        valueOption("-minsize", QString::number(aSettings.MinSizeBytes));
    if (aSettings.HaveMaxMDate)
        valueOption("-maxmdate", DateArgument(aSettings.MaxMDate, aLocale));
    if (aSettings.HaveMinMDate)
        valueOption("-minmdate", DateArgument(aSettings.MinMDate, aLocale));
    if (aSettings.HaveMaxCDate)
        valueOption("-maxcdate", DateArgument(aSettings.MaxCDate, aLocale));
    if (aSettings.HaveMinCDate)
        valueOption("-mincdate", DateArgument(aSettings.MinCDate, aLocale));
    const QString extInc = aSettings.ExtInc.CommaText();
    if (!extInc.isEmpty())
        valueOption("-incext", extInc);
    const QString extExc = aSettings.ExtExc.CommaText();
    if (!extExc.isEmpty())
        valueOption("-excext", extExc);
    // The choice and the attribute mask are written together, as two numbers.
    if (aSettings.AttribsChoice != EAttrsDoNotCare) {
        valueOption("-attrshow", QString::number(int(aSettings.AttribsChoice)));
        valueOption("-attrs", QString::number(aSettings.Attribs));
    }
    if (aSettings.IgnoreFolders)
        option("-nofolders");
    if (aSettings.IgnoreFiles)
        option("-nofiles");
    // Any other hash type writes no hash option. "-dupes" is written only together with "-hash" or
    // "-sha2".
    if (aSettings.HashType == EHT_MD5 || aSettings.HashType == EHT_SHA2) {
        option(aSettings.HashType == EHT_MD5 ? "-hash" : "-sha2");
        if (aSettings.OnlyDupes)
            option("-dupes");
    }
    // "-case" and "-deep" are written only with a search string, before the option that carries
    // it.
    if (!aSettings.SearchString.isEmpty()) {
        if (aSettings.CaseSensitive)
            option("-case");
        if (aSettings.IsDeepSearch)
            option("-deep");
        valueOption(aSettings.IsRegEx ? "-regex" : "-search", aSettings.SearchString);
    }
    if (aSettings.GetVersion)
        option("-ver");
    if (aSettings.GetMp3)
        option("-mp3");
    return args;
}

QString CommandLineText(const QStringList& aArguments) {
    return JoinExecArguments(aArguments);
}

bool SplitCommandLineText(const QString& aText, QStringList& aArguments) {
    return SplitExecLine(aText, aArguments);
}

} // namespace trawlex

/*
 * Turns the already-split command-line tokens into a search description (TSearchSettings) and run
 * values (TCommandLineValues), collecting every complaint as a message instead of stopping.
 * ParseCommandLine first checks for the "-data" form. Otherwise it walks the tokens, looks each
 * one up in OptionNames through FindOption, consumes the following token when the option takes a
 * value, and writes the field the option names. Numbers are read through TryReadInt64, sizes
 * through ReadSizeText and dates through ReadDateText. The two checks that need the whole line,
 * the export column mask and the missing folder, run after the loop. AddRequestedColumns is a
 * separate step that widens a column mask and visibility list for the extra data a search gathers.
 */
#include "core/CommandLine.h"

#include <cstring>

#include "core/LineFiles.h"
#include "core/LocaleFormats.h"
#include "core/PathUtils.h"
#include "platform/FileTimes.h"

namespace trawlex {

namespace {

// Every option the options form knows; the switch in ParseCommandLine has a case for each of them,
// and OptionNames maps the typed names to them.
enum TOption {
    OptPath,
    OptPathRegEx,
    OptPathRegExDrives,
    OptFname,
    OptPname,
    OptExport,
    OptExportCols,
    OptExportSplit,
    OptMinMDate,
    OptMinCDate,
    OptMaxMDate,
    OptMaxCDate,
    OptMinSize,
    OptMaxSize,
    OptRegEx,
    OptSearch,
    OptCase,
    OptDeep,
    OptShowSearch,
    OptMin,
    OptHash,
    OptSha2,
    OptNoFolders,
    OptNoFiles,
    OptDupes,
    OptVer,
    OptMp3,
    OptWinSearch,
    OptDrivesAB,
    OptStripBase,
    OptExit,
    OptAttrs,
    OptAttrShow,
    OptIncExt,
    OptSortCol,
    OptSortAsc,
    OptSortDesc,
    OptNoHeader,
    OptExcExt,
};

// TakesValue means the option consumes the token after it as its value, whatever that token looks
// like, so "-fname -case" filters on the name "-case" rather than switching case sensitivity on.
struct TOptionName {
    const char* Name;
    TOption Option;
    bool TakesValue;
};

// In the order they are tested: the first name that matches decides.
constexpr TOptionName OptionNames[] = {
    {"-path", OptPath, true},
    {"-pathregex", OptPathRegEx, true},
    {"-pathregexdrives", OptPathRegExDrives, true},
    {"-fname", OptFname, true},
    {"-pname", OptPname, true},
    {"-export", OptExport, true},
    {"-exportcols", OptExportCols, true},
    {"-exportsplit", OptExportSplit, true},
    {"-minmdate", OptMinMDate, true},
    {"-mincdate", OptMinCDate, true},
    {"-maxmdate", OptMaxMDate, true},
    {"-maxcdate", OptMaxCDate, true},
    {"-minsize", OptMinSize, true},
    {"-maxsize", OptMaxSize, true},
    {"-regex", OptRegEx, true},
    {"-search", OptSearch, true},
    {"-case", OptCase, false},
    {"-deep", OptDeep, false},
    {"-showsearch", OptShowSearch, false},
    {"-min", OptMin, false},
    {"-hash", OptHash, false},
    {"-sha2", OptSha2, false},
    {"-nofolders", OptNoFolders, false},
    {"-nofiles", OptNoFiles, false},
    {"-dupes", OptDupes, false},
    {"-ver", OptVer, false},
    {"-mp3", OptMp3, false},
    {"-winsearch", OptWinSearch, false},
    {"-drivesab", OptDrivesAB, false},
    {"-stripbase", OptStripBase, true},
    {"-exit", OptExit, false},
    {"-attrs", OptAttrs, true},
    {"-attrshow", OptAttrShow, true},
    {"-incext", OptIncExt, true},
    {"-sortcol", OptSortCol, true},
    {"-sortasc", OptSortAsc, false},
    {"-sortdesc", OptSortDesc, false},
    {"-noheader", OptNoHeader, false},
    {"-excext", OptExcExt, true},
};

// Whole-token comparison with only A-Z folded, as option names are ASCII.
bool SameOptionName(const QString& aToken, const char* aName) {
    // The lengths must match first, so "-min" never matches "-minsize" or the other way round; any
    // non-ASCII character in the token fails the comparison, since the names hold only ASCII.
    const qsizetype length = qsizetype(std::strlen(aName));
    if (aToken.size() != length)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        char16_t c = aToken[i].unicode();
        // Only upper-case ASCII letters are lowered, so "-PATH" and "-Path" both match "-path".
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        if (c != char16_t(aName[i]))
            return false;
    }
    return true;
}

// A linear search through OptionNames; it returns nullptr for a token that names no option, which
// the caller reports as unknown.
const TOptionName* FindOption(const QString& aToken) {
    for (const TOptionName& option : OptionNames)
        if (SameOptionName(aToken, option.Name))
            return &option;
    return nullptr;
}

// A decimal number with an optional sign that fits in 64 bits.
bool TryReadInt64(const QString& aText, std::int64_t& aValue) {
    bool ok = false;
    // Base 10 only, so a prefix such as 0x is not read as hexadecimal; a value outside the 64-bit
    // range fails and counts as not a number.
    const qlonglong value = aText.toLongLong(&ok, 10);
    if (!ok)
        return false;
    aValue = value;
    return true;
}

} // namespace

// A negative number still reaches aValue so the caller can keep it: "-5" gives Negative with
// aValue -5, while "abc" gives NotANumber and leaves aValue untouched.
TSizeReading ReadSizeText(const QString& aText, std::int64_t& aValue) {
    std::int64_t number = 0;
    if (!TryReadInt64(aText, number))
        return TSizeReading::NotANumber;
    aValue = number;
    return number < 0 ? TSizeReading::Negative : TSizeReading::Size;
}

namespace {

TDate DateValue(const QDate& aDate) {
    return EncodeTDate(aDate);
}

// Pairs each date option with the words naming its bound; these words are used only in the
// wrong-format warning.
struct TDateOption {
    TOption Option;
    const char* BoundName;
};

constexpr TDateOption DateOptions[] = {
    {OptMinMDate, "minimum file modification"},
    {OptMaxMDate, "maximum file modification"},
    {OptMinCDate, "minimum file creation"},
    {OptMaxCDate, "maximum file creation"},
};

} // namespace

TCommandLineResult ParseCommandLine(const QStringList& aParams, TSearchSettings& aSettings,
                                    TCommandLineValues& aValues, const QLocale& aLocale,
                                    const QDate& aToday) {
    // With no tokens, the result keeps Form None and has no messages.
    TCommandLineResult result;
    const qsizetype count = aParams.size();
    if (count == 0)
        return result;
    // Becomes true at "-exit". complain reads it on each call, so only the messages added after
    // "-exit" are marked unattended, wherever "-exit" stands.
    bool unattended = false;
    const auto complain = [&](bool aWarning, const QString& aText) {
        result.Messages.push_back({aWarning, aText, unattended});
    };
    const auto unknown = [&](const QString& aToken) {
        complain(false, QStringLiteral("%1: %2").arg(SUnknownCommandLineParameter, aToken));
    };
    // A value that is there but cannot be used: the option, why, and the value.
    const auto refuse = [&](const QString& aToken, const QString& aWhy, const QString& aValue) {
        complain(false, QStringLiteral("%1: %2: %3").arg(aToken, aWhy, aValue));
    };

    // Option names ignore letter case, this one too.
    if (count >= 2 && SameOptionName(aParams[0], "-data")) {
        // This form needs the file name after "-data". A lone "-data" falls through to the options
        // form and is reported as unknown there.
        result.Form = TCommandLineForm::Data;
        result.DataName = aParams[1];
        // After the name: the search window, and the end when done (a
        // shortcut run from a scheduled job), each once, in either order;
        // nothing else is passed over unsaid.
        for (qsizetype i = 2; i < count; ++i) {
            // The test reads the current value, so a first "-showsearch" is also reported as
            // unknown when the caller already preset ShowSearch; the same holds for "-exit".
            if (!aValues.ShowSearch && SameOptionName(aParams[i], "-showsearch")) {
                aValues.ShowSearch = true;
            } else if (!aValues.ExitWhenDone && SameOptionName(aParams[i], "-exit")) {
                aValues.ExitWhenDone = true;
                unattended = true;
            } else {
                unknown(aParams[i]);
            }
        }
        return result;
    }

    result.Form = TCommandLineForm::Options;
    // These three values serve the checks after the loop: whether a mask was given, the caller's
    // mask to restore, and whether any path option appeared.
    bool exportColumnsGiven = false;
    const std::int32_t initialMask = aValues.ExportColumnMask;
    bool pathOptionSeen = false; // an empty one has its own complaint

    for (qsizetype i = 0; i < count; ++i) {
        // Control characters around each token and value are trimmed before matching. The
        // look-ahead value is read even for options that take none, and is consumed below only
        // when the option takes a value.
        const QString token = TrimControls(aParams[i]);
        const bool haveValue = i + 1 < count;
        const QString value = haveValue ? TrimControls(aParams[i + 1]) : QString();
        const TOptionName* option = FindOption(token);
        pathOptionSeen = pathOptionSeen || (option && (option->Option == OptPath || option->Option == OptPathRegEx));
        // A value option without its value is unknown, except the drive
        // letters of path expressions (empty: every drive). A folder or path
        // expression has no default: the whole root in its place would read
        // every file on the disk.
        if (!option || (option->TakesValue && !haveValue && option->Option != OptPathRegExDrives)) {
            unknown(token);
            continue;
        }
        // Skips past the consumed value. A -pathregexdrives at the very end reads an empty value,
        // which sets RegExDrives to empty.
        if (option->TakesValue && haveValue)
            ++i;

        std::int64_t number = 0;
        switch (option->Option) {
        case OptPath:
            // Taken literally (any character but NUL may stand in a Linux name);
            // blanks alone name no folder.
            if (value.isEmpty()) {
                complain(false, QStringLiteral("%1: %2").arg(token, SEmptyCommandLinePath));
                break;
            }
            // Each -path adds one folder, with a trailing delimiter ensured, so several folders
            // accumulate; SearchPathIsRegEx follows whichever path option came last.
            aSettings.SearchPath.append(SanitizePath(IncludeTrailingPathDelimiter(value)));
            aSettings.SearchPathIsRegEx = false;
            break;
        case OptPathRegEx:
            if (value.isEmpty()) {
                complain(false, QStringLiteral("%1: %2").arg(token, SEmptyCommandLinePath));
                break;
            }
            // The expression is appended as typed, without a delimiter or path sanitising.
            aSettings.SearchPath.append(value);
            aSettings.SearchPathIsRegEx = true;
            break;
        case OptPathRegExDrives:
            aSettings.RegExDrives = value;
            break;
        case OptFname:
            aSettings.FilenameFilter = value;
            break;
        case OptPname:
            aSettings.PathFilter = value;
            break;
        case OptExport:
            if (value.isEmpty())
                complain(false, QStringLiteral("%1: %2").arg(token, SEmptyExportFileName));
            else
                aValues.ExportFileName = value;
            break;
        case OptExportCols:
            // Only the result columns: bits 0 to 18.
            if (!TryReadInt64(value, number) || number < 0 || number >= (std::int64_t(1) << CommandLineColumns)) {
                refuse(token, SBadColumnMask, value);
            } else {
                // 1 << 19 is 524288, so values from 0 to 524287 pass here; a mask that names no
                // exportable column is caught after the loop.
                aValues.ExportColumnMask = std::int32_t(number);
                exportColumnsGiven = true;
            }
            break;
        // 0 means a single file (NoRowLimit). Values from 1 to 1023 are refused and leave
        // RowsPerFile as it was; 1024 and above are taken as given.
        case OptExportSplit:
            // Part sizes below the least one are refused rather than raised unsaid.
            if (!TryReadInt64(value, number) || number < 0 || (number > 0 && number < MinRowsPerFile))
                refuse(token, SBadRowsPerFile, value);
            else
                aValues.RowsPerFile = number == 0 ? NoRowLimit : number;
            break;
        case OptMinMDate:
        case OptMinCDate:
        case OptMaxMDate:
        case OptMaxCDate: {
            // date and have point at the bound's two fields in aSettings, so one reading path
            // serves all four date options.
            TDate* date = nullptr;
            bool* have = nullptr;
            switch (option->Option) {
            case OptMinMDate:
                date = &aSettings.MinMDate;
                have = &aSettings.HaveMinMDate;
                break;
            case OptMinCDate:
                date = &aSettings.MinCDate;
                have = &aSettings.HaveMinCDate;
                break;
            case OptMaxMDate:
                date = &aSettings.MaxMDate;
                have = &aSettings.HaveMaxMDate;
                break;
            default:
                date = &aSettings.MaxCDate;
                have = &aSettings.HaveMaxCDate;
                break;
            }
            QDate read;
            const bool readable = ReadDateText(value, aLocale, read);
            if (readable && DateValue(read) < 1) {
                // A bound before the first day the record holds would be
                // switched off, and every file found.
                *have = false;
                refuse(token, SDateTooEarly, value);
            } else if (readable) {
                *date = DateValue(read);
                *have = true;
            } else {
                *have = false;
                const char* boundName = "";
                // The bound's words are looked up only for the message; DateOptions has an entry
                // for each of the four date options, so boundName gets filled.
                for (const TDateOption& d : DateOptions)
                    if (d.Option == option->Option)
                        boundName = d.BoundName;
                complain(true,
                         QStringLiteral("The %1 date passed on the command line is in the wrong format. "
                                        "The format is %2, e.g. %3")
                             .arg(QString::fromLatin1(boundName), ShortDateFormat(aLocale),
                                  aLocale.toString(aToday, ShortDateFormat(aLocale))));
            }
            break;
        }
        case OptMinSize:
        case OptMaxSize: {
            const bool isMin = option->Option == OptMinSize;
            const TSizeReading reading = ReadSizeText(value, number);
            std::int64_t& bytes = isMin ? aSettings.MinSizeBytes : aSettings.MaxSizeBytes;
            // Worked cases: "-maxsize -5" stores -5 with HaveMaxSize false. "-minsize abc" stores
            // 0 with HaveMinSize true, and "-maxsize abc" stores NoRowLimit with HaveMaxSize true,
            // which are bounds of 0 and the largest 64-bit value. Any reading but Size also adds
            // the warning.
            bytes = reading != TSizeReading::NotANumber ? number : (isMin ? 0 : NoRowLimit);
            (isMin ? aSettings.HaveMinSize : aSettings.HaveMaxSize) = bytes >= 0;
            // The bound falls away either way; a script must not take the
            // full listing for what it asked.
            if (reading != TSizeReading::Size)
                complain(true, SSizeNotANumber.arg(
                                   isMin ? QStringLiteral("minimum") : QStringLiteral("maximum"), value));
            break;
        }
        case OptRegEx:
            // -regex and -search share SearchString, so the later one decides both the text and
            // IsRegEx.
            aSettings.SearchString = value;
            aSettings.IsRegEx = true;
            break;
        case OptSearch:
            aSettings.SearchString = value;
            aSettings.IsRegEx = false;
            break;
        case OptCase:
            aSettings.CaseSensitive = true;
            break;
        case OptDeep:
            aSettings.IsDeepSearch = true;
            break;
        case OptShowSearch:
            aValues.ShowSearch = true;
            break;
        case OptMin:
            aValues.StartMinimized = true;
            break;
        case OptHash:
            // -hash and -sha2 overwrite each other, so the later one decides.
            aSettings.HashType = EHT_MD5;
            break;
        case OptSha2:
            aSettings.HashType = EHT_SHA2;
            break;
        case OptNoFolders:
            aSettings.IgnoreFolders = true;
            break;
        case OptNoFiles:
            aSettings.IgnoreFiles = true;
            break;
        case OptDupes:
            // Duplicates need hashes. MD5 is chosen only when no hash type is set yet, so "-sha2
            // -dupes" keeps SHA2.
            if (aSettings.HashType == EHT_None)
                aSettings.HashType = EHT_MD5;
            aSettings.OnlyDupes = true;
            break;
        case OptVer:
            aSettings.GetVersion = true;
            break;
        case OptMp3:
            aSettings.GetMp3 = true;
            break;
        case OptWinSearch:
            aSettings.SlowSearch = true;
            break;
        case OptDrivesAB:
            aSettings.DrivesAB = true;
            break;
        case OptStripBase:
            aValues.StripBase = value;
            break;
        case OptExit:
            aValues.ExitWhenDone = true;
            // From here on, complain marks each message as unattended.
            unattended = true;
            break;
        case OptAttrs:
            // Every bit may be asked for (-1: all of them).
            if (!TryReadInt64(value, number))
                refuse(token, SBadAttributeMask, value);
            else
                aSettings.Attribs = number;
            break;
        case OptAttrShow:
            // The range is checked before the cast, so no value outside EAttrsDoNotCare to
            // EAttrsNotExact reaches AttribsChoice.
            if (!TryReadInt64(value, number) || number < EAttrsDoNotCare || number > EAttrsNotExact)
                refuse(token, SBadAttributeRule, value);
            else
                aSettings.AttribsChoice = EAttribsChoice(number);
            break;
        case OptIncExt:
            aSettings.ExtInc.SetCommaText(value);
            break;
        case OptSortCol:
            // Column numbers from 0 to 18, the same range the export mask covers.
            if (!TryReadInt64(value, number) || number < 0 || number >= CommandLineColumns)
                refuse(token, SBadSortColumn, value);
            else
                aValues.SortColumn = int(number);
            break;
        case OptSortAsc:
            aValues.SortDescending = false;
            break;
        case OptSortDesc:
            aValues.SortDescending = true;
            break;
        case OptNoHeader:
            aValues.ExportHeader = false;
            break;
        case OptExcExt:
            aSettings.ExtExc.SetCommaText(value);
            break;
        }
    }
    // A mask of no column the export writes, unless the search adds one:
    // lines of nothing but CR LF.
    if (exportColumnsGiven && (aValues.ExportColumnMask & ExportableColumns) == 0 &&
        aSettings.HashType == EHT_None && !aSettings.GetVersion && !aSettings.GetMp3) {
        // Example: "-exportcols 6" sets only bits 1 and 2, which ExportableColumns clears. With no
        // hash, version or MP3 data the mask is refused, and the caller's starting mask comes
        // back, not any earlier valid -exportcols value.
        refuse(QStringLiteral("-exportcols"), SBadColumnMask, QString::number(aValues.ExportColumnMask));
        aValues.ExportColumnMask = initialMask;
    }
    // A search of no folder would find nothing and read as "nothing found";
    // the search window alone needs none.
    if (aSettings.SearchPath.isEmpty() && !aValues.ShowSearch && !pathOptionSeen)
        complain(false, SNoSearchPath);
    return result;
}

// Works on bit numbers within the 19 columns, so aVisible must hold all 19 entries.
void AddRequestedColumns(const TSearchSettings& aSettings, std::int32_t& aMask, bool (&aVisible)[19]) {
    constexpr int hashColumn = 9;
    constexpr int versionColumn = 10;
    constexpr int firstMp3 = 11;
    constexpr int lastMp3 = 16;
    if (aSettings.HashType != EHT_None) {
        aVisible[hashColumn] = true;
        aMask |= 1 << hashColumn;
    }
    if (aSettings.GetMp3) {
        // Mask and visibility are judged separately. If any MP3 column is already in the mask, the
        // mask is left alone even when none is visible, and the other way round. Example: a mask
        // whose only bit among 11 to 16 is 12 stays as it is, while all six columns become visible
        // when none was shown.
        bool anyVisible = false;
        bool anyMasked = false;
        for (int c = firstMp3; c <= lastMp3; ++c) {
            anyVisible = anyVisible || aVisible[c];
            anyMasked = anyMasked || (aMask & (1 << c)) != 0;
        }
        for (int c = firstMp3; c <= lastMp3; ++c) {
            if (!anyVisible)
                aVisible[c] = true;
            if (!anyMasked)
                aMask |= 1 << c;
        }
    }
    if (aSettings.GetVersion) {
        aVisible[versionColumn] = true;
        aMask |= 1 << versionColumn;
    }
}

} // namespace trawlex

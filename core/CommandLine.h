#pragma once
// The program's command line: either "-data <saved search> [-showsearch]" or
// a list of options that describe a search and what to do with its result.
// Reading it touches no file and no window: the tokens come in as the system
// handed them (already split), the search description and the run values go
// out, and every complaint is returned in order, marked with whether it came
// after "-exit" (from there on no one is asked).

#include <cstdint>
#include <limits>
#include <vector>

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

#include "core/SearchSettings.h"

namespace trawlex {

inline constexpr std::int64_t NoRowLimit = std::numeric_limits<std::int64_t>::max();

inline const QString SUnknownCommandLineParameter = QStringLiteral("Unknown command line parameter");
inline const QString SSizeNotANumber =
    QStringLiteral("The %1 file size passed on the command line is not a number of bytes from 0 to "
                   "9223372036854775807: %2");
// How a size typed by the user reads, on the command line and in the search
// window's size boxes alike: a decimal whole number with an optional sign,
// blanks around it allowed, that fits in 64 bits; a size only when not negative.
enum class TSizeReading { Size, Negative, NotANumber };
// aValue receives the number (Size, Negative) and is left alone otherwise.
TSizeReading ReadSizeText(const QString& aText, std::int64_t& aValue);

inline const QString SEmptyCommandLinePath = QStringLiteral("the folder to search is empty");
inline const QString SEmptyExportFileName = QStringLiteral("the file to export to is empty");
inline const QString SNoSearchPath =
    QStringLiteral("No folder to search: give one with -path <folder> or -pathregex <expression>");
inline const QString SBadColumnMask =
    QStringLiteral("not a mask of result columns to export (bits 0 and 3 to 18, from 1 to 524287)");
inline const QString SBadRowsPerFile =
    QStringLiteral("not a number of rows per file (0 for a single file, or 1024 to 9223372036854775807)");
inline const QString SBadAttributeMask = QStringLiteral("not a mask of file attributes (a whole number)");
inline const QString SBadAttributeRule = QStringLiteral("not an attribute rule (a number from 0 to 6)");
inline const QString SBadSortColumn = QStringLiteral("not a result column to sort by (a number from 0 to 18)");
inline const QString SDateTooEarly = QStringLiteral("a date bound must be after 30 Dec 1899");

// The result columns an option may name, and those an export writes (never 1 and 2).
inline constexpr int CommandLineColumns = 19;
inline constexpr std::int32_t ExportableColumns = ((std::int32_t(1) << CommandLineColumns) - 1) & ~0x6;
// The least part size of a split export; the window's export raises a smaller one to it.
inline constexpr std::int64_t MinRowsPerFile = 1024;

// What the command line asks beyond the search description. The caller sets
// the initial values (the visible columns and the stored sort) before reading.
struct TCommandLineValues {
    QString ExportFileName;            // empty: no export
    std::int32_t ExportColumnMask = 0; // bit i: result column i
    std::int64_t RowsPerFile = NoRowLimit;
    bool ExportHeader = true;
    QString StripBase;
    int SortColumn = 0;
    bool SortDescending = false;
    bool ShowSearch = false;
    bool StartMinimized = false;
    bool ExitWhenDone = false;
};

enum class TCommandLineForm {
    None,    // no parameters
    Data,    // "-data": a saved search named by DataName
    Options, // options
};

struct TCommandLineMessage {
    bool IsWarning = false; // else an error
    QString Text;
    bool Unattended = false; // "-exit" came before it
};

struct TCommandLineResult {
    TCommandLineForm Form = TCommandLineForm::None;
    QString DataName; // the saved search's file name, untrimmed
    std::vector<TCommandLineMessage> Messages;
};

// Reads aParams (the parameters after the program's own name) into aSettings
// and aValues. The "-data" form only names its file; the options form resets
// nothing itself (the caller resets the record and empties its search paths
// first). Dates are read in aLocale's short date format (four-digit years) or as ISO dates;
// aToday is the example date of the date warning.
TCommandLineResult ParseCommandLine(const QStringList& aParams, TSearchSettings& aSettings,
                                    TCommandLineValues& aValues, const QLocale& aLocale, const QDate& aToday);

// Sets the export column bits and the search's extra columns as the options
// ask: bit 9 for a hash, bit 10 for versions, bits 11 to 16 for MP3 tags (only
// when the mask has none of them). aVisible[i] tells whether column i is
// shown and is updated the same way.
void AddRequestedColumns(const TSearchSettings& aSettings, std::int32_t& aMask, bool (&aVisible)[19]);

} // namespace trawlex

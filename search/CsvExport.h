#pragma once
// Export of result rows to comma-separated files: UTF-16 LE with a byte-order
// mark, every field quoted, CR LF after every line, optionally a caption line
// and a split into numbered parts of a bounded number of lines. Each part is
// written to a temporary file beside it and renamed into place only when it
// is complete, so a failed write (a full disk) never leaves a cut-off part.
// A byte of a name that is not UTF-8 is written as U+FFFD, so that the file
// stays valid UTF-16 for strict readers; the list shows the name as it is.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QString>

#include "core/CommandLine.h"
#include "core/LocaleFormats.h"
#include "core/TreeData.h"
#include "platform/FileTimes.h"

namespace trawlex {

class TMessageSink;
class TResultRows;
class TSearchRun;

inline const QString SExportQuestion = QStringLiteral("Would you like to open file \"%1\"?");
inline const QString SExportFailed = QStringLiteral("Export to \"%1\" failed");
inline const QString SExporting = QStringLiteral("Exporting");
inline const QString SExportStopped =
    QStringLiteral("the program was asked to end before the export was complete; nothing was written");
inline const QString SExcelRowsQuestion = QStringLiteral(
    "Microsoft Excel cannot import more than 65,535 rows from a comma-delimited file. Would you "
    "like the exported data to be split into multiple files?");

// Rows from which the split question is asked, and the part size it offers.
inline constexpr int ExcelQuestionRows = 65534;
inline constexpr std::int64_t ExcelRowsPerFile = 65535;

// The export order of the columns; only masked ones are written, and columns 1
// and 2 never.
inline constexpr int ExportColumnOrder[] = {0, 18, 17, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The masked columns in export order.
std::vector<int> ExportColumns(std::int32_t aColumnMask);

// The name of part n: the file itself for 0, else its extension replaced by
// ".n" and the extension ("export.csv" gives "export.1.csv"; "export" gives "export.1").
QString ExportPartFileName(const QString& aFileName, int aPart);

// One line: every field quoted with inner quotes doubled, commas between,
// CR LF at the end.
QString CsvLine(const std::vector<QString>& aFields);

class TCsvExport {
public:
    // The run gives the status reset and the sink; messages go to aMessages.
    TCsvExport(TResultRows& aRows, TSearchRun& aRun, TMessageSink& aMessages);

    // How a finished export is opened when the user asks for it (the desktop's
    // application for the file unless set).
    void SetFileOpener(std::function<void(const QString&)> aOpener) { FOpener = std::move(aOpener); }
    // Asked every few rows, and while a FIFO or pipe is waited for, whether
    // the export must stop at once (the program is asked to end): it then
    // leaves no part, says so in one error and asks nothing.
    void SetStopRequest(std::function<bool()> aStop) { FStop = std::move(aStop); }

    // The field text of a row's column for the export (a base path stripped
    // from the name when it starts with it, letter case ignored).
    QString FieldText(const TTreeData& aData, int aColumn, const QString& aStripBase) const;
    // The same appended to aText (no text made on the way for names, sizes
    // and dates).
    void AppendFieldText(QString& aText, const TTreeData& aData, int aColumn, const QString& aStripBase) const;

    // Writes the rows (aRows: indexes in list order, or all rows when null)
    // to aFileName and its numbered parts, then asks whether to open the file.
    // aRowsPerFile of 0 or less means no limit. The parts are put in place
    // together once all are complete, and parts of an earlier export of the
    // same name beyond them are removed. True when every part was written;
    // on failure the error is reported and no part is put in place.
    bool ExportCsv(const QString& aFileName, const std::vector<int>* aRows, bool aWithHeader,
                   std::int32_t aColumnMask, std::int64_t aRowsPerFile, const QString& aStripBase);
    // Whether the last export ended for the stop request (and said so).
    bool Stopped() const { return FStopped; }

private:
    TResultRows& FRows;
    TSearchRun& FRun;
    TMessageSink& FMessages;
    std::function<void(const QString&)> FOpener;
    std::function<bool()> FStop;
    bool FStopped = false;
    // The user's formats and the local zone, made at the first date written
    // (a run that exports nothing never reads them) and again at each export.
    const TDateTimeTextFormat& DateFormat() const;
    TLocalTimeZone& LocalTime() const;
    mutable std::optional<TDateTimeTextFormat> FDateFormat;
    // The local time zone, read once per export.
    mutable std::optional<TLocalTimeZone> FLocalTime;
};

} // namespace trawlex

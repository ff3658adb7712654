#include "search/CsvExport.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <iterator>
#include <tuple>
#include <stdexcept>

#include <unistd.h>

#include <QtEndian>

#include "core/CommandLine.h"
#include "core/LineFiles.h"
#include "core/LocaleFormats.h"
#include "core/ShellOpen.h"
#include "platform/FileOperations.h"
#include "platform/FileReplacement.h"
#include "platform/FileTimes.h"
#include "platform/PathCodec.h"
#include "platform/SystemErrors.h"
#include "search/MessageSink.h"
#include "search/ProgressSink.h"
#include "search/ResultRows.h"
#include "search/SearchRun.h"

namespace trawlex {

namespace {

constexpr int ExportHelpContext = 350;
// Rows between two tests of the stop request (a power of two).
constexpr int StopTestRows = 1024;
// Thrown when the stop request answers True.
struct TExportStopped {};
// Day 1 of the date-time format (a Sunday), at midnight.
const TWallClock EarliestExport{1899, 12, 31, 7, 0, 0, 0, 0};
// The writer's buffer: 4,096 code units.
constexpr qsizetype BufferBytes = 4096 * 2;

bool IsFolder(const TTreeData& aData) {
    return (aData.Attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool HasSurrogates(QStringView aText) {
    // No early exit: the loop stays simple enough to be vectorised.
    const char16_t* units = aText.utf16();
    bool found = false;
    for (qsizetype i = 0; i < aText.size(); ++i)
        found |= (units[i] & 0xF800) == 0xD800;
    return found;
}

// One part file: written through a buffer by the program's one file
// replacement, so a part is renamed into place only once complete; a FIFO or
// a character device (a pipe, a terminal) is written directly.
class TPartWriter {
public:
    TPartWriter(const QString& aFileName, const std::function<bool()>& aStop)
        : FFile(TFileReplacement::TStreams::WrittenDirectly) {
        FFile.SetStopRequest(aStop);
        if (!FFile.Open(aFileName))
            Throw();
        FBuffer.reserve(BufferBytes + 1024);
        static const char bom[] = {char(0xFF), char(0xFE)};
        FBuffer.append(bom, 2);
    }

    void Write(QStringView aText) {
        // A name byte that is not UTF-8 is held as a lone surrogate, which no
        // strict reader of UTF-16 accepts: the file gets U+FFFD in its place.
        if (HasSurrogates(aText)) {
            QString valid = aText.toString();
            ReplaceUnpairedSurrogates(valid);
            WriteUnits(valid);
        } else {
            WriteUnits(aText);
        }
    }

    // Everything written and made durable beside the target, not yet in
    // place; any failure on the way throws.
    void Prepare() {
        Flush();
        if (!FFile.Prepare())
            Throw();
    }
    // Put in place; a failure throws and leaves the file written before as it was.
    void Commit() {
        if (!FFile.Commit())
            Throw();
    }
    bool WritesDirectly() const { return FFile.WritesDirectly(); }

private:
    void WriteUnits(QStringView aText) {
        const qsizetype start = FBuffer.size();
        FBuffer.resize(start + aText.size() * 2);
        qToLittleEndian<quint16>(aText.utf16(), aText.size(), FBuffer.data() + start);
        if (FBuffer.size() >= BufferBytes)
            Flush();
    }

    void Flush() {
        if (!FFile.Write(FBuffer))
            Throw();
        FBuffer.clear();
    }

    [[noreturn]] void Throw() { throw std::runtime_error(FFile.ErrorText().toStdString()); }

    TFileReplacement FFile;
    QByteArray FBuffer;
};

// Doubles every quote in aText from aStart on.
void DoubleQuotesFrom(QString& aText, qsizetype aStart) {
    const qsizetype quote = aText.indexOf(u'"', aStart);
    if (quote < 0)
        return;
    QString rest = aText.sliced(quote);
    rest.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    aText.truncate(quote);
    aText += rest;
}

// Removes the parts of an earlier export of the same name beyond the parts
// this one wrote (from part aFirst on, as long as there are any): only regular
// files that begin as every export does, with the byte-order mark.
void RemoveEarlierParts(const QString& aFileName, int aFirst) {
    for (int part = std::max(aFirst, 1);; ++part) {
        const QString name = ExportPartFileName(aFileName, part);
        const int fd = OpenFileContentsForReading(name);
        if (fd < 0)
            return;
        char start[2] = {};
        const bool ours = ReadFullyAt(fd, start, 2, 0) == 2 && start[0] == char(0xFF) && start[1] == char(0xFE);
        ::close(fd);
        if (!ours || DeleteFileEntry(name) != 0)
            return;
    }
}

} // namespace

std::vector<int> ExportColumns(std::int32_t aColumnMask) {
    std::vector<int> columns;
    for (const int column : ExportColumnOrder)
        if (aColumnMask & (std::int32_t(1) << column))
            columns.push_back(column);
    return columns;
}

QString ExportPartFileName(const QString& aFileName, int aPart) {
    if (aPart == 0)
        return aFileName;
    const qsizetype slash = aFileName.lastIndexOf(PathDelim);
    const qsizetype dot = aFileName.lastIndexOf(u'.');
    const qsizetype extStart = dot > slash ? dot : aFileName.size();
    return aFileName.left(extStart) + u'.' + QString::number(aPart) + aFileName.mid(extStart);
}

QString CsvLine(const std::vector<QString>& aFields) {
    QString line;
    for (std::size_t i = 0; i < aFields.size(); ++i) {
        if (i > 0)
            line += u',';
        line += u'"';
        const QString& field = aFields[i];
        if (field.contains(u'"')) {
            QString doubled = field;
            doubled.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            line += doubled;
        } else {
            line += field;
        }
        line += u'"';
    }
    line += QStringLiteral("\r\n");
    return line;
}

TCsvExport::TCsvExport(TResultRows& aRows, TSearchRun& aRun, TMessageSink& aMessages)
    : FRows(aRows), FRun(aRun), FMessages(aMessages),
      FOpener([](const QString& aFileName) { ShellOpen(aFileName); }) {}

const TDateTimeTextFormat& TCsvExport::DateFormat() const {
    if (!FDateFormat)
        FDateFormat.emplace();
    return *FDateFormat;
}

TLocalTimeZone& TCsvExport::LocalTime() const {
    if (!FLocalTime)
        FLocalTime.emplace();
    return *FLocalTime;
}

QString TCsvExport::FieldText(const TTreeData& aData, int aColumn, const QString& aStripBase) const {
    QString text;
    AppendFieldText(text, aData, aColumn, aStripBase);
    return text;
}

void TCsvExport::AppendFieldText(QString& aText, const TTreeData& aData, int aColumn,
                                 const QString& aStripBase) const {
    // The full name is read in its two parts, never joined.
    const QString& folder = aData.Filename.Folder();
    const QStringView name = aData.Filename.Name();
    const qsizetype fullSize = folder.size() + name.size();
    // Characters From to To of the full name.
    const auto appendRange = [&](qsizetype aFrom, qsizetype aTo) {
        if (aFrom >= aTo)
            return;
        if (aFrom < folder.size())
            aText += QStringView(folder).sliced(aFrom, std::min(aTo, folder.size()) - aFrom);
        if (aTo > folder.size()) {
            const qsizetype from = std::max(aFrom, folder.size());
            aText += name.sliced(from - folder.size(), aTo - from);
        }
    };
    // Where the name starts once the base is stripped.
    const auto strippedStart = [&]() -> qsizetype {
        return !aStripBase.isEmpty() && aData.Filename.startsWith(aStripBase, Qt::CaseInsensitive)
                   ? aStripBase.size()
                   : 0;
    };
    switch (aColumn) {
    case RC_FullFilename:
        appendRange(strippedStart(), fullSize);
        return;
    case RC_Path: {
        // Up to and including the last delimiter of the stripped name; the
        // name part holds none.
        const qsizetype start = strippedStart();
        appendRange(start, IsFolder(aData) ? fullSize : folder.size());
        return;
    }
    case RC_Filename:
        if (!IsFolder(aData))
            aText += name;
        return;
    case RC_Size: {
        // Details that could not be read are unknown: empty, never 0.
        if (aData.DetailsUnknown)
            return;
        char digits[24];
        const auto end = std::to_chars(std::begin(digits), std::end(digits), aData.CachedSize).ptr;
        aText += QLatin1StringView(digits, end - digits);
        return;
    }
    case RC_Created:
    case RC_Modified:
    case RC_Accessed: {
        if (aData.DetailsUnknown)
            return;
        const FILETIME time = aColumn == RC_Created    ? aData.TimeCreation
                              : aColumn == RC_Modified ? aData.TimeLastWrite
                                                       : aData.TimeLastAccess;
        // The wall clock in the offset in force at that moment; times before
        // the earliest date the format holds (no time given) read as it.
        TWallClock local;
        if (!FileTimeToLocalWallClock(time, LocalTime(), local))
            return;
        if (std::tie(local.Year, local.Month, local.Day) < std::tie(EarliestExport.Year, EarliestExport.Month,
                                                                     EarliestExport.Day))
            local = EarliestExport;
        DateFormat().AppendTo(aText, local);
        return;
    }
    case RC_MP3Title:
    case RC_MP3Artist:
    case RC_MP3Album:
    case RC_MP3Year:
    case RC_MP3Comment:
        aText += TrimControls(TResultRows::GetText(&aData, aColumn));
        return;
    default:
        // Attributes, streams, hash, version and genre read as the list shows them.
        aText += TResultRows::GetText(&aData, aColumn);
        return;
    }
}

bool TCsvExport::ExportCsv(const QString& aFileName, const std::vector<int>* aRows, bool aWithHeader,
                           std::int32_t aColumnMask, std::int64_t aRowsPerFile, const QString& aStripBase) {
    std::int64_t rowsPerFile = aRowsPerFile;
    if (rowsPerFile <= 0)
        rowsPerFile = NoRowLimit;
    else if (rowsPerFile < MinRowsPerFile)
        rowsPerFile = MinRowsPerFile;

    // The user's formats as they are now, worked out once for all rows.
    FDateFormat.emplace();
    if (FLocalTime)
        FLocalTime->Refresh();
    TProgressSink& sink = FRun.Sink();
    const int rowCount = aRows ? int(aRows->size()) : FRows.RowCount();
    FRun.ResetStatus();
    sink.SetProgressRange(0, rowCount);
    sink.SetStatusText(SExporting + QStringLiteral("..."));
    const TBusyState previousState = sink.BusyState();
    if (previousState == TBusyState::Idle)
        sink.SetBusyState(TBusyState::Working);

    const std::vector<int> columns = ExportColumns(aColumnMask);
    std::vector<QString> fields(columns.size());
    // One line at a time, in a text kept across rows.
    QString line;
    bool ok = true;
    bool stopped = false;
    const std::function<bool()> stop = [this] { return FStop && FStop(); };
    try {
        int part = 0;
        std::int64_t lines = 0;
        // Every part stays beside its target until all are complete; then
        // they are put in place together, so a failure leaves none.
        std::vector<std::unique_ptr<TPartWriter>> parts;
        TPartWriter* writer = nullptr;
        const auto openPart = [&] {
            if (writer)
                writer->Prepare();
            parts.push_back(std::make_unique<TPartWriter>(ExportPartFileName(aFileName, part), stop));
            writer = parts.back().get();
            if (aWithHeader) {
                for (std::size_t i = 0; i < columns.size(); ++i)
                    fields[i] = QString::fromLatin1(ResultColumnInfo(columns[i]).Caption);
                writer->Write(CsvLine(fields));
                ++lines;
            }
        };
        openPart();
        for (int i = 0; i < rowCount; ++i) {
            const TTreeData* data = FRows.RowData(aRows ? (*aRows)[std::size_t(i)] : i);
            if (!data)
                continue;
            // A part is opened for a row to go in: none holds only its caption.
            if (lines >= rowsPerFile) {
                ++part;
                lines = 0;
                openPart();
            }
            line.resize(0);
            for (std::size_t c = 0; c < columns.size(); ++c) {
                if (c > 0)
                    line += u',';
                line += u'"';
                const qsizetype start = line.size();
                AppendFieldText(line, *data, columns[c], aStripBase);
                DoubleQuotesFrom(line, start);
                line += u'"';
            }
            line += u"\r\n";
            writer->Write(line);
            ++lines;
            sink.StepProgress();
            if ((i & (StopTestRows - 1)) == 0 && stop())
                throw TExportStopped();
        }
        writer->Prepare();
        if (stop())
            throw TExportStopped();
        for (const auto& written : parts)
            written->Commit();
        if (!writer->WritesDirectly())
            RemoveEarlierParts(aFileName, part + 1);
    } catch (const TExportStopped&) {
        ok = false;
        stopped = true;
    } catch (const std::exception& error) {
        ok = false;
        // A stop heard while a FIFO or pipe was waited for fails the write.
        stopped = stop();
        if (!stopped)
            FMessages.ShowError(SExportFailed.arg(aFileName), &error);
    }
    FStopped = stopped;
    if (stopped)
        FMessages.ShowError(SExportFailed.arg(aFileName) + QStringLiteral(": ") + SExportStopped);
    if (previousState == TBusyState::Idle)
        sink.SetBusyState(TBusyState::Idle);
    FRun.ResetStatus();

    // Only a file that was written is offered.
    if (!ok)
        return false;
    const QString name = aFileName.mid(aFileName.lastIndexOf(PathDelim) + 1);
    if (FMessages.AskUser(SExportQuestion.arg(name), mbYes | mbNo, mrNo, TMsgDlgType::Warning,
                          ExportHelpContext) == mrYes &&
        FOpener)
        FOpener(aFileName);
    return ok;
}

} // namespace trawlex

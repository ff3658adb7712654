#include "search/CsvExport.h"

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <QtEndian>

#include "core/CommandLine.h"
#include "core/LineFiles.h"
#include "core/LocaleFormats.h"
#include "core/ShellOpen.h"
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
// The writer's buffer: 4,096 code units.
constexpr qsizetype BufferBytes = 4096 * 2;

bool IsFolder(const TTreeData& aData) {
    return (aData.Attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

[[noreturn]] void ThrowErrno(int aErr) {
    throw std::runtime_error(ErrnoMessage(aErr).toStdString());
}

// One part file: written through a buffer into a temporary file beside the
// target and renamed over it once complete.
class TPartWriter {
public:
    explicit TPartWriter(const QString& aFileName) {
        FTarget = EncodeFileName(aFileName);
        if (FTarget.isEmpty())
            ThrowErrno(ENOENT);
        const qsizetype slash = FTarget.lastIndexOf('/');
        const QByteArray folder = slash < 0 ? QByteArray() : FTarget.left(slash + 1);
        const QByteArray base = FTarget.mid(slash + 1).left(160);
        for (int attempt = 0; attempt < 100 && FFd < 0; ++attempt) {
            FTemp = folder + '.' + base + '.' +
                    QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
            FFd = ::open(FTemp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (FFd < 0 && errno != EEXIST)
                ThrowErrno(errno);
        }
        if (FFd < 0)
            ThrowErrno(EEXIST);
        FBuffer.reserve(BufferBytes + 1024);
        static const char bom[] = {char(0xFF), char(0xFE)};
        FBuffer.append(bom, 2);
    }
    ~TPartWriter() { Abandon(); }
    TPartWriter(const TPartWriter&) = delete;
    TPartWriter& operator=(const TPartWriter&) = delete;

    void Write(const QString& aText) {
        const qsizetype start = FBuffer.size();
        FBuffer.resize(start + aText.size() * 2);
        char* out = FBuffer.data() + start;
        for (const QChar c : aText) {
            qToLittleEndian<quint16>(c.unicode(), out);
            out += 2;
        }
        if (FBuffer.size() >= BufferBytes)
            Flush();
    }

    // Everything written, closed and renamed into place; any failure on the
    // way throws and leaves no file.
    void Commit() {
        Flush();
        const int fd = FFd;
        FFd = -1;
        if (::close(fd) != 0) {
            const int err = errno;
            ::unlink(FTemp.constData());
            ThrowErrno(err);
        }
        if (::rename(FTemp.constData(), FTarget.constData()) != 0) {
            const int err = errno;
            ::unlink(FTemp.constData());
            ThrowErrno(err);
        }
    }

private:
    void Flush() {
        const char* data = FBuffer.constData();
        qsizetype left = FBuffer.size();
        while (left > 0) {
            const ssize_t n = ::write(FFd, data, std::size_t(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                ThrowErrno(errno);
            }
            data += n;
            left -= n;
        }
        FBuffer.clear();
    }

    void Abandon() {
        if (FFd < 0)
            return;
        ::close(FFd);
        FFd = -1;
        ::unlink(FTemp.constData());
    }

    QByteArray FTarget;
    QByteArray FTemp;
    int FFd = -1;
    QByteArray FBuffer;
};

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

QString TCsvExport::FieldText(const TTreeData& aData, int aColumn, const QString& aStripBase) const {
    const auto strippedName = [&]() -> QString {
        if (!aStripBase.isEmpty() &&
            QStringView(aData.Filename).left(aStripBase.size()).compare(aStripBase, Qt::CaseInsensitive) ==
                0 &&
            aData.Filename.size() >= aStripBase.size())
            return aData.Filename.mid(aStripBase.size());
        return aData.Filename;
    };
    switch (aColumn) {
    case RC_FullFilename:
        return strippedName();
    case RC_Path: {
        const QString name = strippedName();
        if (IsFolder(aData))
            return name;
        return name.left(name.lastIndexOf(PathDelim) + 1);
    }
    case RC_Filename:
        return IsFolder(aData) ? QString() : aData.Filename.mid(aData.Filename.lastIndexOf(PathDelim) + 1);
    case RC_Size:
        return QString::number(aData.CachedSize);
    case RC_Created:
    case RC_Modified:
    case RC_Accessed: {
        const FILETIME time = aColumn == RC_Created    ? aData.TimeCreation
                              : aColumn == RC_Modified ? aData.TimeLastWrite
                                                       : aData.TimeLastAccess;
        return FDateFormat.Format(TDateToDateTime(FileTimeToLocalDateTime(time)));
    }
    case RC_MP3Title:
    case RC_MP3Artist:
    case RC_MP3Album:
    case RC_MP3Year:
    case RC_MP3Comment:
        return TrimControls(TResultRows::GetText(&aData, aColumn));
    default:
        // Attributes, streams, hash, version and genre read as the list shows them.
        return TResultRows::GetText(&aData, aColumn);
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
    FDateFormat = TDateTimeTextFormat();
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
    bool ok = true;
    try {
        int part = 0;
        std::int64_t lines = 0;
        std::unique_ptr<TPartWriter> writer;
        const auto openPart = [&] {
            if (writer)
                writer->Commit();
            writer.reset();
            writer = std::make_unique<TPartWriter>(ExportPartFileName(aFileName, part));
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
            for (std::size_t c = 0; c < columns.size(); ++c)
                fields[c] = FieldText(*data, columns[c], aStripBase);
            writer->Write(CsvLine(fields));
            ++lines;
            sink.StepProgress();
            if (lines >= rowsPerFile) {
                ++part;
                lines = 0;
                openPart();
            }
        }
        writer->Commit();
    } catch (const std::exception& error) {
        ok = false;
        FMessages.ShowError(SExportFailed.arg(aFileName), &error);
    }
    if (previousState == TBusyState::Idle)
        sink.SetBusyState(TBusyState::Idle);
    FRun.ResetStatus();

    const QString name = aFileName.mid(aFileName.lastIndexOf(PathDelim) + 1);
    if (FMessages.AskUser(SExportQuestion.arg(name), mbYes | mbNo, mrNo, TMsgDlgType::Warning,
                          ExportHelpContext) == mrYes &&
        FOpener)
        FOpener(aFileName);
    return ok;
}

} // namespace trawlex

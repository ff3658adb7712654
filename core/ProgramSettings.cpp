#include "core/ProgramSettings.h"

#include <array>
#include <fcntl.h>
#include <unistd.h>

#include <QStringList>

#include "core/DateTimeText.h"
#include "core/DriveUtils.h"
#include "core/LineFiles.h"
#include "core/PathUtils.h"
#include "core/SavedSearch.h"
#include "core/SpecialFolders.h"
#include "platform/PathCodec.h"
#include "platform/ProgramPath.h"

namespace trawlex {

namespace {

// Number of lines the settings file holds, and the layout's format number.
constexpr int SettingsLineCount = 28;
const QString SettingsFormat = QStringLiteral("3");

// Creates an empty file only where none exists, so nothing is ever truncated.
void CreateEmptyFile(const QString& fileName) {
    const QByteArray path = EncodeFileName(fileName);
    if (path.isEmpty())
        return;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
        ::close(fd);
}

QString FolderOfFile(const QString& fileName) {
    const qsizetype delim = fileName.lastIndexOf(PathDelim);
    return delim < 0 ? QString() : fileName.left(delim + 1);
}

struct THistoryFile {
    const QString& Suffix;
    TStringList* List;
};

std::array<THistoryFile, 5> HistoryFiles(const TSettingsCompanions& c) {
    return {{{FilenameHistorySuffix, c.FilenameHistory},
             {ContentsHistorySuffix, c.ContentsHistory},
             {PathHistorySuffix, c.PathHistory},
             {ExtIncHistorySuffix, c.ExtIncHistory},
             {ExtExcHistorySuffix, c.ExtExcHistory}}};
}

// Reads lines 5 to 27 in line order, each value set as its line is reached
// (a missing line gives the line's default, or keeps the caller's value where
// it has none). False at the first Boolean that fails the strict read: the
// values after it keep the caller's values.
bool ReadSettingsLines(const QStringList& lines, TProgramSettings& v) {
    const qsizetype count = lines.size();
    const auto intAt = [&](qsizetype i, int& field, int defaultValue, int missing) {
        field = i < count ? StrToIntDef(lines[i], defaultValue) : missing;
    };
    const auto boolAt = [&](qsizetype i, bool& field, bool defaultValue, bool missing) {
        field = i < count ? StrToBoolDef(lines[i], defaultValue) : missing;
    };
    const auto strictBoolAt = [&](qsizetype i, bool& field) {
        return i >= count || TryStrToBool(lines[i], field);
    };
    const auto textAt = [&](qsizetype i, QString& field) { field = i < count ? lines[i] : QString(); };

    intAt(5, v.MainLeft, -1, -1);
    intAt(6, v.MainTop, -1, -1);
    intAt(7, v.MainWidth, -1, -1);
    intAt(8, v.MainHeight, -1, -1);
    // Kept in a byte, as the window state always was.
    v.MainWindowState = std::uint8_t(count > 9 ? StrToIntDef(lines[9], 0) : 0);
    textAt(10, v.ColumnVisibility);
    textAt(11, v.ColumnWidths);
    textAt(12, v.ColumnPositions);
    intAt(13, v.SortColumn, -1, -1);
    if (!strictBoolAt(14, v.SortDescending) || !strictBoolAt(15, v.Placeholder15) ||
        !strictBoolAt(16, v.Placeholder16))
        return false;
    if (count > 17)
        v.Placeholder17 = StrToIntDef(lines[17], 0);
    if (!strictBoolAt(18, v.HideFileIcons))
        return false;
    textAt(19, v.ShortcutFolder);
    boolAt(20, v.EasyMode, true, true);
    intAt(21, v.SearchLeft, 0, 0);
    intAt(22, v.SearchTop, 0, 0);
    intAt(23, v.SearchHeight, 0, 0);
    intAt(24, v.SearchWidth, 0, 0);
    boolAt(25, v.ClearHistoryOnExit, false, false);
    // A line that does not parse means remembered, a missing one not.
    boolAt(26, v.RememberLastSearch, true, false);
    intAt(27, v.SplitterPosition, 0, 0);
    return true;
}

QStringList SettingsLines(const TProgramSettings& v) {
    const QString placeholderDate = EncodeDateTimeText(1.0);
    QStringList lines;
    lines.reserve(SettingsLineCount);
    lines << SettingsFormat << placeholderDate << placeholderDate << QString() << QString()
          << QString::number(v.MainLeft) << QString::number(v.MainTop) << QString::number(v.MainWidth)
          << QString::number(v.MainHeight) << QString::number(v.MainWindowState) << v.ColumnVisibility
          << v.ColumnWidths << v.ColumnPositions << QString::number(v.SortColumn)
          << BoolToLineText(v.SortDescending) << QStringLiteral("0") << QStringLiteral("0")
          << QStringLiteral("0") << BoolToLineText(v.HideFileIcons) << v.ShortcutFolder
          << BoolToLineText(v.EasyMode) << QString::number(v.SearchLeft) << QString::number(v.SearchTop)
          << QString::number(v.SearchHeight) << QString::number(v.SearchWidth)
          << BoolToLineText(v.ClearHistoryOnExit) << BoolToLineText(v.RememberLastSearch)
          << QString::number(v.SplitterPosition);
    return lines;
}

} // namespace

QString PortableSettingsFilename() {
    const QString folder = ProgramFolder();
    return folder.isEmpty() ? SettingsFileTitle : IncludeTrailingPathDelimiter(folder) + SettingsFileTitle;
}

QString UserSettingsFilename() {
    return GetSpecialFolderPath(CSIDL_LOCAL_APPDATA) + UserSettingsSubfolder + SettingsFileTitle;
}

QString ChooseSettingsFilename(const QString& portableName, const QString& userName,
                               bool programOnRemovableDrive) {
    if (FileExists(portableName))
        return portableName;
    if (FileExists(userName))
        return userName;
    // A program carried on a removable drive keeps its settings with it.
    if (programOnRemovableDrive)
        return portableName;
    return ForceDirectories(FolderOfFile(userName)) ? userName : portableName;
}

QString GetSettingsFilename(std::uint8_t mode) {
    switch (mode) {
    case 1:
        return PortableSettingsFilename();
    case 2:
        return UserSettingsFilename();
    default: {
        const QString root = DriveRootOfPath(ProgramFolder());
        const bool removable = !root.isEmpty() && DriveTypeOf(root) == DRIVE_REMOVABLE;
        return ChooseSettingsFilename(PortableSettingsFilename(), UserSettingsFilename(), removable);
    }
    }
}

bool LoadProgramSettings(QString& fileName, TProgramSettings& values, const TSettingsCompanions& companions,
                         TSearchSettings& lastSearch) {
    values.ColumnVisibility.clear();
    values.ColumnWidths.clear();
    values.ColumnPositions.clear();
    values.ShortcutFolder.clear();
    if (fileName.isEmpty())
        fileName = GetSettingsFilename(0);
    if (!FileExists(fileName))
        CreateEmptyFile(fileName);

    QStringList lines;
    bool result = ReadLineFile(fileName, lines) && ReadSettingsLines(lines, values);
    // Only a line 26 actually read in this call decides on the last search.
    const bool remember = result && values.RememberLastSearch;

    if (companions.FileKinds && companions.FileKinds->IsEmpty())
        result = LoadFileKinds(fileName + FileKindsSuffix, companions.FileKinds) && result;
    // Each history is read on its own: one missing file must not leave the
    // others unread (and so replaced by empty lists at the next save).
    for (const THistoryFile& history : HistoryFiles(companions))
        result = LoadStringsFromFile(fileName + history.Suffix, history.List) && result;
    if (remember)
        LoadSearchSettings(fileName + LastSearchSuffix, lastSearch);
    return result;
}

bool SaveProgramSettings(const QString& fileName, const TProgramSettings& values,
                         const TSettingsCompanions& companions, const TSearchSettings& lastSearch,
                         bool mayWriteLastSearch) {
    if (!WriteLineFile(fileName, SettingsLines(values)))
        return false;
    bool result = SaveFileKinds(fileName + FileKindsSuffix, companions.FileKinds);
    for (const THistoryFile& history : HistoryFiles(companions)) {
        if (!result)
            break;
        result = SaveStringsToFile(fileName + history.Suffix, history.List);
    }
    if (result && values.RememberLastSearch && mayWriteLastSearch)
        result = SaveSearchSettings(fileName + LastSearchSuffix, lastSearch);
    return result;
}

} // namespace trawlex

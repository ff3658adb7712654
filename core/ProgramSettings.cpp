#include "core/ProgramSettings.h"

#include <array>
#include <fcntl.h>
#include <unistd.h>

#include <QStringList>

#include "core/DateTimeText.h"
#include "core/DriveUtils.h"
#include "core/LineFiles.h"
#include "core/LineFormat.h"
#include "core/PathUtils.h"
#include "core/SavedSearch.h"
#include "core/SpecialFolders.h"
#include "platform/PathCodec.h"
#include "platform/ProgramPath.h"

namespace trawlex {

namespace {

// A reserved line: written as "0", read as its field's kind of value.
TLineField<TProgramSettings> ReservedLine(bool TProgramSettings::*member) {
    TLineField<TProgramSettings> field = Lines::StrictBoolean(member);
    field.Write = [](const TProgramSettings&) { return QStringLiteral("0"); };
    return field;
}

TLineField<TProgramSettings> ReservedLine(int TProgramSettings::*member) {
    TLineField<TProgramSettings> field = Lines::Integer(member, 0);
    field.Write = [](const TProgramSettings&) { return QStringLiteral("0"); };
    return field;
}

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

// The settings file, one entry per line from line 0. A missing line gives
// the value given for it, or keeps the caller's value where none is given.
const TLineLayout<TProgramSettings>& SettingsLayout() {
    using R = TProgramSettings;
    using namespace Lines;
    static const TLineLayout<R> layout = [] {
        // Reserved lines: two date texts of day 1.0 and two empty lines.
        const QString reservedDate = EncodeDateTimeText(1.0);
        const TLineLayout<R> lines = {
            Constant<R>(QStringLiteral("3")), // the layout's format number
            Constant<R>(reservedDate),
            Constant<R>(reservedDate),
            Constant<R>(QString()),
            Constant<R>(QString()),
            Integer(&R::MainLeft, -1, -1),
            Integer(&R::MainTop, -1, -1),
            Integer(&R::MainWidth, -1, -1),
            Integer(&R::MainHeight, -1, -1),
            Integer(&R::MainWindowState, 0, 0), // kept in a byte, as the window state always was
            Text(&R::ColumnVisibility, QString()),
            Text(&R::ColumnWidths, QString()),
            Text(&R::ColumnPositions, QString()),
            Integer(&R::SortColumn, -1, -1),
            StrictBoolean(&R::SortDescending),
            ReservedLine(&R::ReservedFlag1),
            ReservedLine(&R::ReservedFlag2),
            ReservedLine(&R::ReservedNumber),
            StrictBoolean(&R::HideFileIcons),
            Text(&R::ShortcutFolder, QString()),
            Boolean(&R::EasyMode, true, true),
            Integer(&R::SearchLeft, 0, 0),
            Integer(&R::SearchTop, 0, 0),
            Integer(&R::SearchHeight, 0, 0),
            Integer(&R::SearchWidth, 0, 0),
            Boolean(&R::ClearHistoryOnExit, false, false),
            // A line that does not parse means remembered, a missing one not.
            Boolean(&R::RememberLastSearch, true, false),
            Integer(&R::SplitterPosition, 0, 0),
        };
        return lines;
    }();
    return layout;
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
                         TSearchSettings& lastSearch, QStringList* keptAside) {
    values.ColumnVisibility.clear();
    values.ColumnWidths.clear();
    values.ColumnPositions.clear();
    values.ShortcutFolder.clear();
    if (keptAside)
        keptAside->clear();
    const auto kept = [keptAside](const QString& text, const QString& name) {
        if (keptAside && !name.isEmpty())
            keptAside->append(text.arg(name));
    };
    if (fileName.isEmpty())
        fileName = GetSettingsFilename(0);
    if (!FileExists(fileName))
        CreateEmptyFile(fileName);

    // A file that could be opened but not understood is the user's own
    // settings all the same: it is kept for them to mend, never overwritten.
    QStringList lines;
    QString aside;
    const bool read = ReadOwnLineFile(fileName, lines, &aside);
    kept(SSettingsKeptAside, aside);
    bool result = read && ReadLayout(SettingsLayout(), lines, 0, values);
    // Only a line 26 actually read in this call decides on the last search.
    const bool remember = result && values.RememberLastSearch;
    if (read && (!result || !LayoutIntact(SettingsLayout(), lines, 0)))
        kept(result ? SSettingsDamagedKeptAside : SSettingsKeptAside, KeepUnreadableFile(fileName));

    if (companions.FileKinds && companions.FileKinds->IsEmpty()) {
        result = LoadFileKinds(fileName + FileKindsSuffix, companions.FileKinds, &aside) && result;
        kept(SFileKindsKeptAside, aside);
    }
    // Each history is read on its own: one missing file must not leave the
    // others unread (and so replaced by empty lists at the next save).
    for (const THistoryFile& history : HistoryFiles(companions)) {
        result = LoadStringsFromFile(fileName + history.Suffix, history.List, &aside) && result;
        kept(SHistoryKeptAside, aside);
    }
    if (remember)
        LoadSearchSettings(fileName + LastSearchSuffix, lastSearch);
    return result;
}

bool SaveProgramSettings(const QString& fileName, const TProgramSettings& values,
                         const TSettingsCompanions& companions, const TSearchSettings& lastSearch,
                         bool mayWriteLastSearch) {
    QStringList lines;
    WriteLayout(SettingsLayout(), values, lines);
    if (!WriteLineFile(fileName, lines))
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

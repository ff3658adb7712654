#include "core/SavedSearch.h"

#include <array>

#include <QDateTime>
#include <QStringList>

#include "core/DateTimeText.h"
#include "core/LineFiles.h"
#include "platform/FileTimes.h"

namespace trawlex {

namespace {

// Section markers in file order; each section's entries run up to the next
// marker of this list, so the last one only ends the search paths.
const std::array<QString, 8> SectionMarkers = {
    QStringLiteral("::ShowFileKinds::"), QStringLiteral("::DontShowFileKinds::"),
    QStringLiteral("::ExtInc::"),        QStringLiteral("::ExtExc::"),
    QStringLiteral("::TotalExtInc::"),   QStringLiteral("::TotalExtExc::"),
    QStringLiteral("::SearchPath::"),    QStringLiteral("::Version4::"),
};
const QString Version5Marker = QStringLiteral("::Version5::");

// The first section starts right after the fixed lines.
constexpr qsizetype FirstSectionLine = 30;

void AppendEntries(QStringList& lines, const QString& marker, const QStringList& entries) {
    lines.append(marker);
    lines.append(entries);
}

void SetEntries(QStringList& field, const QStringList& entries) {
    field = entries;
}

// Emptied in place, so the list keeps its sort and duplicate options.
void SetEntries(TStringList& field, const QStringList& entries) {
    field.Clear();
    field.AddStrings(entries);
}

EAttribsChoice AttribsChoiceFromOrdinal(int value) {
    return (value >= EAttrsDoNotCare && value <= EAttrsNotExact) ? EAttribsChoice(value) : EAttrsDoNotCare;
}

THashTypes HashTypeFromOrdinal(int value) {
    return (value >= EHT_None && value <= EHT_SHA2) ? THashTypes(value) : EHT_None;
}

} // namespace

bool SaveSearchSettings(const QString& fileName, const TSearchSettings& s) {
    QStringList lines;
    lines << QString::number(SavedSearchFormat) << BoolToLineText(s.SearchPathIsRegEx) << s.FilenameFilter
          << s.PathFilter << QString::number(s.MinSizeBytes) << QString::number(s.MaxSizeBytes)
          << BoolToLineText(s.HaveMinSize) << BoolToLineText(s.HaveMaxSize) << EncodeDateTimeText(s.MinMDate)
          << EncodeDateTimeText(s.MaxMDate) << BoolToLineText(s.HaveMinMDate)
          << BoolToLineText(s.HaveMaxMDate) << EncodeDateTimeText(s.MinCDate)
          << EncodeDateTimeText(s.MaxCDate) << BoolToLineText(s.HaveMinCDate)
          << BoolToLineText(s.HaveMaxCDate) << BoolToLineText(s.HashType == EHT_MD5)
          << BoolToLineText(s.OnlyDupes) << QString::number(s.Attribs)
          << QString::number(int(s.AttribsChoice)) << s.SearchString << BoolToLineText(s.IsRegEx)
          << BoolToLineText(s.CaseSensitive) << BoolToLineText(s.GetVersion) << BoolToLineText(s.GetMp3)
          << BoolToLineText(s.IgnoreFolders) << BoolToLineText(s.IgnoreFiles)
          << BoolToLineText(s.ScanAllFileKinds) << QStringLiteral("0") << QStringLiteral("0");
    AppendEntries(lines, SectionMarkers[0], s.ShowFileKinds);
    AppendEntries(lines, SectionMarkers[1], s.DontShowFileKinds);
    AppendEntries(lines, SectionMarkers[2], s.ExtInc.ToQStringList());
    AppendEntries(lines, SectionMarkers[3], s.ExtExc.ToQStringList());
    AppendEntries(lines, SectionMarkers[4], s.TotalExtInc.ToQStringList());
    AppendEntries(lines, SectionMarkers[5], s.TotalExtExc.ToQStringList());
    AppendEntries(lines, SectionMarkers[6], s.SearchPath);
    lines << SectionMarkers[7] << BoolToLineText(s.SlowSearch) << BoolToLineText(s.DrivesAB)
          << BoolToLineText(s.IsDeepSearch);
    lines << Version5Marker << QString::number(int(s.HashType)) << s.RegExDrives;
    return WriteLineFile(fileName, lines);
}

bool LoadSearchSettings(const QString& fileName, TSearchSettings& s) {
    QStringList lines;
    if (!ReadLineFile(fileName, lines) || lines.isEmpty())
        return false;
    const qsizetype count = lines.size();
    const auto has = [count](qsizetype i) { return i < count; };
    const auto boolAt = [&](qsizetype i, bool& field) {
        if (has(i))
            field = StrToBoolDef(lines[i], false);
    };
    const auto textAt = [&](qsizetype i, QString& field) {
        if (has(i))
            field = lines[i];
    };
    const auto int64At = [&](qsizetype i, std::int64_t& field) {
        if (has(i))
            field = StrToInt64Def(lines[i], 0);
    };
    const auto dateAt = [&](qsizetype i, TDate& field, TDate defaultValue) {
        if (has(i))
            field = DecodeDateTimeText(lines[i], defaultValue);
    };
    const TDate now = DateTimeToTDate(QDateTime::currentDateTime());

    const int version = StrToIntDef(TrimControls(lines[0]), 0);
    boolAt(1, s.SearchPathIsRegEx);
    textAt(2, s.FilenameFilter);
    textAt(3, s.PathFilter);
    int64At(4, s.MinSizeBytes);
    int64At(5, s.MaxSizeBytes);
    boolAt(6, s.HaveMinSize);
    boolAt(7, s.HaveMaxSize);
    dateAt(8, s.MinMDate, 0.0);
    dateAt(9, s.MaxMDate, now);
    boolAt(10, s.HaveMinMDate);
    boolAt(11, s.HaveMaxMDate);
    dateAt(12, s.MinCDate, 0.0);
    dateAt(13, s.MaxCDate, now);
    boolAt(14, s.HaveMinCDate);
    boolAt(15, s.HaveMaxCDate);
    // Older files knew MD5 only; the format-5 block below may name the type.
    s.HashType = has(16) && StrToBoolDef(lines[16], false) ? EHT_MD5 : EHT_None;
    boolAt(17, s.OnlyDupes);
    int64At(18, s.Attribs);
    if (has(19))
        s.AttribsChoice = AttribsChoiceFromOrdinal(StrToIntDef(lines[19], 0));
    textAt(20, s.SearchString);
    boolAt(21, s.IsRegEx);
    boolAt(22, s.CaseSensitive);
    boolAt(23, s.GetVersion);
    boolAt(24, s.GetMp3);
    boolAt(25, s.IgnoreFolders);
    boolAt(26, s.IgnoreFiles);
    boolAt(27, s.ScanAllFileKinds);

    // Each section is read only when its marker stands exactly where the
    // previous one ended; a section that is not there is skipped and the next
    // is looked for at the same line.
    qsizetype r = FirstSectionLine;
    for (std::size_t section = 0; section + 1 < SectionMarkers.size(); ++section) {
        if (!has(r) || lines[r] != SectionMarkers[section])
            continue;
        qsizetype end = r + 1;
        while (end < count && lines[end] != SectionMarkers[section + 1])
            ++end;
        const QStringList entries = lines.mid(r + 1, end - r - 1);
        switch (section) {
        case 0:
            SetEntries(s.ShowFileKinds, entries);
            break;
        case 1:
            SetEntries(s.DontShowFileKinds, entries);
            break;
        case 2:
            SetEntries(s.ExtInc, entries);
            break;
        case 3:
            SetEntries(s.ExtExc, entries);
            break;
        case 4:
            SetEntries(s.TotalExtInc, entries);
            break;
        case 5:
            SetEntries(s.TotalExtExc, entries);
            break;
        default:
            SetEntries(s.SearchPath, entries);
            break;
        }
        r = end;
    }

    // The marker lines of the version blocks are not checked.
    if (version >= 4) {
        boolAt(r + 1, s.SlowSearch);
        boolAt(r + 2, s.DrivesAB);
        boolAt(r + 3, s.IsDeepSearch);
    }
    if (version >= 5) {
        if (has(r + 5))
            s.HashType = HashTypeFromOrdinal(StrToIntDef(lines[r + 5], 0));
        textAt(r + 6, s.RegExDrives);
    }
    return true;
}

} // namespace trawlex

#include "core/SavedSearch.h"

#include <functional>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QStringList>

#include "core/DateTimeText.h"
#include "core/LineFiles.h"
#include "core/LineFormat.h"
#include "platform/FileTimes.h"

namespace trawlex {

namespace {

using R = TSearchSettings;

EAttribsChoice AttribsChoiceFromOrdinal(int value) {
    return (value >= EAttrsDoNotCare && value <= EAttrsNotExact) ? EAttribsChoice(value) : EAttrsDoNotCare;
}

THashTypes HashTypeFromOrdinal(int value) {
    return (value >= EHT_None && value <= EHT_SHA2) ? THashTypes(value) : EHT_None;
}

// A date text; one that does not decode gives the value DefaultValue returns.
TLineField<R> DateLine(TDate R::*member, TDate (*defaultValue)()) {
    return {[member](const R& s) { return EncodeDateTimeText(s.*member); },
            [member, defaultValue](const QString& text, R& s) {
                s.*member = DecodeDateTimeText(text, defaultValue());
                return true;
            },
            {},
            {}};
}

// The defaults of undecodable lower and upper date bounds.
TDate LowestDate() {
    return 0.0;
}

TDate Now() {
    return DateTimeToTDate(QDateTime::currentDateTime());
}

// A list section: its marker line, then one line per entry.
struct TSection {
    QString Marker;
    std::function<QStringList(const R&)> Entries;
    std::function<void(R&, const QStringList&)> SetEntries;
};

TSection ListSection(const QString& marker, QStringList R::*member) {
    return {marker, [member](const R& s) { return s.*member; },
            [member](R& s, const QStringList& entries) { s.*member = entries; }};
}

// Emptied in place, so the list keeps its sort and duplicate options.
TSection ListSection(const QString& marker, TStringList R::*member) {
    return {marker, [member](const R& s) { return (s.*member).ToQStringList(); },
            [member](R& s, const QStringList& entries) {
                (s.*member).Clear();
                (s.*member).AddStrings(entries);
            }};
}

// A block of lines added by a later format: its marker line (written, never
// compared when read), then its lines, read only from files of that format on.
struct TVersionBlock {
    int Version;
    QString Marker;
    TLineLayout<R> Lines;
};

// The whole format. Line 0 holds the format number; the fixed lines follow,
// then the list sections, then the version blocks.
struct TSavedSearchLayout {
    TLineLayout<R> Head;
    std::vector<TSection> Sections;
    std::vector<TVersionBlock> Blocks;
};

const TSavedSearchLayout& Layout() {
    using namespace Lines;
    static const TSavedSearchLayout layout = {
        {
            Boolean(&R::SearchPathIsRegEx, false),
            Text(&R::FilenameFilter),
            Text(&R::PathFilter),
            Integer(&R::MinSizeBytes, 0),
            Integer(&R::MaxSizeBytes, 0),
            Boolean(&R::HaveMinSize, false),
            Boolean(&R::HaveMaxSize, false),
            DateLine(&R::MinMDate, LowestDate),
            DateLine(&R::MaxMDate, Now),
            Boolean(&R::HaveMinMDate, false),
            Boolean(&R::HaveMaxMDate, false),
            DateLine(&R::MinCDate, LowestDate),
            DateLine(&R::MaxCDate, Now),
            Boolean(&R::HaveMinCDate, false),
            Boolean(&R::HaveMaxCDate, false),
            // Older files knew MD5 only; the format-5 block may name the type.
            {[](const R& s) { return BoolToLineText(s.HashType == EHT_MD5); },
             [](const QString& text, R& s) {
                 s.HashType = StrToBoolDef(text, false) ? EHT_MD5 : EHT_None;
                 return true;
             },
             [](R& s) { s.HashType = EHT_None; },
             {}},
            Boolean(&R::OnlyDupes, false),
            Integer(&R::Attribs, 0),
            {[](const R& s) { return QString::number(int(s.AttribsChoice)); },
             [](const QString& text, R& s) {
                 s.AttribsChoice = AttribsChoiceFromOrdinal(StrToIntDef(text, 0));
                 return true;
             },
             {},
             {}},
            Text(&R::SearchString),
            Boolean(&R::IsRegEx, false),
            Boolean(&R::CaseSensitive, false),
            Boolean(&R::GetVersion, false),
            Boolean(&R::GetMp3, false),
            Boolean(&R::IgnoreFolders, false),
            Boolean(&R::IgnoreFiles, false),
            Boolean(&R::ScanAllFileKinds, false),
            Constant<R>(QStringLiteral("0")), // reserved
            Constant<R>(QStringLiteral("0")), // reserved
        },
        {
            ListSection(QStringLiteral("::ShowFileKinds::"), &R::ShowFileKinds),
            ListSection(QStringLiteral("::DontShowFileKinds::"), &R::DontShowFileKinds),
            ListSection(QStringLiteral("::ExtInc::"), &R::ExtInc),
            ListSection(QStringLiteral("::ExtExc::"), &R::ExtExc),
            ListSection(QStringLiteral("::TotalExtInc::"), &R::TotalExtInc),
            ListSection(QStringLiteral("::TotalExtExc::"), &R::TotalExtExc),
            ListSection(QStringLiteral("::SearchPath::"), &R::SearchPath),
        },
        {
            {4,
             QStringLiteral("::Version4::"),
             {Boolean(&R::SlowSearch, false), Boolean(&R::DrivesAB, false),
              Boolean(&R::IsDeepSearch, false)}},
            {5,
             QStringLiteral("::Version5::"),
             {{[](const R& s) { return QString::number(int(s.HashType)); },
               [](const QString& text, R& s) {
                   s.HashType = HashTypeFromOrdinal(StrToIntDef(text, 0));
                   return true;
               },
               {},
               {}},
              Text(&R::RegExDrives)}},
        },
    };
    return layout;
}

} // namespace

bool SaveSearchSettings(const QString& fileName, const TSearchSettings& s, const QString& script) {
    const TSavedSearchLayout& layout = Layout();
    QStringList lines;
    lines << QString::number(SavedSearchFormat);
    WriteLayout(layout.Head, s, lines);
    for (const TSection& section : layout.Sections) {
        lines << section.Marker;
        lines << section.Entries(s);
    }
    for (const TVersionBlock& block : layout.Blocks) {
        lines << block.Marker;
        WriteLayout(block.Lines, s, lines);
    }
    if (!script.isNull()) {
        QString text = script;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        lines << SavedScriptMarker;
        lines << text.split(u'\n');
    }
    return WriteLineFile(fileName, lines);
}

bool LoadSearchSettings(const QString& fileName, TSearchSettings& s, QString* script) {
    QStringList lines;
    if (!ReadLineFile(fileName, lines) || lines.isEmpty())
        return false;
    const TSavedSearchLayout& layout = Layout();
    const qsizetype count = lines.size();
    const int version = StrToIntDef(TrimControls(lines[0]), 0);
    ReadLayout(layout.Head, lines, 1, s);

    // Each section is read only when its marker stands exactly where the
    // previous one ended; a section that is not there is skipped and the next
    // is looked for at the same line. A section's entries run up to the marker
    // of the section after it (the last one's up to the first block's marker).
    qsizetype r = 1 + qsizetype(layout.Head.size());
    for (std::size_t k = 0; k < layout.Sections.size(); ++k) {
        if (r >= count || lines[r] != layout.Sections[k].Marker)
            continue;
        const QString& next =
            k + 1 < layout.Sections.size() ? layout.Sections[k + 1].Marker : layout.Blocks.front().Marker;
        qsizetype end = r + 1;
        while (end < count && lines[end] != next)
            ++end;
        // The lines are not looked at again: move them, so no copy is made.
        QStringList entries;
        entries.reserve(end - r - 1);
        for (qsizetype i = r + 1; i < end; ++i)
            entries.append(std::move(lines[i]));
        layout.Sections[k].SetEntries(s, entries);
        r = end;
    }

    // The blocks follow one another from there; their markers are not checked.
    for (const TVersionBlock& block : layout.Blocks) {
        if (version >= block.Version)
            ReadLayout(block.Lines, lines, r + 1, s);
        r += 1 + qsizetype(block.Lines.size());
    }
    if (script) {
        *script = QString();
        if (version >= SavedSearchFormat && r < count && lines[r] == SavedScriptMarker) {
            // Kept but empty is not the same as none kept.
            *script = QStringLiteral("");
            *script += lines.mid(r + 1).join(u'\n');
        }
    }
    return true;
}

} // namespace trawlex

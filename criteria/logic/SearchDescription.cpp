/*
 * Builds the English sentence of a search from a flat TDescriptionInput, and fills that input from
 * a search record where no window supplies it. DescriptionInputOf reduces the record to what the
 * controls would show: sizes in a unit, clamped dates, kind names in list order, boxed attribute
 * bits, and the places split into drive roots and folders. DescribeSearchText writes one clause
 * for each active criterion in a fixed order, drops the trailing comma and puts the places in
 * front. DescriptionCaption and DescriptionHint shorten or wrap the finished sentence for the
 * label.
 */
#include "criteria/logic/SearchDescription.h"

#include "core/AttributeTexts.h"
#include "core/LineFiles.h"
#include "core/LocaleFormats.h"
#include "core/StringList.h"
#include "criteria/logic/SizeUnits.h"
#include "platform/FileTimes.h"
#include "search/TextWrap.h"

#include <algorithm>

namespace trawlex {

namespace {

constexpr qsizetype CaptionLength = 182;

// Each mask in double quotes, joined by " OR ".
QString MaskListText(const QStringList& aMasks) {
    // Example: the masks *a* and b c give "*a*" OR "b c".
    QString text;
    for (qsizetype i = 0; i < aMasks.size(); ++i) {
        if (i > 0)
            text += QStringLiteral(" OR ");
        text += u'"' + aMasks[i] + u'"';
    }
    return text;
}

// Without blanks and control characters at both ends and without the comma
// after the last piece.
QString CleanPieces(const QString& aText) {
    // Example: "x, y, " trims to "x, y,", the comma becomes a blank, and the second trim leaves
    // "x, y". An empty text stays empty.
    QString text = TrimControls(aText);
    if (text.endsWith(u','))
        text.back() = u' ';
    return TrimControls(text);
}

} // namespace

QString DescribeSearchText(const TDescriptionInput& aInput, bool aOther) {
    const QString dateFormat = ShortDateFormat(aInput.Locale);
    const auto dateText = [&](const QDate& aDate) { return aInput.Locale.toString(aDate, dateFormat); };

    QString criteria;
    // Every piece ends in ", ", so CleanPieces has only the last one to drop.
    const auto add = [&criteria](const QString& aPiece) { criteria += aPiece + QStringLiteral(", "); };
    if (!aInput.FilenameFilter.isEmpty())
        add(QStringLiteral("filename matches ") + MaskListText(aInput.FilenameFilters));
    if (!aInput.PathFilter.isEmpty())
        add(QStringLiteral("path matches ") + MaskListText(aInput.PathFilters));
    if (aInput.MaxSize)
        add(QStringLiteral("smaller than or equal to ") + aInput.MaxSizeText + u' ' + aInput.MaxSizeUnit);
    if (aInput.MinSize)
        add(QStringLiteral("larger than or equal to ") + aInput.MinSizeText + u' ' + aInput.MinSizeUnit);
    if (aInput.MaxMDate)
        add(QStringLiteral("modified on or before ") + dateText(aInput.MaxMDateValue));
    if (aInput.MinMDate)
        add(QStringLiteral("modified on or after ") + dateText(aInput.MinMDateValue));
    if (aInput.MaxCDate)
        add(QStringLiteral("created on or before ") + dateText(aInput.MaxCDateValue));
    if (aInput.MinCDate)
        add(QStringLiteral("created on or after ") + dateText(aInput.MinCDateValue));
    if (!aInput.ShowFileKinds.isEmpty())
        add(QStringLiteral("that have the kinds ") + aInput.ShowFileKinds.join(u','));
    if (!aInput.DontShowFileKinds.isEmpty())
        add(QStringLiteral("that don't have the kinds ") + aInput.DontShowFileKinds.join(u','));
    if (!aInput.ExtIncText.isEmpty())
        add(QStringLiteral("that have the extensions ") + aInput.ExtIncText);
    if (!aInput.ExtExcText.isEmpty())
        add(QStringLiteral("that do not have the extensions ") + aInput.ExtExcText);
    // Index 0 is "[all items]", which is no rule, so it gives no clause. Only the low 32 bits of
    // the mask are turned into letters.
    if (aInput.AttrChoiceIndex > 0)
        add(aInput.AttrChoiceText + QStringLiteral(": ") +
            AttributesToLetters(std::uint32_t(std::uint64_t(aInput.AttributeMask))));
    if (aInput.IgnoreFolders)
        add(QStringLiteral("that are not folders"));
    if (aInput.IgnoreFiles)
        add(QStringLiteral("that are not files"));
    // OnlyDupes alone adds nothing; the clause also needs hashing to be on.
    if (aInput.Hash && aInput.OnlyDupes)
        add(QStringLiteral("that are duplicates"));
    if (!aInput.SearchText.isEmpty())
        add((aInput.RegExp ? QStringLiteral("that contain regular expression \"")
                           : QStringLiteral("that contain \"")) +
            aInput.SearchText + u'"');
    if (aInput.Script)
        add(QStringLiteral("that satisfy the script"));
    criteria = CleanPieces(criteria);

    QString places;
    for (const QString& root : aInput.DriveRoots)
        places += root + QStringLiteral(", ");
    for (const QString& folder : aInput.Folders)
        places += folder + QStringLiteral(", ");
    places = CleanPieces(places);
    if (places.isEmpty())
        places = QStringLiteral("n/a");
    // A path regex replaces the places text even when drives or folders were collected.
    if (aInput.SearchPathIsRegEx)
        places = QStringLiteral("all drives");

    // With no criterion the sentence is the places alone, for example "Searching n/a".
    const QString searching = aOther ? QString() : QStringLiteral("Searching ");
    if (criteria.isEmpty())
        return searching + places;
    return searching + places + QStringLiteral(" for items: ") + criteria;
}

const QStringList& AttrChoiceTexts() {
    static const QStringList texts{
        QStringLiteral("[all items]"),
        QStringLiteral("have one or more of the following attributes"),
        QStringLiteral("do not have one or more of the following attributes"),
        QStringLiteral("have all of the following attributes"),
        QStringLiteral("do not have all of the following attributes"),
        QStringLiteral("have exactly the following attributes"),
        QStringLiteral("do not have exactly the following attributes"),
    };
    return texts;
}

// A reference to a fixed array of eleven masks, one for each attribute box in box order.
const std::uint32_t (&AttributeBoxMasks())[11] {
    static const std::uint32_t masks[11] = {0x20, 0x2, 0x1, 0x4, 0x800, 0x4000, 0x2000, 0x1000, 0x400, 0x200, 0x100};
    return masks;
}

TDescriptionInput DescriptionInputOf(const TSearchSettings& aSettings, const TFileKindList& aKinds, bool aScript,
                                     const TDescriptionDrives& aDrives) {
    const TSearchSettings& s = aSettings;
    TDescriptionInput in;
    in.FilenameFilter = s.FilenameFilter;
    in.FilenameFilters = s.FilenameFilters.ToQStringList();
    in.PathFilter = s.PathFilter;
    in.PathFilters = s.PathFilters.ToQStringList();
    in.SearchPathIsRegEx = s.SearchPathIsRegEx;

    // Example: 2048 bytes gives unit 1 and value 2, so "2" and "KB". Zero or a negative count
    // gives "0" and "KB".
    const auto size = [](std::int64_t aBytes, QString& aText, QString& aUnit) {
        std::int64_t value = 0;
        const int unit = BytesToSizeUnit(value, aBytes);
        aText = QString::number(value);
        aUnit = SizeUnitTexts().value(unit);
    };
    // A negative byte count is no bound. The tick stays off, though the text and unit are still
    // filled.
    in.MaxSize = s.HaveMaxSize && s.MaxSizeBytes >= 0;
    size(s.MaxSizeBytes, in.MaxSizeText, in.MaxSizeUnit);
    in.MinSize = s.HaveMinSize && s.MinSizeBytes >= 0;
    size(s.MinSizeBytes, in.MinSizeText, in.MinSizeUnit);

    // The pickers go no lower than the last day of 1899.
    const auto date = [](TDate aDate) {
        const QDate lowest(1899, 12, 31);
        const QDate day = TDateToDateTime(aDate).date();
        // A date that converts to an invalid day also becomes the lowest day.
        return !day.isValid() || day < lowest ? lowest : day;
    };
    in.MaxMDate = s.HaveMaxMDate;
    in.MaxMDateValue = date(s.MaxMDate);
    in.MinMDate = s.HaveMinMDate;
    in.MinMDateValue = date(s.MinMDate);
    in.MaxCDate = s.HaveMaxCDate;
    in.MaxCDateValue = date(s.MaxCDate);
    in.MinCDate = s.HaveMinCDate;
    in.MinCDateValue = date(s.MinCDate);

    // The kind lists hold every kind once per name, sorted case-blind; a
    // name ticks the first item it matches.
    QStringList listed;
    // Inserting after equal names keeps kinds whose names compare equal in kind-list order, so
    // this insertion sort is stable.
    for (int i = 0; i < aKinds.Count(); ++i) {
        const QString name = aKinds[i]->Name();
        const auto at = std::upper_bound(listed.begin(), listed.end(), name, [](const QString& a, const QString& b) {
            return AnsiCompareText(a, b) < 0;
        });
        listed.insert(at, name);
    }
    // The result follows list order, not record order. Names missing from the list are dropped,
    // and a name given twice ticks one item.
    const auto ticked = [&listed](const QStringList& aNames) {
        QList<bool> tick(listed.size(), false);
        for (const QString& name : aNames)
            for (qsizetype i = 0; i < listed.size(); ++i)
                if (AnsiCompareText(listed[i], name) == 0) {
                    tick[i] = true;
                    break;
                }
        QStringList names;
        for (qsizetype i = 0; i < listed.size(); ++i)
            if (tick[i])
                names.append(listed[i]);
        return names;
    };
    in.ShowFileKinds = ticked(s.ShowFileKinds);
    in.DontShowFileKinds = ticked(s.DontShowFileKinds);
    in.ExtIncText = s.ExtInc.CommaText();
    in.ExtExcText = s.ExtExc.CommaText();

    const int choice = int(s.AttribsChoice);
    // A choice outside the seven texts falls back to 0, "[all items]", so no attribute clause is
    // written.
    in.AttrChoiceIndex = choice >= 0 && choice < AttrChoiceTexts().size() ? choice : 0;
    in.AttrChoiceText = AttrChoiceTexts()[in.AttrChoiceIndex];
    const auto low = std::uint32_t(std::uint64_t(s.Attribs));
    // Bits without a box are dropped. The masks are distinct single bits, so adding them gives the
    // same as OR-ing them.
    for (const std::uint32_t mask : AttributeBoxMasks())
        if (low & mask)
            in.AttributeMask += mask;
    in.IgnoreFolders = s.IgnoreFolders;
    in.IgnoreFiles = s.IgnoreFiles;
    in.Hash = s.HashType != EHT_None;
    in.OnlyDupes = in.Hash && s.OnlyDupes;
    in.SearchText = s.SearchString;
    in.RegExp = s.IsRegEx;
    in.Script = aScript;

    // A caller can pass its own drive lookups; any left unset fall back to the system functions.
    const auto rootOf = aDrives.RootOfPath ? aDrives.RootOfPath : [](const QString& aPath) { return DriveRootOfPath(aPath); };
    // Asked only when a ticked root survives the folder check. Roots missing from its list are
    // dropped, and the others follow its order.
    const auto usable = [&aDrives, &s] { return aDrives.Usable ? aDrives.Usable(s.DrivesAB) : UsableDrives(s.DrivesAB); };
    QStringList roots;
    for (const QString& entry : s.SearchPath) {
        // An entry equal to its own drive root is a drive, stored with the delimiter appended.
        if (!entry.isEmpty() && rootOf(entry) == entry) {
            roots.append(entry.endsWith(PathDelim) ? entry : entry + PathDelim);
            continue;
        }
        const bool known = std::any_of(in.Folders.cbegin(), in.Folders.cend(), [&entry](const QString& aFolder) {
            return aFolder.compare(entry, PathCaseSensitivity) == 0;
        });
        if (!known) {
            // The order is case-blind, with a case-sensitive tiebreak. When both "a" and "A" are
            // kept, "A" comes first because 'A' sorts below 'a'. Paths equal under
            // PathCaseSensitivity are added once.
            const auto at = std::upper_bound(in.Folders.begin(), in.Folders.end(), entry,
                                             [](const QString& a, const QString& b) {
                                                 const int blind = a.compare(b, Qt::CaseInsensitive);
                                                 return blind != 0 ? blind < 0 : a < b;
                                             });
            in.Folders.insert(at, entry);
        }
    }
    // A folder unticks the drive it lies on.
    for (const QString& folder : std::as_const(in.Folders))
        if (!folder.isEmpty())
            roots.removeAll(rootOf(folder));
    // No place is no place ("n/a"), never the fixed drives.
    if (!roots.isEmpty())
        for (const TDrive& drive : usable())
            if (roots.contains(drive.Root))
                in.DriveRoots.append(drive.Root);
    in.Locale = UserLocale();
    return in;
}

QString DescriptionCaption(const QString& aDescription) {
    // Example: a 200-character sentence keeps 182 characters. If the 182nd is a high surrogate and
    // its low half follows, 181 are kept so the pair stays whole.
    qsizetype length = std::min(aDescription.size(), CaptionLength);
    if (length < aDescription.size() && aDescription[length - 1].isHighSurrogate() &&
        aDescription[length].isLowSurrogate())
        --length;
    // "..." is added even when nothing was cut.
    return aDescription.left(length) + QStringLiteral("...");
}

QString DescriptionHint(const QString& aDescription) {
    return WrapDescriptionHint(aDescription);
}

} // namespace trawlex

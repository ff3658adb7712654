/*
 * Builds the plain-English summary of a search from a TDescriptionInput. DescribeSearchText turns
 * each criterion that is set into one phrase and each drive root or folder into one place, then
 * joins them into a single sentence. DescriptionCaption shortens that text into a caption and
 * DescriptionHint wraps it into a hint. The input's texts, units and dates appear as they were
 * typed, without being read as numbers.
 */
#include "criteria/SearchDescription.h"

#include "core/AttributeTexts.h"
#include "core/LineFiles.h"
#include "core/LocaleFormats.h"
#include "search/TextWrap.h"

namespace trawlex {

namespace {

constexpr qsizetype CaptionLength = 182;

// Each mask in double quotes, joined by " OR ".
QString MaskListText(const QStringList& aMasks) {
    // For example, {"*.txt", "*.md"} gives "*.txt" OR "*.md" with the quotes included; an empty
    // list gives an empty text.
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
    // Example: "a, b, " trims to "a, b,", the last comma becomes a blank, and the second trim
    // leaves "a, b". An empty text stays empty, so the back() call is never reached on it.
    QString text = TrimControls(aText);
    if (text.endsWith(u','))
        text.back() = u' ';
    return TrimControls(text);
}

} // namespace

QString DescribeSearchText(const TDescriptionInput& aInput, bool aOther) {
    const QString dateFormat = ShortDateFormat(aInput.Locale);
    // Every date is written in the short date format of the locale that the input carries.
    const auto dateText = [&](const QDate& aDate) { return aInput.Locale.toString(aDate, dateFormat); };

    QString criteria;
    // Every piece ends in ", ". The call to CleanPieces after the last criterion removes the
    // separator after the final piece.
    const auto add = [&criteria](const QString& aPiece) { criteria += aPiece + QStringLiteral(", "); };
    // Whether a filter is given is decided by its raw text, but the quoted masks come from the
    // already split list.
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
    // Index 0 adds no piece. Converting to 64 bits and then to 32 bits keeps only the low 32 bits
    // of the mask for the letters.
    if (aInput.AttrChoiceIndex > 0)
        add(aInput.AttrChoiceText + QStringLiteral(": ") +
            AttributesToLetters(std::uint32_t(std::uint64_t(aInput.AttributeMask))));
    if (aInput.IgnoreFolders)
        add(QStringLiteral("that are not folders"));
    if (aInput.IgnoreFiles)
        add(QStringLiteral("that are not files"));
    // Asking for duplicates counts only when hashing is on as well.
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
    // With no roots and no folders the places read "n/a".
    places = CleanPieces(places);
    if (places.isEmpty())
        places = QStringLiteral("n/a");
    // A path regular expression replaces whatever places were gathered, including "n/a".
    if (aInput.SearchPathIsRegEx)
        places = QStringLiteral("all drives");

    // With aOther the text starts directly with the places.
    const QString searching = aOther ? QString() : QStringLiteral("Searching ");
    // Example: "Searching /home, /tmp for items: filename matches "*.txt"", or only "Searching
    // /home" when no criterion is set.
    if (criteria.isEmpty())
        return searching + places;
    return searching + places + QStringLiteral(" for items: ") + criteria;
}

QString DescriptionCaption(const QString& aDescription) {
    // The text is cut to CaptionLength characters. If the cut would split a surrogate pair, it
    // moves back one character. "..." is added even when nothing was cut. For an empty text the
    // length is 0 and the size test fails first, so index length - 1 is never read.
    qsizetype length = std::min(aDescription.size(), CaptionLength);
    if (length < aDescription.size() && aDescription[length - 1].isHighSurrogate() &&
        aDescription[length].isLowSurrogate())
        --length;
    return aDescription.left(length) + QStringLiteral("...");
}

QString DescriptionHint(const QString& aDescription) {
    return WrapDescriptionHint(aDescription);
}

} // namespace trawlex

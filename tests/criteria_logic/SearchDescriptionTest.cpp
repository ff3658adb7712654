// The search as a sentence, and its caption and hint forms.
#include <gtest/gtest.h>

#include "common/Printers.h"
#include "criteria/logic/SearchDescription.h"

using namespace trawlex;

namespace {

// Every input starts from defaults with the US English locale, which sets the m/d/yyyy date format
// in the expected sentences.
TDescriptionInput Input() {
    TDescriptionInput input;
    input.Locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return input;
}

// With no drives or folders the place is "n/a". Passing true drops the leading "Searching " and
// leaves the rest unchanged.
TEST(DescribeSearchText, PlacesAlone) {
    TDescriptionInput nothing = Input();
    EXPECT_EQ(DescribeSearchText(nothing, false), "Searching n/a");
    EXPECT_EQ(DescribeSearchText(nothing, true), "n/a");

    TDescriptionInput root = Input();
    root.DriveRoots = {"/"};
    EXPECT_EQ(DescribeSearchText(root, false), "Searching /");
    EXPECT_EQ(DescribeSearchText(root, true), "/");

    TDescriptionInput both = Input();
    both.DriveRoots = {"/", "/media/usb/"};
    both.Folders = {"/home/ann/notes/"};
    // Drive roots come before folders, all joined by ", ".
    EXPECT_EQ(DescribeSearchText(both, false), "Searching /, /media/usb/, /home/ann/notes/");

    // Path expressions search every drive, whatever is ticked.
    TDescriptionInput regex = both;
    // Path expressions replace the whole place list with "all drives".
    regex.SearchPathIsRegEx = true;
    EXPECT_EQ(DescribeSearchText(regex, false), "Searching all drives");
    regex.DriveRoots.clear();
    regex.Folders.clear();
    // This holds even when both lists are empty.
    EXPECT_EQ(DescribeSearchText(regex, true), "all drives");
}

TEST(DescribeSearchText, TwoDrivesTwoMasksASizeAndAText) {
    TDescriptionInput input = Input();
    input.DriveRoots = {"/", "/media/usb/"};
    // The sentence quotes the masks from FilenameFilters and joins them with OR; FilenameFilter
    // only has to be non-empty for the piece to appear.
    input.FilenameFilter = "*.txt notes";
    input.FilenameFilters = {"*.txt", "*notes*"};
    input.MaxSize = true;
    input.MaxSizeText = "10";
    input.MaxSizeUnit = "KB";
    input.MinSizeText = "5"; // not ticked: not named
    input.SearchText = "alpha";
    EXPECT_EQ(DescribeSearchText(input, false),
              "Searching /, /media/usb/ for items: filename matches \"*.txt\" OR \"*notes*\", "
              "smaller than or equal to 10 KB, that contain \"alpha\"");
    // The short form is the same sentence without the leading "Searching ".
    EXPECT_EQ(DescribeSearchText(input, true),
              "/, /media/usb/ for items: filename matches \"*.txt\" OR \"*notes*\", "
              "smaller than or equal to 10 KB, that contain \"alpha\"");
}

// A filter of just "OR" yields no masks, but the piece still appears with nothing after "matches".
TEST(DescribeSearchText, AFilterWithoutMasksStillNamesThePiece) {
    TDescriptionInput input = Input();
    input.FilenameFilter = "OR";
    EXPECT_EQ(DescribeSearchText(input, false), "Searching n/a for items: filename matches");
    input.PathFilter = "OR";
    // Pieces are joined by ", " even after an empty one, which gives "matches , path matches".
    EXPECT_EQ(DescribeSearchText(input, false), "Searching n/a for items: filename matches , path matches");
}

TEST(DescribeSearchText, EveryPieceInOrder) {
    TDescriptionInput input = Input();
    input.DriveRoots = {"/"};
    input.FilenameFilter = "a";
    input.FilenameFilters = {"*a*"};
    input.PathFilter = "src 'b c'";
    input.PathFilters = {"*src*", "b c"};
    input.MaxSize = true;
    input.MaxSizeText = "2";
    input.MaxSizeUnit = "MB";
    input.MinSize = true;
    // The size text appears exactly as typed, so "x1" is shown even though it is not a number.
    input.MinSizeText = "x1"; // the box's text as shown, parsed or not
    input.MinSizeUnit = "bytes";
    input.MaxMDate = true;
    input.MaxMDateValue = QDate(2024, 3, 9);
    input.MinMDate = true;
    input.MinMDateValue = QDate(1999, 12, 31);
    input.MaxCDate = true;
    input.MaxCDateValue = QDate(2020, 1, 2);
    input.MinCDate = true;
    input.MinCDateValue = QDate(2010, 11, 12);
    // Kind names and extension texts are joined by a bare comma, without a space.
    input.ShowFileKinds = {"Documents", "Pictures"};
    input.DontShowFileKinds = {"Music"};
    input.ExtIncText = "txt,doc";
    input.ExtExcText = "tmp";
    // The rule's own text is printed, followed by ": " and the mask's letters; here the mask
    // 0x1|0x2 is shown as "HR".
    input.AttrChoiceIndex = 3;
    input.AttrChoiceText = "have all of the following attributes";
    input.AttributeMask = 0x1 | 0x2;
    input.IgnoreFolders = true;
    input.IgnoreFiles = true;
    // Hash alone adds nothing to the sentence; only OnlyDupes adds "that are duplicates".
    input.Hash = true;
    input.OnlyDupes = true;
    input.SearchText = "[0-9]+";
    input.RegExp = true;
    // The script piece always comes last.
    input.Script = true;
    EXPECT_EQ(DescribeSearchText(input, false),
              "Searching / for items: filename matches \"*a*\", path matches \"*src*\" OR \"b c\", "
              "smaller than or equal to 2 MB, larger than or equal to x1 bytes, "
              "modified on or before 3/9/2024, modified on or after 12/31/1999, "
              "created on or before 1/2/2020, created on or after 11/12/2010, "
              "that have the kinds Documents,Pictures, that don't have the kinds Music, "
              "that have the extensions txt,doc, that do not have the extensions tmp, "
              "have all of the following attributes: HR, that are not folders, that are not files, "
              "that are duplicates, that contain regular expression \"[0-9]+\", that satisfy the script");

    // Dates follow the locale; the hash alone and the rule "[all items]" say nothing.
    input.Locale = QLocale(QLocale::German, QLocale::Germany);
    input.OnlyDupes = false;
    // Rule index 0 drops the attribute piece even though a mask is still set.
    input.AttrChoiceIndex = 0;
    input.RegExp = false;
    const QString german = DescribeSearchText(input, true);
    EXPECT_TRUE(german.contains("modified on or before 09.03.2024, ")) << german.toStdString();
    EXPECT_FALSE(german.contains("duplicates"));
    EXPECT_FALSE(german.contains("attributes"));
    // Without RegExp the text piece loses its "regular expression" wording.
    EXPECT_TRUE(german.endsWith("that contain \"[0-9]+\", that satisfy the script")) << german.toStdString();
}

TEST(DescribeSearchText, ValuesAreTakenAsTheyStand) {
    // A per cent sign or a quote inside a value is text, never a format.
    TDescriptionInput input = Input();
    input.Folders = {"/data/100%/"};
    // "%1" and "%s" stay as literal text, and the inner quotes are not escaped, so the value sits
    // unchanged inside the outer quotes.
    input.SearchText = "say \"%1\" %s";
    EXPECT_EQ(DescribeSearchText(input, false),
              "Searching /data/100%/ for items: that contain \"say \"%1\" %s\"");
    // Only the comma after the last piece goes, not one of the value's own.
    TDescriptionInput comma = Input();
    // The value's own trailing comma is kept; only the separator after the last piece is removed.
    comma.ExtExcText = "tmp,";
    EXPECT_EQ(DescribeSearchText(comma, false),
              "Searching n/a for items: that do not have the extensions tmp,");
}

// The caption keeps at most 182 UTF-16 units and always appends "...", even when nothing was cut
// and even for an empty text.
TEST(DescriptionCaption, First182CharactersThenDots) {
    EXPECT_EQ(DescriptionCaption("Searching /"), "Searching /...");
    EXPECT_EQ(DescriptionCaption(QString()), "...");
    const QString exact(182, u'x');
    EXPECT_EQ(DescriptionCaption(exact), exact + "...");
    EXPECT_EQ(DescriptionCaption(exact + "yz"), exact + "...");

    // A character outside the basic plane straddling the cut goes whole.
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E"); // U+1D11E, two UTF-16 units
    // 181 units plus the two-unit surrogate pair make 183, more than 182, so the whole pair is
    // dropped rather than split.
    const QString straddling = QString(181, u'a') + clef + "tail";
    EXPECT_EQ(DescriptionCaption(straddling), QString(181, u'a') + "...");
    // 180 units plus the pair make exactly 182, so the pair is kept.
    const QString fitting = QString(180, u'a') + clef + "tail";
    EXPECT_EQ(DescriptionCaption(fitting), QString(180, u'a') + clef + "...");
}

TEST(DescriptionHint, WrapsAt90ColumnsOutsideQuotes) {
    // A sentence shorter than 90 columns comes back unchanged.
    EXPECT_EQ(DescriptionHint("Searching / for items: that are not files"),
              "Searching / for items: that are not files");

    TDescriptionInput input = Input();
    input.DriveRoots = {"/"};
    input.Folders = {"/home/ann/projects/2024/reports/"};
    input.FilenameFilter = "x";
    input.FilenameFilters = {"*quarterly report*", "*annual summary draft*"};
    input.SearchText = "net income, before taxes: total";
    const QString sentence = DescribeSearchText(input, false);
    const QString hint = DescriptionHint(sentence);
    // The break before column 90 would fall inside the first mask: the mask
    // moves to the next line whole, and so does the search text.
    EXPECT_EQ(hint, "Searching /, /home/ann/projects/2024/reports/ for items: filename matches \r\n"
                    "\"*quarterly report*\" OR \"*annual summary draft*\", that contain \r\n"
                    "\"net income, before taxes: total\"");
    // Nothing but line breaks is added, and only blanks at a break go.
    QString joined = hint;
    // The blank before each break stays at the end of its line, so removing the "\r\n" breaks
    // restores the sentence exactly.
    joined.replace("\r\n", "");
    EXPECT_EQ(joined, sentence);
}

} // namespace

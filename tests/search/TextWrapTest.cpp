/*
 * Checks WrapText, WrapDescriptionHint and OneLine against tables of input and expected output.
 * Each table row carries a name or its input, so a failing row is reported by itself. The WrapText
 * tables all use "\r\n" as the line end, a width of 6 and the break set " ,:/".
 */
#include <gtest/gtest.h>

#include "common/Printers.h"
#include "search/TextWrap.h"

using namespace trawlex;

namespace {

// Name labels a failing row, Text is the input and Wrapped is the expected output.
struct TWrapCase {
    const char* Name;
    QString Text;
    QString Wrapped;
};

// The width is counted from the start of each line, so an existing "\r\n" restarts the count: in
// "aaaaa\r\nbb cc" the second line is five characters and stays whole.
TEST(WrapText, BreaksAfterTheLastBreakCharacterWithinTheWidth) {
    const QString breaks = QStringLiteral(" ,:/");
    const TWrapCase cases[] = {
        {"short text stays", QStringLiteral("a b c"), QStringLiteral("a b c")},
        {"break at a blank, blanks dropped", QStringLiteral("aaaa bbbb  cccc"),
         QStringLiteral("aaaa \r\nbbbb  \r\ncccc")},
        {"break after a comma", QStringLiteral("aaa,bbbbbb"), QStringLiteral("aaa,\r\nbbbbbb")},
        {"break after a delimiter", QStringLiteral("/data/folder"), QStringLiteral("/data/\r\nfolder")},
        {"a long word runs on", QStringLiteral("abcdefghijkl mn"), QStringLiteral("abcdefghijkl \r\nmn")},
        {"existing line ends restart the count", QStringLiteral("aaaaa\r\nbb cc"),
         QStringLiteral("aaaaa\r\nbb cc")},
        {"no break before nothing", QStringLiteral("aaaaaa   "), QStringLiteral("aaaaaa ")},
        {"empty", QString(), QString()},
    };
    for (const TWrapCase& c : cases)
        EXPECT_EQ(WrapText(c.Text, QStringLiteral("\r\n"), breaks, 6), c.Wrapped) << c.Name;
}

// A break character between a pair of matching quotes on one line is no break point, so "ab \"c d
// e\" f" breaks after "ab " and the eight-character quoted run stays whole even though it exceeds
// 6.
TEST(WrapText, NeverBreaksInsideQuotes) {
    const QString breaks = QStringLiteral(" ,:/");
    const TWrapCase cases[] = {
        {"a quoted run goes to the next line whole", QStringLiteral("ab \"c d e\" f"),
         QStringLiteral("ab \r\n\"c d e\" \r\nf")},
        {"single quotes too", QStringLiteral("ab 'c d e' f"), QStringLiteral("ab \r\n'c d e' \r\nf")},
        {"a run longer than the width runs on", QStringLiteral("\"a b c d e f\" g"),
         QStringLiteral("\"a b c d e f\" \r\ng")},
        {"an apostrophe is no quote", QStringLiteral("don't break"), QStringLiteral("don't \r\nbreak")},
        {"a quote never closed is no quote", QStringLiteral("x \"ab cd"), QStringLiteral("x \"ab \r\ncd")},
        {"the other quote does not close", QStringLiteral("\"a' b c\" d"),
         QStringLiteral("\"a' b c\" \r\nd")},
        {"a quote closes only on its own line", QStringLiteral("\"ab cd ef\r\ngh\""),
         QStringLiteral("\"ab cd \r\nef\r\ngh\"")},
    };
    for (const TWrapCase& c : cases)
        EXPECT_EQ(WrapText(c.Text, QStringLiteral("\r\n"), breaks, 6), c.Wrapped) << c.Name;
}

// The width is 90. The folder is 62 characters up to its second slash, and the 40 g's would reach
// 102, so the break comes after that slash. In the second case the comma sits at column 88 and
// "cdefghij" would end at 96. Exactly 90 x's still fit.
TEST(WrapDescriptionHint, NinetyColumnsAtBlanksCommasColonsAndDelimiters) {
    const QString folder = QStringLiteral("/") + QString(60, u'f') + QStringLiteral("/") + QString(40, u'g');
    EXPECT_EQ(WrapDescriptionHint(folder),
              QStringLiteral("/") + QString(60, u'f') + QStringLiteral("/\r\n") + QString(40, u'g'));
    const QString words = QString(85, u'a') + QStringLiteral(":b,c");
    EXPECT_EQ(WrapDescriptionHint(words + QStringLiteral("defghij")),
              QString(85, u'a') + QStringLiteral(":b,\r\ncdefghij"));
    EXPECT_EQ(WrapDescriptionHint(QString(90, u'x')), QString(90, u'x'));
}

// Any of "\r\n", "\n" or "\r" ends a line, the lines are joined with " - ", and empty lines
// vanish. Controls, including C1 0x9B, NUL and DEL, become lowercase \xNN, while é passes
// unchanged.
TEST(OneLine, JoinsEveryKindOfLineEndDropsEmptyLinesAndEscapesControls) {
    const struct {
        QString Text, Line;
    } cases[] = {
        {QStringLiteral("one"), QStringLiteral("one")},
        {QStringLiteral("a\r\nb\nc\rd"), QStringLiteral("a - b - c - d")},
        {QStringLiteral("a\r\n\r\nb\n\n"), QStringLiteral("a - b")},
        {QStringLiteral("\r\n"), QString()},
        {QString(), QString()},
        // Nothing else that a terminal would act on passes raw.
        {QStringLiteral("esc\x1b[2J bs\x08 tab\t del\x7f"), QStringLiteral("esc\\x1b[2J bs\\x08 tab\\x09 del\\x7f")},
        {QStringLiteral("csi") + QChar(0x9B) + QStringLiteral("2J nul") + QChar(0) + QStringLiteral(" \u00e9"),
         QStringLiteral("csi\\x9b2J nul\\x00 \u00e9")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OneLine(c.Text), c.Line) << c.Text.toStdString();
}

} // namespace

#include <gtest/gtest.h>

#include "common/Printers.h"
#include "search/TextWrap.h"

using namespace trawlex;

namespace {

struct TWrapCase {
    const char* Name;
    QString Text;
    QString Wrapped;
};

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

TEST(OneLine, JoinsEveryKindOfLineEndAndDropsEmptyLines) {
    const struct {
        QString Text, Line;
    } cases[] = {
        {QStringLiteral("one"), QStringLiteral("one")},
        {QStringLiteral("a\r\nb\nc\rd"), QStringLiteral("a - b - c - d")},
        {QStringLiteral("a\r\n\r\nb\n\n"), QStringLiteral("a - b")},
        {QStringLiteral("\r\n"), QString()},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OneLine(c.Text), c.Line) << c.Text.toStdString();
}

} // namespace

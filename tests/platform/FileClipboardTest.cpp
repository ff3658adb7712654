/*
 * Checks that a list of file paths put on the clipboard as MIME data carries the formats file
 * managers read, and that reading it back gives the same names and the same cut or copy choice.
 * MakeFileListMimeData builds the data and ReadFileListMimeData parses it. The round trip is run
 * on names with spaces, quotes, percent signs, newlines, non-ASCII letters and a byte that is not
 * UTF-8. The reader is also fed URI lists alone to show which lists it accepts.
 */
#include <gtest/gtest.h>

#include "common/Printers.h"
#include "platform/FileClipboard.h"
#include "platform/PathCodec.h"

namespace trawlex {
namespace {

// Each name stresses a different step: quoting, a leading dash, a literal percent that must not be
// decoded twice, a newline that would split a line-based list, and a name whose bytes are not
// valid UTF-8.
QStringList HostileNames() {
    return {QStringLiteral("/tmp/plain.txt"),
            QStringLiteral("/tmp/a b/c\"d"),
            QStringLiteral("/tmp/-rf"),
            QStringLiteral("/tmp/100%25 %f"),
            QStringLiteral("/tmp/line\nbreak"),
            QStringLiteral("/tmp/caf\u00e9 #1?x"),
            DecodeFileName(QByteArray("/tmp/a\xff" "b"))};
}

TEST(FileClipboard, CopyAndCutCarryTheMarksFileManagersRead) {
    const QStringList names{QStringLiteral("/tmp/a b"), QStringLiteral("/tmp/x")};
    const auto copy = MakeFileListMimeData(names, false);
    // The URI list ends every line, the last included, with CRLF. The GNOME list starts with the
    // operation word and joins lines with a bare newline, with none at the end.
    EXPECT_EQ(copy->data(MimeUriList), QByteArray("file:///tmp/a%20b\r\nfile:///tmp/x\r\n"));
    EXPECT_EQ(copy->data(MimeGnomeCopiedFiles), QByteArray("copy\nfile:///tmp/a%20b\nfile:///tmp/x"));
    EXPECT_EQ(copy->data(MimeKdeCutSelection), QByteArray("0"));
    EXPECT_EQ(copy->text(), QStringLiteral("/tmp/a b\n/tmp/x"));

    const auto cut = MakeFileListMimeData(names, true);
    EXPECT_EQ(cut->data(MimeGnomeCopiedFiles), QByteArray("cut\nfile:///tmp/a%20b\nfile:///tmp/x"));
    EXPECT_EQ(cut->data(MimeKdeCutSelection), QByteArray("1"));
    EXPECT_EQ(cut->data(MimeUriList), copy->data(MimeUriList));
}

TEST(FileClipboard, NamesOfAnyBytesSurviveTheRoundTrip) {
    for (const bool cutIn : {false, true}) {
        const auto data = MakeFileListMimeData(HostileNames(), cutIn);
        QStringList names;
        // Starting from the opposite value proves that the reader really wrote the flag.
        bool cut = !cutIn;
        ASSERT_TRUE(ReadFileListMimeData(*data, names, cut));
        EXPECT_EQ(names, HostileNames());
        EXPECT_EQ(cut, cutIn);
        // Without the GNOME list the URI list and the KDE mark still tell.
        QMimeData other;
        other.setData(MimeUriList, data->data(MimeUriList));
        other.setData(MimeKdeCutSelection, data->data(MimeKdeCutSelection));
        ASSERT_TRUE(ReadFileListMimeData(other, names, cut));
        EXPECT_EQ(names, HostileNames());
        EXPECT_EQ(cut, cutIn);
    }
}

TEST(FileClipboard, ReadsOnlyLocalFiles) {
    const struct {
        const char* Uris;
        bool Ok;
        const char* First;
    } cases[] = {
        {"file:///a\r\n# comment\r\nfile://localhost/b\r\n", true, "/a"},
        {"file:/c%2Fd\n", true, "/c/d"},
        {"https://example.org/x\r\n", false, ""},
        {"file:///a\r\nsmb://server/share\r\n", false, ""},
        {"file:///nul%00byte\r\n", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        QMimeData data;
        data.setData(MimeUriList, c.Uris);
        QStringList names;
        // Starting from true shows that a URI list without any cut mark is read as a copy.
        bool cut = true;
        EXPECT_EQ(ReadFileListMimeData(data, names, cut), c.Ok) << c.Uris;
        if (c.Ok) {
            EXPECT_EQ(names.first(), QString::fromUtf8(c.First)) << c.Uris;
            // No case carries a cut mark, so each accepted list reads as a copy.
            EXPECT_FALSE(cut);
        }
    }
}

} // namespace
} // namespace trawlex

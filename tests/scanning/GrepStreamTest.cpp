// The block-wise search against the same search on the whole text at once, and
// the literal scan against the plain matcher, over generated texts with matches
// and near-matches placed across block boundaries in every encoding.

#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QString>
#include <QStringDecoder>

#include "scanning/GrepLiteral.h"
#include "scanning/GrepPatternTraits.h"
#include "scanning/GrepLargeReads.h"
#include "scanning/GrepStream.h"
#include "tests/scanning/GrepReference.h"

using namespace trawlex;

namespace {

const TGrepEncoding AllEncodings[] = {TGrepEncoding::Binary, TGrepEncoding::Utf8, TGrepEncoding::Utf16LE,
                                      TGrepEncoding::Utf16BE};

const char* EncodingName(TGrepEncoding e) {
    switch (e) {
    case TGrepEncoding::Binary:
        return "binary";
    case TGrepEncoding::Utf8:
        return "utf-8";
    case TGrepEncoding::Utf16LE:
        return "utf-16le";
    case TGrepEncoding::Utf16BE:
        return "utf-16be";
    }
    return "";
}

// The file bytes whose text, as the searcher of Encoding sees it, is Text (UTF-8).
QByteArray Encode(const QByteArray& text, TGrepEncoding encoding) {
    if (encoding == TGrepEncoding::Binary || encoding == TGrepEncoding::Utf8)
        return text;
    // (QString::fromUtf8 would drop a leading U+FEFF.)
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString s = decoder(text);
    QByteArray out;
    out.reserve(s.size() * 2);
    for (const QChar c : s) {
        const ushort u = c.unicode();
        if (encoding == TGrepEncoding::Utf16LE) {
            out.append(char(u & 0xFF));
            out.append(char(u >> 8));
        } else {
            out.append(char(u >> 8));
            out.append(char(u & 0xFF));
        }
    }
    return out;
}

// The answer of one match over the whole text: whether it holds a match.
int WholeTextMatch(const QByteArray& pattern, const QByteArray& text, bool caseSensitive, bool utf) {
    return grepreference::WholeTextMatch(pattern, text, caseSensitive, utf);
}

// The sizes of the blocks a search reads: the real ones, or small ones that put
// many block edges into a short text.
struct TBlocks {
    qint64 Size = GrepBlockSize;
    qint64 Overlap = GrepOverlap;
    qint64 BlankStretch = MaxBlankStretch; // blank lines a subject takes in whole
    // The first block holds this many bytes of text; later ones end every Size after it.
    qint64 FirstEnd() const { return Size + Overlap; }
};

TGrepStreamSearch::TResult StreamSearch(const QString& pattern, const QByteArray& file,
                                        TGrepEncoding encoding, bool caseSensitive, bool literalScan,
                                        bool* usedScan = nullptr, TBlocks blocks = {}) {
    TGrepStreamSearch search(encoding, caseSensitive);
    search.SetFastPaths(literalScan);
    search.SetBlockSize(blocks.Size, blocks.Overlap, blocks.BlankStretch);
    QString message;
    EXPECT_TRUE(search.Compile(pattern, message)) << message.toStdString();
    if (usedScan)
        *usedScan = search.UsesLiteralScan();
    // Read as a file is, in reads whose edges fall elsewhere than the blocks'.
    TGrepMemorySource memory(file);
    TGrepReadBuffer reads(blocks.Size * 3 - 7);
    TGrepLargeReadSource source(memory, reads);
    const TGrepStreamSearch::TResult result = search.Search(source, file.size(), {}, message);
    EXPECT_TRUE(result == TGrepStreamSearch::SR_Found || result == TGrepStreamSearch::SR_NotFound)
        << message.toStdString();
    return result;
}

// Text made of words, line ends (CR LF, LF, lone CR), letters with special
// case folding and characters of every UTF-8 length, with fragments of the
// searched words sprinkled in so that partial matches end many blocks.
class TTextMaker {
public:
    explicit TTextMaker(unsigned seed) : FRandom(seed) {}

    QByteArray Make(qint64 length, const std::vector<QByteArray>& fragments) {
        static const char* const pieces[] = {
            "the ",
            "quick ",
            "brown ",
            "fox ",
            "\r\n",
            "\n",
            "\r",
            "  ",
            "kitten ",
            "KELVIN ",
            "\xE2\x84\xAA", // Kelvin sign
            "\xC5\xBF",     // long s
            "\xC3\xA9",
            "\xC3\x89",
            "\xC3\x9F",
            "\xE6\x97\xA5\xE6\x9C\xAC",
            "\xF0\x9F\x98\x80",
            "12",
            "345 ",
            ".",
            "x",
            "y",
            "#",
        };
        QByteArray text;
        while (text.size() < length) {
            const unsigned pick = FRandom() % 100;
            if (pick < 4 && !fragments.empty()) {
                const QByteArray& f = fragments[FRandom() % fragments.size()];
                // A proper prefix of a searched word: a partial match that goes nowhere.
                qsizetype cut = qsizetype(1 + FRandom() % std::max<qsizetype>(1, f.size() - 1));
                while (cut > 0 && (static_cast<unsigned char>(f[cut]) & 0xC0) == 0x80)
                    --cut;
                text += f.left(cut);
            } else {
                text += pieces[FRandom() % std::size(pieces)];
            }
        }
        return text;
    }

    // Puts Word so that it crosses (or ends or starts at) one of the block boundaries.
    void PlaceAcrossBoundary(QByteArray& text, const QByteArray& word) {
        const qint64 boundaries[] = {GrepBlockSize + GrepOverlap, 2 * GrepBlockSize + GrepOverlap,
                                     3 * GrepBlockSize + GrepOverlap};
        const qint64 boundary = boundaries[FRandom() % std::size(boundaries)];
        qint64 at = boundary - qint64(FRandom() % (word.size() + 1)) - 2 + qint64(FRandom() % 5);
        at = std::clamp<qint64>(at, 0, text.size());
        // Only between characters, so the text stays valid UTF-8.
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
        text.insert(at, word);
    }

    // Puts Word anywhere, between characters.
    void PlaceAnywhere(QByteArray& text, const QByteArray& word) {
        qint64 at = qint64(FRandom() % (text.size() + 1));
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
        text.insert(at, word);
    }

    unsigned Next() { return FRandom(); }

private:
    std::mt19937 FRandom;
};

struct TPatternCase {
    const char* Pattern;
    bool CaseSensitive;
    const char* Word; // a text the pattern matches, placed into some of the texts
};

// Plain search texts (quoted as the search window quotes them) and expressions
// with and without a literal every match must hold.
const TPatternCase PatternCases[] = {
    {"\\Qneedle\\E", true, "needle"},
    {"\\Qneedle\\E", false, "NeEdLe"},
    {"\\Qa.b\\E", false, "a.b"},
    {"\\Qkitten skip\\E", false,
     "KITTEN \xC5\xBF"
     "KIP"},
    {"\\Q\xC3\xA9t\xC3\xA9\\E", false, "\xC3\x89T\xC3\x89"},
    {"\\Q\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\\E", false, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
    {"\\Qline\r\nbreak\\E", true, "line\r\nbreak"},
    {"nee\\d{2}dle", true, "nee42dle"},
    {"(?:ab|cd)needle", false, "CDneedle"},
    {"x.{0,40}needle", true, "x123456789012345678901234567890needle"},
    {"needle\\w+", false, "needleXY"},
    {"[a-z]{2}needle[0-9]?", true, "qqneedle7"},
    {"\\bneedle\\b", true, " needle "},
    {"ne+dle", true, "neeeeedle"},
    {"(?i)needle(?-i)X", true, "NEEDLEX"},
    {"needle(?=s)", true, "needles"},
    {"(?<=q)needle", true, "qneedle"},
    {"quick\\s+needle", false, "QUICK \r\n needle"},
    {"a.*needle|zzz", false, "zzz"},
    {"needle[^#]*Z", true, "needleZ"}, // partial matches that span blocks and then fail
    {"\\vneedle", true, "\r\nneedle"}, // the matcher never starts at the LF of a CR LF
    {"needle[^#]*Z|quick\\s+fox", true, "quick fox"},
    // Shapes whose first pass has no literal, or matches of unbounded width.
    {"[a-z]+\\sneedle", true, "brown needle"},
    {"\\w+ne{2}dle", true, "xneedle"},
    {"[a-z]+[0-9]", true, "fox7"},
    {"[a-z]+ing\\b", true, "sing "},
    {"\\w+@\\w+\\.com", false, "fox@QUICK.COM"},
    {"the[^#]*zzzq", true, "the fox zzzq"},
    {"w[a\xC3\xA4]nderh[a\xC3\xA4]us", false, "W\xC3\x84NDERHAUS"},
    // Groups that keep one inner match, end-of-line assertions, failed partial matches.
    {"(?>ab|a)c", true, "abc"},
    {"x(?:ab|a)++c", true, "xabc"},
    {"quick$", true, "quick\r\n"},
    {"(?m)^fox\\r?$", true, "\r\nfox\r\n"},
    {"[^#]+\\d|zz", true, "zz"},
    {"y[^#]*#(?=x)|zz", true, "zz"},
    {"needle\\041\\ca", true, "needle!\x01"},
    {"\\o{156}eedle", false, "NEEDLE"},
};

} // namespace

TEST(GrepLiteral, RequiredLiteralAndReach) {
    struct TCase {
        const char* Pattern;
        bool Caseless;
        bool Utf;
        const char* Needle; // empty: none
        qint64 Before;
    };
    const TCase cases[] = {
        {"\\Qhello\\E", false, false, "hello", 0},
        {"\\Qhello\\E", true, false, "hello", 0},
        {"\\Qa.b*\\E", false, true, "a.b*", 0},
        {"\\Qkitten\\E", true, true, "itten", 1}, // "k" also matches the Kelvin sign
        {"\\Qkitten\\E", true, false, "kitten", 0},
        {"ab\\d{2}cdef", false, false, "cdef", 4},
        {"x.{0,40}needle", false, false, "needle", 41},
        {"x.*needle", false, false, "x", 0},
        {"(?:ab|cd)needle", false, false, "needle", 2},
        {"foo|bar", false, false, "", 0},
        {"a*", false, false, "", 0},
        {"", false, false, "", 0},
        {"(a)\\1", false, false, "", 0}, // back references end the analysis
        {"(?x) abc", false, false, "", 0},
        {"abc{2}d", false, false, "abccd", 0},
        {"ab{1,3}c", false, false, "ab", 0},
        {"(?i:ab)CD", false, false, "ab", 0}, // two literals of one length: the nearer
        {"\\Gneedle", false, false, "", 0},   // holds only where an attempt starts
        {"\\Qa|b)\\E", false, false, "a|b)", 0}, // quoted text is no syntax
        {"[\\Q]\\E]needle", false, false, "needle", 1},
        {"x\\Qab\\E+c", false, false, "xab", 0}, // the count takes the last quoted character
        {"a\\Q\\E\\E{2}b", false, false, "aab", 0},
        {"\xC3\xA4{2}b", false, true, "\xC3\xA4\xC3\xA4" "b", 0}, // one character of two bytes
        {"(?i)ab(?-i)cd(?i:ef)", true, false, "abcd", 0},
        {"a(?#c)+", false, false, "", 0},
        {"a(?x)b", false, false, "", 0},
        // Characters by their code in octal and as controls.
        {"\\o{156}ee\\cA\\012", false, false, "nee\x01\n", 0},
        {"x\\041\\ca", true, true, "x!\x01", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Pattern);
        const TGrepNeedle needle =
            FindRequiredLiteral(c.Pattern, c.Caseless, c.Utf);
        EXPECT_EQ(needle.Bytes, QByteArray(c.Needle).toLower());
        if (!needle.IsEmpty()) {
            EXPECT_EQ(needle.MaxBytesBefore, c.Before * (c.Utf ? 4 : 1));
        }
    }
}

TEST(GrepLiteral, FindNeedleWithMasks) {
    TGrepNeedle needle = FindRequiredLiteral("\\QaB1\\E", true, false);
    ASSERT_EQ(needle.Bytes, QByteArray("ab1"));
    QByteArray hay(200, 'x');
    hay.replace(150, 3, "Ab1");
    EXPECT_EQ(FindNeedle(hay.constData(), 0, hay.size(), needle), 150);
    EXPECT_EQ(FindNeedle(hay.constData(), 151, hay.size(), needle), -1);
    EXPECT_EQ(FindNeedle(hay.constData(), 0, 152, needle), -1); // must end before To
    hay[152] = '!';
    EXPECT_EQ(FindNeedle(hay.constData(), 0, hay.size(), needle), -1);
    // Case-sensitive needles do not fold.
    needle = FindRequiredLiteral("\\QaB1\\E", false, false);
    hay.replace(150, 3, "ab1");
    EXPECT_EQ(FindNeedle(hay.constData(), 0, hay.size(), needle), -1);
    // Every position, near both ends of the vector loops.
    for (int at = 0; at + 3 <= 70; ++at) {
        QByteArray h(70, 'a');
        h.replace(at, 3, "aB1");
        EXPECT_EQ(FindNeedle(h.constData(), 0, h.size(), needle), at) << at;
    }
}

TEST(GrepStream, LiteralScanAndBlocksAgreeWithWholeTextSearch) {
    TTextMaker maker(20240611);
    int found = 0;
    int scanned = 0;
    int foundUnplaced = 0;
    for (const TPatternCase& pc : PatternCases) {
        const std::vector<QByteArray> fragments{QByteArray(pc.Word), QByteArray("needle"),
                                                QByteArray("quick")};
        for (int round = 0; round < 8; ++round) {
            QByteArray text = maker.Make(3 * GrepBlockSize + 3000 + qint64(maker.Next() % 5000), fragments);
            if (round % 2 == 1)
                maker.PlaceAcrossBoundary(text, pc.Word);
            else if (round % 4 == 2)
                maker.PlaceAnywhere(text, pc.Word);
            for (const TGrepEncoding encoding : AllEncodings) {
                SCOPED_TRACE(testing::Message()
                             << pc.Pattern << " round " << round << " " << EncodingName(encoding));
                const bool utf = encoding != TGrepEncoding::Binary;
                const QByteArray file = Encode(text, encoding);
                bool usedScan = false;
                const auto plain =
                    StreamSearch(QString::fromUtf8(pc.Pattern), file, encoding, pc.CaseSensitive, false);
                const auto fast = StreamSearch(QString::fromUtf8(pc.Pattern), file, encoding,
                                               pc.CaseSensitive, true, &usedScan);
                EXPECT_EQ(fast, plain);
                const int whole = WholeTextMatch(pc.Pattern, text, pc.CaseSensitive, utf);
                EXPECT_EQ(plain == TGrepStreamSearch::SR_Found ? 1 : 0, whole);
                found += plain == TGrepStreamSearch::SR_Found;
                scanned += usedScan;
                if (round % 4 == 0 && plain == TGrepStreamSearch::SR_Found)
                    ++foundUnplaced;
            }
        }
    }
    // The generated cases must exercise both answers and the literal scan.
    EXPECT_GT(found, 400);
    EXPECT_LT(foundUnplaced, 120);
    EXPECT_GT(scanned, 300);
}

TEST(GrepStream, EveryOffsetAroundABoundary) {
    // A word at each offset across the first boundary, searched plain and with the scan.
    const QByteArray words[] = {"needle", "\xC3\xA9t\xC3\xA9", "a\r\nb"};
    const char* patterns[] = {"\\Qneedle\\E", "\\Q\xC3\x89T\xC3\x89\\E", "a\\r\\nb"};
    for (int w = 0; w < 3; ++w) {
        for (qint64 at = GrepBlockSize + GrepOverlap - 12; at <= GrepBlockSize + GrepOverlap + 2; ++at) {
            QByteArray text(GrepBlockSize * 2, 'z');
            text.replace(at, words[w].size(), words[w]);
            for (const TGrepEncoding encoding : AllEncodings) {
                // Bytes fold only ASCII letters.
                if (w == 1 && encoding == TGrepEncoding::Binary)
                    continue;
                SCOPED_TRACE(testing::Message() << w << " at " << at << " " << EncodingName(encoding));
                const QByteArray file = Encode(text, encoding);
                for (const bool scan : {false, true})
                    EXPECT_EQ(StreamSearch(QString::fromUtf8(patterns[w]), file, encoding, false, scan),
                              TGrepStreamSearch::SR_Found)
                        << scan;
            }
        }
    }
}

TEST(GrepStream, PartialMatchThatFailsDoesNotHideLaterMatches) {
    struct TCase {
        const char* Name;
        QByteArray Text;
    };
    // "foo" starts a partial match that runs on until the end or a "#" far
    // beyond the kept overlap; "baz" in between must still be found.
    const TCase cases[] = {
        {"one block, partial to the end", "foo and baz"},
        {"many blocks, partial to the end",
         "foo" + QByteArray(100000, '-') + "baz" + QByteArray(100000, '-')},
        {"partial ends in a later block",
         "foo" + QByteArray(50000, '-') + "baz" + QByteArray(50000, '-') + "#" + QByteArray(50000, '-')},
        {"found after the partial's end",
         "foo" + QByteArray(50000, '-') + "#" + QByteArray(50000, '-') + "baz"},
    };
    for (const TCase& c : cases) {
        for (const TGrepEncoding encoding : AllEncodings)
            for (const char* pattern : {"foo[^#]*bar|baz", "(*UTF)foo[^#]*bar|baz", "foo[^#]*(?R)?bar|baz"}) {
                if (encoding == TGrepEncoding::Binary && QByteArray(pattern).startsWith("(*UTF)"))
                    continue;
                SCOPED_TRACE(testing::Message() << c.Name << " " << pattern << " " << EncodingName(encoding));
                EXPECT_EQ(
                    StreamSearch(QString::fromUtf8(pattern), Encode(c.Text, encoding), encoding, true, false),
                    TGrepStreamSearch::SR_Found);
            }
        SCOPED_TRACE(c.Name);
        QByteArray noBaz = c.Text;
        noBaz.replace("baz", "ba-");
        EXPECT_EQ(StreamSearch(QStringLiteral("foo[^#]*bar|baz"), noBaz, TGrepEncoding::Binary, true, false),
                  TGrepStreamSearch::SR_NotFound);
    }
}

TEST(GrepStream, LookBehindAcrossABoundary) {
    for (qint64 at = GrepBlockSize + GrepOverlap - 8; at <= GrepBlockSize + GrepOverlap + 8; ++at) {
        SCOPED_TRACE(at);
        QByteArray text(3 * GrepBlockSize, '-');
        text.replace(at, 7, "abc:xyz");
        EXPECT_EQ(StreamSearch(QStringLiteral("(?<=abc:)xyz"), text, TGrepEncoding::Binary, true, false),
                  TGrepStreamSearch::SR_Found);
        EXPECT_EQ(StreamSearch(QStringLiteral("(?<!abc:)xyz"), text, TGrepEncoding::Binary, true, false),
                  TGrepStreamSearch::SR_NotFound);
    }
}

TEST(GrepStream, StartOfTextOnlyInTheFirstBlock) {
    QByteArray text(4 * GrepBlockSize, '-');
    text.replace(GrepBlockSize * 2, 6, "header");
    EXPECT_EQ(StreamSearch(QStringLiteral("^header"), text, TGrepEncoding::Binary, true, false),
              TGrepStreamSearch::SR_NotFound);
    EXPECT_EQ(StreamSearch(QStringLiteral("^---"), text, TGrepEncoding::Binary, true, false),
              TGrepStreamSearch::SR_Found);
    EXPECT_EQ(StreamSearch(QStringLiteral("---$"), text, TGrepEncoding::Binary, true, false),
              TGrepStreamSearch::SR_Found);
}

TEST(GrepStream, InvalidUtf8BecomesQuestionMarks) {
    // Stray continuation bytes, overlong forms, surrogates, truncated sequences
    // and bytes that never occur: each becomes one "?" and nothing else changes.
    const QByteArray text = "a\x80"
                            "b\xC0\xAF"
                            "c\xED\xA0\x80"
                            "d\xE2\x82"
                            "e\xFF"
                            "f\xF4\x90\x80\x80"
                            "g\xE2\x82";
    const char* expected = "a?b??c???d??e?f????g??";
    EXPECT_EQ(StreamSearch(QString::fromUtf8(QByteArray("\\Q") + expected + "\\E"), text, TGrepEncoding::Utf8,
                           true, false),
              TGrepStreamSearch::SR_Found);
    // A valid sequence split by a block boundary is kept whole.
    QByteArray split(GrepBlockSize + GrepOverlap - 1, 'z');
    split += "\xE2\x82\xAC!";
    EXPECT_EQ(StreamSearch(QString::fromUtf8("z\xE2\x82\xAC!"), split, TGrepEncoding::Utf8, true, false),
              TGrepStreamSearch::SR_Found);
    // Random bytes: no crash, no error, in every encoding.
    std::mt19937 random(7);
    QByteArray noise;
    for (int i = 0; i < 200000; ++i)
        noise.append(char(random()));
    for (const TGrepEncoding encoding : AllEncodings)
        for (const char* pattern : {"\xC3\xA9+.\\w", "(?i)k.{3}s", "\\x{FFFD}|\\x{10000}"}) {
            if (encoding == TGrepEncoding::Binary && pattern[0] == '\\')
                continue;
            StreamSearch(QString::fromUtf8(pattern), noise, encoding, false, true);
            StreamSearch(QString::fromUtf8(pattern), noise, encoding, false, false);
        }
}

TEST(GrepStream, Utf16UnpairedSurrogatesAndOddLength) {
    struct TCase {
        QByteArray File;
        const char* Pattern;
        TGrepEncoding Encoding;
    };
    const TCase cases[] = {
        // A lone high surrogate, a lone low surrogate: "?" each, and the text after them still lines up.
        {QByteArray("a\0\x00\xD8"
                    "b\0",
                    6),
         "a\\?b", TGrepEncoding::Utf16LE},
        {QByteArray("a\0\x00\xDC"
                    "b\0",
                    6),
         "a\\?b", TGrepEncoding::Utf16LE},
        {QByteArray("\0a\xD8\x00\0b", 6), "a\\?b", TGrepEncoding::Utf16BE},
        // A pair is one character.
        {QByteArray("a\0\x3D\xD8\x00\xDE"
                    "b\0",
                    8),
         "a\\x{1F600}b", TGrepEncoding::Utf16LE},
        // A high surrogate at the very end, and an odd last byte.
        {QByteArray("a\0\x3D\xD8", 4), "a\\?$", TGrepEncoding::Utf16LE},
        {QByteArray("a\0b\0c", 5), "ab\\?$", TGrepEncoding::Utf16LE},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Pattern);
        EXPECT_EQ(StreamSearch(QString::fromUtf8(c.Pattern), c.File, c.Encoding, true, false),
                  TGrepStreamSearch::SR_Found);
    }
}

TEST(GrepStream, ProgressAfterEachBlockAndStop) {
    const QByteArray text(5 * GrepBlockSize, 'a');
    // Also an expression that the matcher knows can match nothing.
    for (const char* pattern : {"b", "(?>\\N+)\\d"}) {
        SCOPED_TRACE(pattern);
        TGrepStreamSearch search(TGrepEncoding::Binary, true);
        search.SetPollInterval(1 << 30); // only the calls after each block
        QString message;
        ASSERT_TRUE(search.Compile(QString::fromUtf8(pattern), message));
        std::vector<qint64> seen;
        TGrepMemorySource source(text);
        EXPECT_EQ(search.Search(
                      source, text.size(), [&](qint64 pos) { return seen.push_back(pos), false; }, message),
                  TGrepStreamSearch::SR_NotFound);
        // The first read fills the whole buffer, each later one a block; the last block is reported too.
        const std::vector<qint64> expected{34816, 67584, 100352, 133120, 163840};
        EXPECT_EQ(seen, expected);
        seen.clear();
        EXPECT_EQ(search.Search(
                      source, text.size(), [&](qint64 pos) { return seen.push_back(pos), true; }, message),
                  TGrepStreamSearch::SR_Stopped);
        EXPECT_EQ(seen.size(), 1u);
        EXPECT_TRUE(message.isEmpty());
    }
}

TEST(GrepStream, MatcherErrorsAreReported) {
    // Too many simultaneous paths for the DFA matcher's workspace: the standard
    // matcher, with bounded limits, answers where it can (the match is found);
    // where it gives up too, an error with the library's text, no crash.
    // Without a "b" or "c" the first pass rules every match out, so the matcher
    // never runs and the answer is exact.
    struct TCase {
        QByteArray Text;
        bool Fast;
        TGrepStreamSearch::TResult Result;
    };
    const TCase cases[] = {
        {QByteArray(3000, 'a') + "b", true, TGrepStreamSearch::SR_Found},
        {QByteArray(3000, 'a'), false, TGrepStreamSearch::SR_Error},
        {QByteArray(3000, 'a'), true, TGrepStreamSearch::SR_NotFound},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Text.size() << " " << c.Fast);
        TGrepStreamSearch search(TGrepEncoding::Binary, true);
        search.SetFastPaths(c.Fast);
        QString message;
        ASSERT_TRUE(search.Compile(QStringLiteral("(a|a?){200}[bc]"), message));
        TGrepMemorySource source(c.Text);
        EXPECT_EQ(search.Search(source, c.Text.size(), {}, message), c.Result);
        EXPECT_EQ(message.isEmpty(), c.Result != TGrepStreamSearch::SR_Error);
        // The error is the standard matcher's bound, not a fault of the calls.
        if (c.Result == TGrepStreamSearch::SR_Error) {
            EXPECT_EQ(search.FailureCode(), PCRE2_ERROR_MATCHLIMIT);
        }
    }
}

TEST(GrepStream, StartOfAttemptIsWhereThePlainSearchStarts) {
    // "\G" holds only at the offset a search starts from, so the literal scan
    // may not start the matcher elsewhere.
    const QByteArray text = "xx needle";
    for (const bool scan : {false, true})
        EXPECT_EQ(StreamSearch(QStringLiteral("\\Gneedle"), text, TGrepEncoding::Binary, true, scan),
                  TGrepStreamSearch::SR_NotFound)
            << scan;
}

namespace {

// Text of Length bytes of '-' with Piece ending at byte End and Tail after it.
QByteArray TextWithPieceEndingAt(qint64 end, const QByteArray& piece, const QByteArray& tail, qint64 length) {
    QByteArray text(end - piece.size(), '-');
    text += piece;
    text += tail;
    if (text.size() < length)
        text += QByteArray(length - text.size(), '-');
    return text;
}

} // namespace

TEST(GrepStream, GroupsThatLookAheadAtABlockEnd) {
    // A partial match that ends inside a look-ahead or an atomic group leaves the
    // matcher no state to go on from: the continuation skips the text after the
    // item and may report matches the text does not hold, so its answer is
    // checked by an ordinary match from the partial match's start.
    const qint64 boundary = GrepBlockSize + GrepOverlap;
    struct TCase {
        const char* Pattern;
        bool CaseSensitive;
        QByteArray Text;
    };
    const TCase cases[] = {
        {"Q(?=zzz)|Qab", true, TextWithPieceEndingAt(boundary, "Qzz", "ab", 40000)},
        {"Q(?>zzz)|Qab", true, TextWithPieceEndingAt(boundary, "Qzz", "ab", 40000)},
        {"Q(?:zzz)++|Qab", true, TextWithPieceEndingAt(boundary, "Qzz", "ab", 40000)},
        {"Q(?=zzab)", true, TextWithPieceEndingAt(boundary, "Qzz", "ab", 40000)},
        {"foo(?!.*bar)", false,
         TextWithPieceEndingAt(boundary - 100, "foo", QByteArray(300, '-') + "bar", 80000)},
        {"foo(?!.*bar)", false, TextWithPieceEndingAt(100, "foo", QByteArray(34000, '-') + "baz", 80000)},
        {"foo(?=[^#]*bar)", true,
         TextWithPieceEndingAt(boundary - 100, "foo", QByteArray(500, '-') + "bar", 80000)},
    };
    for (const TCase& c : cases) {
        const int whole = WholeTextMatch(c.Pattern, c.Text, c.CaseSensitive, false);
        SCOPED_TRACE(testing::Message() << c.Pattern << " whole " << whole);
        for (const bool scan : {false, true})
            EXPECT_EQ(StreamSearch(QString::fromUtf8(c.Pattern), c.Text, TGrepEncoding::Binary,
                                   c.CaseSensitive, scan) == TGrepStreamSearch::SR_Found,
                      whole == 1)
                << scan;
    }
}

TEST(GrepStream, MatchesAfterAFailedLongPartialMatch) {
    // "foo" starts a partial match that runs past the kept overlap and fails at
    // the "#"; the start positions after it are searched again.
    const qint64 second = 2 * GrepBlockSize + GrepOverlap; // end of the second block
    // Piece ends at byte End, between the start of the partial match and its end.
    auto around = [](qint64 end, const QByteArray& piece, const QByteArray& after) {
        QByteArray text = "foo" + QByteArray(end - 3 - piece.size(), '-') + piece + after;
        return text + QByteArray(10000, '-') + "#" + QByteArray(100, '-');
    };
    struct TCase {
        const char* Name;
        const char* Pattern;
        QByteArray Text;
    };
    const TCase cases[] = {
        // End-of-text assertions at the end of a block hold only at the end of the file.
        {"word end at a block end", "foo[^#]*bar|baz\\b", around(second, "baz", "q")},
        {"line end at a block end", "foo[^#]*bar|baz$", around(second, "baz", "q")},
        {"text end at a block end", "foo[^#]*bar|baz\\z", around(second, "baz", "q")},
        {"plain word at a block end", "foo[^#]*bar|baz", around(second, "baz", "q")},
        // No match starts at the LF of a CR LF pair unless the expression names CR or LF.
        {"LF of CR LF", "foo[^#]*bar|\\vneedle", around(50000, "\r\nneedle", "")},
        {"LF of CR LF at a block end", "foo[^#]*bar|\\vneedle", around(second, "\r", "\nneedle")},
        {"lone CR at a block end", "foo[^#]*bar|\\vneedle", around(second, "\r", "needle")},
        {"named LF at a block end", "foo[^#]*bar|\\v\\nneedle", around(second, "\r", "\nneedle")},
        // A complete match from the same start as the long partial match.
        {"complete under a partial", "ab|a[^#]*c", "ab" + QByteArray(100000, '-') + "#"},
        {"complete under a partial, comment", "(?x) ab | a[^#]*c # c", "ab" + QByteArray(100000, '-') + "#"},
        // Following every start position at once would need more room than the
        // matcher has; one at a time it does not.
        {"many paths, found", "(?:a.{100}b|c[^#]*d)",
         "c" + QByteArray(100000, 'a') + "#" + QByteArray(100, '-') + "a" + QByteArray(100, 'x') + "b"},
        {"many paths, not found", "(?:a.{100}b|c[^#]*d)",
         "c" + QByteArray(100000, 'a') + "#" + QByteArray(100, '-')},
    };
    for (const TCase& c : cases) {
        const int whole = WholeTextMatch(c.Pattern, c.Text, true, false);
        SCOPED_TRACE(testing::Message() << c.Name << " whole " << whole);
        ASSERT_GE(whole, 0);
        for (const bool scan : {false, true})
            EXPECT_EQ(StreamSearch(QString::fromUtf8(c.Pattern), c.Text, TGrepEncoding::Binary, true, scan) ==
                          TGrepStreamSearch::SR_Found,
                      whole == 1)
                << scan;
    }
}

TEST(GrepStream, RereadsAfterFailedPartialMatchesAreBounded) {
    // Every "foo" starts a partial match that fails at the end of the file; the
    // comment keeps the start positions from being followed all at once, so they
    // are taken one at a time, each reading the rest of the file again. Only a
    // few such passes are made.
    QByteArray text;
    for (int i = 0; i < 2000; ++i)
        text += "foo       ";
    text += QByteArray(100000, ' ');
    TGrepStreamSearch search(TGrepEncoding::Binary, true);
    search.SetPollInterval(1 << 30); // only the calls after each block are counted
    QString message;
    ASSERT_TRUE(search.Compile(QStringLiteral("(?x) foo [^#]* bar | baz # comment"), message));
    TGrepMemorySource source(text);
    int blocks = 0;
    EXPECT_EQ(search.Search(
                  source, text.size(), [&](qint64) { return ++blocks, false; }, message),
              TGrepStreamSearch::SR_NotFound);
    const int blocksInFile = int((text.size() - GrepOverlap + GrepBlockSize - 1) / GrepBlockSize);
    EXPECT_LE(blocks, 6 * blocksInFile);
}

namespace {

// The first block holds this many bytes of text; later ones end every GrepBlockSize after it.
constexpr qint64 FirstBlockEnd = GrepBlockSize + GrepOverlap;

struct TNamedText {
    QByteArray Text;
    std::string Name;
};

// Every way of searching each text in each encoding must agree with one match
// over the whole text. One searcher of each way serves all the texts, as one
// serves all the files of a search.
void ExpectTextsAgree(const char* pattern, const std::vector<TNamedText>& texts, bool caseSensitive,
                      const std::vector<TGrepEncoding>& encodings, TBlocks blocks = {}) {
    const bool utfPattern = QByteArray(pattern).startsWith("(*UTF");
    std::vector<int> wholeBytes(texts.size(), -1), wholeUtf(texts.size(), -1);
    for (const TGrepEncoding encoding : encodings) {
        const bool utf = encoding != TGrepEncoding::Binary;
        // The plain matcher, the fast paths, the fast paths with the start
        // positions handed to the folded expression whenever a slice finds
        // nothing, and the fast paths without the first pass.
        for (const int way : {0, 1, 2, 3}) {
            const bool fast = way > 0;
            SCOPED_TRACE(testing::Message() << pattern << " " << EncodingName(encoding) << " "
                                            << (way == 0   ? "plain"
                                                : way == 1 ? "fast"
                                                : way == 2 ? "folding"
                                                           : "no first pass"));
            TGrepStreamSearch search(encoding, caseSensitive);
            search.SetFastPaths(fast);
            search.SetFoldEagerly(way == 2);
            search.SetFirstPass(way == 3 ? TGrepFirstPass::Never : TGrepFirstPass::Always);
            search.SetBlockSize(blocks.Size, blocks.Overlap, blocks.BlankStretch);
            QString message;
            ASSERT_TRUE(search.Compile(QString::fromUtf8(pattern), message)) << message.toStdString();
            for (std::size_t i = 0; i < texts.size(); ++i) {
                int& whole = (utf ? wholeUtf : wholeBytes)[i];
                if (whole < 0)
                    whole = WholeTextMatch(pattern, grepreference::TextAfterMark(texts[i].Text, utf), caseSensitive,
                                           utf || utfPattern);
                SCOPED_TRACE(testing::Message() << texts[i].Name << " whole " << whole);
                ASSERT_GE(whole, 0);
                const QByteArray file = Encode(texts[i].Text, encoding);
                TGrepMemorySource source(file);
                const auto result = search.Search(source, file.size(), {}, message);
                ASSERT_TRUE(result == TGrepStreamSearch::SR_Found || result == TGrepStreamSearch::SR_NotFound)
                    << message.toStdString();
                EXPECT_EQ(result == TGrepStreamSearch::SR_Found, whole == 1);
            }
        }
    }
}

void ExpectAgreesWithWholeText(const char* pattern, const QByteArray& text, bool caseSensitive,
                               const std::vector<TGrepEncoding>& encodings, TBlocks blocks = {}) {
    ExpectTextsAgree(pattern, {TNamedText{text, {}}}, caseSensitive, encodings, blocks);
}

const std::vector<TGrepEncoding> EveryEncoding(std::begin(AllEncodings), std::end(AllEncodings));

} // namespace

TEST(GrepPatternTraits, AtomicGroupsAndVerbsThatTheStandardMatcherReads) {
    const std::pair<const char*, bool> atomic[] = {
        {"(?>a|ab)c", true},
        {"(*atomic:a|ab)c", true},
        {"(*asr:a)", true},
        {"(?:a|ab)(?:/)*+b", true},
        {"x(/) *+y", true},
        {"(a){0,}+", true},
        {"(a){2,5}+", true},
        {"(a)?+", true},
        {"a*+b++", false},
        {"\\)*+", false},
        {"(a)*", false},
        {"(a){0", false},
        {"[(?>]a", false},
        {"\\Q(?>\\E", false},
        {"(?#(?>)a", false},
        {"(*:(?>)a", false},
        {"(?x) # [ \n (?>a|ab)c", true},
    };
    for (const auto& [pattern, expected] : atomic)
        EXPECT_EQ(HoldsAtomicGroup(pattern), expected) << pattern;
    const std::pair<const char*, bool> verbs[] = {
        {"(*COMMIT)a", true},
        {"a(*PRUNE:n)b", true},
        {"(*SKIP)", true},
        {"a(*THEN)|b", true},
        {"a(*ACCEPT)b", true},
        {"(*UTF)(*CRLF)a", false},
        {"(*MARK:m)a(*F)", false},
        {"(*:COMMIT)a", false},
        {"\\Q(*COMMIT)\\E", false},
        {"[(*COMMIT)]", false},
        {"(?x) # [ \n (*COMMIT)a", true},
    };
    for (const auto& [pattern, expected] : verbs)
        EXPECT_EQ(HoldsBacktrackingVerb(pattern), expected) << pattern;
}

TEST(GrepPatternTraits, WhatRunsAhead) {
    const std::pair<const char*, bool> cases[] = {
        {"(?=a)b", true},    {"a(?!b)", true},      {"(?>a)b", true},     {"(?(1)a|b)", true},
        {"(?(?=a)b)", true}, {"a(?R)?", true},      {"\\g<1>(a)", true}, {"(*COMMIT)a", true},
        {"(*pla:a)", true},  {"(a)++", true},       {"(?<=a)b", false},   {"(?:a)+b", false},
        {"(?i)a", false},    {"(*UTF)(*CRLF)a", false}, {"(?P=n)", false},
        // Text in classes, quotations and comments is no item.
        {"[(?=]a", false},   {"\\Q(?=\\E", false}, {"(?#(?=)a", false},  {"(?x) # [ \n (?=a)", true},
    };
    for (const auto& [pattern, expected] : cases)
        EXPECT_EQ(RunsAhead(pattern), expected) << pattern;
}

TEST(GrepPatternTraits, WhatKeepsOneInnerMatch) {
    const std::pair<const char*, bool> cases[] = {
        {"(?>a|ab)c", true},   {"a++", true},      {"a{2,}+b", true}, {"\\x{e4}++", true},
        {"(?1)(a)", true},     {"\\x{e4}+b", false}, {"\\p{L}+\\d", false}, {"a+?b{2}c", false},
        {"\\++", false},     {"(?:a)+(?=b)", false},
        // Text in classes, quotations, comments and names is no item.
        {"[(?>]a", false}, {"\\Q(?>a++\\E", false}, {"(?#(?>)a", false}, {"(*:a++)a", false},
        {"[\\]++]", false}, {"[\\]]++", true}, {"(?x) # [ \n (?>a|ab)c", true},
    };
    for (const auto& [pattern, expected] : cases)
        EXPECT_EQ(KeepsOneInnerMatch(pattern), expected) << pattern;
}

TEST(GrepPatternTraits, StartOfTextPinnedOutsideCommentsAndQuotes) {
    const std::pair<const char*, const char*> cases[] = {
        {"\\Ax", "(?-m:^)x"},         {"(?#\\A)x\\G", "(?#\\A)x(?-m:^)"},
        {"(?#(?=\\Ar", "(?#(?=\\Ar"}, {"\\Q\\A\\E[\\A]", "\\Q\\A\\E[\\A]"},
        {"\\c\\Ax", "\\c\\Ax"},
    };
    for (const auto& [pattern, expected] : cases)
        EXPECT_EQ(PinStartOfText(pattern), QByteArray(expected)) << pattern;
}

TEST(GrepPatternTraits, CodeUnitsRewrittenOutsideClassesQuotesAndNames) {
    const struct {
        QByteArray Pattern;
        QByteArray InGroup;
        QByteArray AsCharacter;
        QByteArray RepeatInside;
    } cases[] = {
        {"0\\C{3}", "0(?:\\C){3}", "0(?s:.){3}", "0(?s:.{3})"},
        {"\\C++x\\C", "(?:\\C)++x(?:\\C)", "(?s:.)++x(?s:.)", "(?s:.++)x(?s:.)"},
        {"\\C{2,}?\\C*+\\C?", "(?:\\C){2,}?(?:\\C)*+(?:\\C)?", "(?s:.){2,}?(?s:.)*+(?s:.)?",
         "(?s:.{2,}?)(?s:.*+)(?s:.?)"},
        {"[\\C]\\Q\\C\\E(?#\\C)\\\\C\\cC(*MARK:\\C)", "[\\C]\\Q\\C\\E(?#\\C)\\\\C\\cC(*MARK:\\C)",
         "[\\C]\\Q\\C\\E(?#\\C)\\\\C\\cC(*MARK:\\C)", "[\\C]\\Q\\C\\E(?#\\C)\\\\C\\cC(*MARK:\\C)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodeUnitInGroup(c.Pattern), c.InGroup) << c.Pattern.constData();
        EXPECT_EQ(CodeUnitAsCharacter(c.Pattern), c.AsCharacter) << c.Pattern.constData();
        EXPECT_EQ(CodeUnitAsCharacter(c.Pattern, true), c.RepeatInside) << c.Pattern.constData();
    }
}

TEST(GrepPatternTraits, AnyCharacterWrittenOutOutsideClassesQuotesAndNames) {
    const QByteArray any = "(?:[^\\r]|\\r(?!\\n)|(?=\\r\\n).)";
    const QByteArray anyButLineEnd = "(?:[^\\r]|\\r(?!\\n))";
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"a.b", "a" + any + "b"},
        {"\\N{2,}\\N{U+41}\\N", anyButLineEnd + "{2,}\\N{U+41}" + anyButLineEnd},
        {"[.\\N]\\.\\Q.\\E(?#.)\\c.", "[.\\N]\\.\\Q.\\E(?#.)\\c."},
        {"(*MARK:.)(?C'.').", "(*MARK:.)(?C'.')" + any},
        {"(?<=.)x", "(?<=" + any + ")x"},
    };
    for (const auto& [pattern, expected] : cases)
        EXPECT_EQ(SpellOutAnyCharacter(pattern), expected) << pattern.constData();
    // Written out, they match what they did, in either line mode, wherever the text is whole.
    const char* patterns[] = {"a.b", "a\\N+b", "(?s)a.+b", "a.{2}b", "(?<=a.)b", "a.\\N?b", "(?s:a.)\\nb"};
    const char* texts[] = {"ab", "axb", "a\rb", "a\nb", "a\r\nb", "a\r\rb", "a\r\r\nb", "a\xc3\xa4" "b", "a\r"};
    for (const char* pattern : patterns)
        for (const char* text : texts)
            for (const bool caseSensitive : {true, false})
                for (const bool utf : {false, true})
                    EXPECT_EQ(grepreference::WholeTextMatch(SpellOutAnyCharacter(pattern), text, caseSensitive, utf),
                              grepreference::WholeTextMatch(pattern, text, caseSensitive, utf))
                        << pattern << " on " << QByteArray(text).toPercentEncoding().constData() << " "
                        << caseSensitive << utf;
}

TEST(GrepPatternTraits, EndOfTextLeftOpenOutsideClassesQuotesAndNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"x$", "x(?:$|\\z)"},
        {"(?m)x\\Z|y$", "(?m)x(?:(?-m:$)|\\z)|y(?:$|\\z)"},
        {"[$\\Z]\\$\\Q$\\Z\\E\\z", "[$\\Z]\\$\\Q$\\Z\\E\\z"},
        {"(?#$)\\c$x$", "(?#$)\\c$x(?:$|\\z)"},
        {"(*MARK:a$)b(*:$)$", "(*MARK:a$)b(*:$)(?:$|\\z)"},
        {"a(?C$x$$y$)$", "a(?C$x$$y$)(?:$|\\z)"},
        {"(?C{$})$", "(?C{$})(?:$|\\z)"},
        {"(*LF)(*pla:x$)", "(*LF)(*pla:x(?:$|\\z))"},
        // A quotation ends at the first "\\E", even right after a backslash.
        {"x\\Q\\\\E$", "x\\Q\\\\E(?:$|\\z)"},
        {"[\\c]$]$", "[\\c]$](?:$|\\z)"},
    };
    for (const auto& [pattern, expected] : cases)
        EXPECT_EQ(OpenEndOfText(pattern), QByteArray(expected)) << pattern;
    // What was an error stays one.
    TGrepStreamSearch search(TGrepEncoding::Binary, true);
    QString message;
    for (const char* pattern : {"x$*", "x\\Z{2}", "$+"})
        EXPECT_FALSE(search.Compile(pattern, message)) << pattern;
    // And the rewritten expressions find what the written ones do.
    std::vector<TNamedText> texts;
    for (const char* text : {"x", "x\r\n", "x\r\ny", "dx\r\n", "dx\r\n-"})
        texts.push_back({text, QByteArray(text).toPercentEncoding().toStdString()});
    for (const char* pattern :
         {"(*MARK:a$)x$", "\\c$x\\Z", "\\c$x$", "(?C$a$)x$", "x(?=\\Z)", "(?C{$})x(*:$)\\Z"})
        ExpectTextsAgree(pattern, texts, true, {TGrepEncoding::Binary}, TBlocks{64, 16, 256});
}

TEST(GrepStream, GroupsThatKeepTheirLongestInnerMatch) {
    // Atomic and possessive groups and subroutine calls take their inner match
    // once; the matcher must not settle for the shortest one.
    struct TCase {
        const char* Pattern;
        const char* Word;
    };
    const TCase cases[] = {
        {"(?>ab|a)c", "abc"},
        {"(?:ab|a)++c", "abc"},
        {"(?>foo|foobar)baz", "foobarbaz"},
        {"(?(DEFINE)(ab|a))(?1)c", "abc"},
        {"x(?>a+|b)y", "xaaay"},
        // A possessive star on a group after an item with several paths: the
        // DFA matcher of PCRE2 10.42 misses the first two and invents the last.
        {"(?:a|ab)(?:/)*+b", "abd"},
        {"(?:x|xy)(/){0,}+y", "xyq"},
        {"(?s:.*?)b(?:/b)*+a", "abxa"},
        // Unbounded possessive repeats of a group that may match nothing: the
        // same matcher finds none of these.
        {"(a|)++x", "-x"},
        {"(\\b)++x", "-x"},
        {"(a?)++x", "-x"},
        {"(a|){2,}+x", "-x"},
        {"(?:(a|))++x", "-x"},
        {"()++", "-"},
    };
    for (const TCase& c : cases) {
        for (const qint64 at : {qint64(10), FirstBlockEnd - 2, 2 * FirstBlockEnd + 100}) {
            QByteArray text(3 * GrepBlockSize, '-');
            text.replace(at, qsizetype(qstrlen(c.Word)), c.Word);
            ExpectAgreesWithWholeText(c.Pattern, text, true, EveryEncoding);
        }
        ExpectAgreesWithWholeText(c.Pattern, c.Word, true, EveryEncoding);
    }
}

TEST(GrepStream, EndOfLineBeforeCrLfAtABlockEdge) {
    // "$" holds before a CR LF only at the very end of the text; a block that
    // ends after the CR LF, or between CR and LF, is not the end.
    for (const qint64 boundary :
         {FirstBlockEnd, FirstBlockEnd + GrepBlockSize, FirstBlockEnd + 2 * GrepBlockSize})
        for (const QByteArray& piece : {QByteArray("foo\r\n"), QByteArray("foo\r")}) {
            const QByteArray text = TextWithPieceEndingAt(boundary, piece, "\nbar", 4 * GrepBlockSize + 17);
            for (const char* pattern : {"foo$", "foo\\Z", "(?m)foo$x"})
                ExpectAgreesWithWholeText(pattern, text, true, EveryEncoding);
            // At the real end it does hold.
            ExpectAgreesWithWholeText("foo$", TextWithPieceEndingAt(boundary, "foo\r\n", "", 0), true,
                                      EveryEncoding);
        }
}

TEST(GrepStream, EndOfTextBeforeBlankLinesAtABlockEdge) {
    // A block may end inside blank lines that follow a line end: "$" and "\\Z"
    // must not take that line end for the last one of the text, whatever ends
    // a line for the expression. Each piece is placed at every offset around
    // the small blocks' edges, inside the text and at its very end.
    const TBlocks small{64, 16};
    struct TCase {
        const char* Pattern;
        QByteArray Piece;
    };
    const TCase cases[] = {
        {"x$", "x\r\n\r\r\r-"},
        {"x\\Z", "x\r\n\r\r\r-"},
        {"x$", "x\r\n\r\n\r\n\r\n\r\r\r-"},
        {"x$", "x\r\n"},
        {"\\n$", "a\r\n\r\nb"},
        {"\\n\\Z", "a\r\n\r\n\r\n\r\nb"},
        {"\\r$\\s", "-\r\r\r\r\r\r\r\r\r  x"},
        {"(?m)x$\\s*\\n", "x\r\n" + QByteArray(24, '\r') + "-"},
        {"(*LF)x$", "x\n\n\n\n-"},
        {"(*LF)x\\Z", "x\n\n\n\n-"},
        {"(*LF)x$", "x\n"},
        {"(*ANYCRLF)x$", "x\n\n\r\n\r-"},
        {"(*ANY)x$", "x\v\v\v\v-"},
        {"(*ANY)x$", "x\f\f\r\n\f-"},
        {"(*ANY)x$", "x\xC2\x85\xC2\x85\xC2\x85-"},
        {"(*ANY)x$", "x\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xA8-"},
        {"(*ANY)x$", "x\xE2\x80\xA8"},
        {"(*NUL)x$", QByteArray("x\0\0\0\0-", 6)},
        {"(*CR)x$", "x\r\r\r\r-"},
    };
    for (const TCase& c : cases) {
        std::vector<TNamedText> texts;
        for (int before = 0; before < 90; ++before) {
            const QByteArray head(before, '-');
            texts.push_back({head + c.Piece + QByteArray(40, '-'), "inside after " + std::to_string(before)});
            texts.push_back({head + c.Piece, "at the end after " + std::to_string(before)});
        }
        ExpectTextsAgree(c.Pattern, texts, true, EveryEncoding, small);
    }
}

TEST(GrepStream, BlankLinesLongerThanABlock) {
    // A stretch of blank lines longer than a block, after a line end: the
    // blocks read on past it, at the small and the real block size.
    for (const TBlocks& blocks : {TBlocks{64, 16}, TBlocks{}}) {
        const int count = blocks.Size > 1000 ? 40000 : 1000;
        std::vector<TNamedText> texts;
        for (const char* unit : {"\r\n", "\r", "\r\r\n", "\n"})
            for (const char* tail : {" y", ""})
                texts.push_back(
                    {"x" + QByteArray(unit).repeated(count) + tail,
                     QByteArray(unit).toPercentEncoding().toStdString() + " then \"" + tail + "\""});
        for (const char* pattern : {"x$", "\\n$", "\\r$\\s", "\\n\\Z", "(*LF)\\n$", "(*ANY)\\r$"})
            ExpectTextsAgree(pattern, texts, true, {TGrepEncoding::Binary, TGrepEncoding::Utf16LE}, blocks);
    }
}

TEST(GrepStream, LookAheadsReachingTheEndOfABlock) {
    // A look-ahead that reaches the end of a block must not decide there as if
    // the text ended: "$", "\\z", "\\Z" and "\\b" inside it, with the text going
    // on right after the edge (where they fail) or ending there (where they hold).
    const char* patterns[] = {"a(?=b$)",     "a(?=b\\z)",    "a(?=b\\b)",   "a(?=b\\Z)",
                              "a(?=b(?!c))", "a(?!b[^$]*c)", "(?m)a(?=b$)", "a(?=b\\s*$)|zz",
                              "[(?=]?ab$",   "(?*ab$)a",     "(*napla:ab\\z)a", "(?x) a (?=b$)"};
    for (const qint64 boundary : {FirstBlockEnd, FirstBlockEnd + GrepBlockSize}) {
        std::vector<TNamedText> texts;
        for (const QByteArray& after :
             {QByteArray("c"), QByteArray("\r\n"), QByteArray("\r\nc"), QByteArray()}) {
            QByteArray text(boundary - 1, '-');
            text += "ab" + after;
            if (!after.isEmpty() && after != "\r\n")
                text += QByteArray(GrepBlockSize, '-');
            texts.push_back({text, "\"" + after.toPercentEncoding().toStdString() + "\" after the edge"});
        }
        for (const char* pattern : patterns)
            ExpectTextsAgree(pattern, texts, true, {TGrepEncoding::Binary, TGrepEncoding::Utf16BE});
    }
}

TEST(GrepStream, BlankLinesLongerThanASubjectTakes) {
    // Past the bound on the blank lines a subject takes in, it ends inside
    // them: "$" and "\\Z" there must not hold as at the end of the text, under
    // each line-end setting, wherever the bound falls in the stretch, with the
    // text going on after it, ending right after it, or after one more line end.
    const TBlocks small{64, 16, 512};
    struct TCase {
        const char* Pattern;
        std::vector<QByteArray> Units; // what the blank lines are made of
    };
    const std::vector<QByteArray> crLf = {"\r\n", "\n", "\r", "\r\r\n", "\r\n\n"};
    const std::vector<QByteArray> any = {"\v", "\f\r\n", "\xC2\x85", "\xE2\x80\xA8"};
    const TCase cases[] = {
        {"\\n$", crLf},
        {"\\n\\Z", crLf},
        {"\\r$", crLf},
        {"\\s$", crLf},
        {"x(?=\\s*$)", crLf},
        {"x\\s*\\Z", crLf},
        {"(?m)\\n$\\r", crLf},
        {"\\R\\n$", crLf},
        {"(?m)x\\s{900}$", crLf},
        {"(*LF)\\n$", crLf},
        {"(*LF)x(?=\\s*\\Z)", crLf},
        {"(*CR)\\r$", crLf},
        {"(*CR)\\r\\Z", crLf},
        {"(*ANYCRLF)\\n$", crLf},
        {"(*ANYCRLF)\\r$", crLf},
        {"(*ANY)\\v$", any},
        {"(*ANY)x\\v*\\Z", any},
        {"(*NUL)\\x00$", {QByteArray(1, '\0'), QByteArray("\r\0", 2)}},
    };
    for (const TCase& c : cases) {
        std::vector<TNamedText> texts;
        for (const QByteArray& unit : c.Units)
            for (const int length : {700, 2600})
                for (const int head : {0, 1, 5})
                    for (const char* tail : {"y", "", "@"}) {
                        // "@": one more line end, and the text ends.
                        const QByteArray end = qstrcmp(tail, "@") == 0 ? unit : QByteArray(tail);
                        texts.push_back(
                            {"x" + QByteArray(head, '-') + unit.repeated(length / unit.size()) + end,
                             unit.toPercentEncoding().toStdString() + " " + std::to_string(length) +
                                 " after " + std::to_string(head) + " then " + tail});
                    }
        ExpectTextsAgree(c.Pattern, texts, true, {TGrepEncoding::Binary, TGrepEncoding::Utf16LE}, small);
    }
}

TEST(GrepStream, RunsOverLoneCrsLongerThanASubjectTakes) {
    // Found by fuzzing: where a run of lone CRs is too long to take in, a
    // subject ends between two of them, and PCRE2's DFA matcher dropped the
    // path of "." or "\\N" at that last CR whenever another path went on (as
    // the folded expression's prefix does), so "a" + CRs + "1" was not found.
    const TBlocks small{256, 32, 1024};
    std::vector<TNamedText> texts;
    for (const int length : {900, 2000, 5000})
        for (const char* tail : {"1", "\r\n1", "\n1", "x"})
            texts.push_back({"-a" + QByteArray(length, '\r') + tail + "\r\n",
                             std::to_string(length) + " CRs then " +
                                 QByteArray(tail).toPercentEncoding().toStdString()});
    for (const char* pattern : {"a\\N+\\d", "a.+\\d", "(?=a)\\N+\\d", "(?s)a.+\\d", "a\\N*?1|zz",
                                "a(?:\\N|x)+\\d", "a\\N{3,}+\\d", "(?<=-)a\\N+\\d", "a\\N+(?!\\r)"})
        for (const bool caseSensitive : {true, false})
            ExpectTextsAgree(pattern, texts, caseSensitive, {TGrepEncoding::Binary, TGrepEncoding::Utf16LE},
                             small);
}

TEST(GrepStream, LoneCrsLongerThanASubjectTakesAtTheRealSizes) {
    const QByteArray text = "a" + QByteArray(140000, '\r') + "1";
    for (const char* pattern : {"a\\N+\\d", "a.+\\d"})
        ExpectAgreesWithWholeText(pattern, text, true, {TGrepEncoding::Binary});
}

TEST(GrepStream, AtomicRunsOverBlankLinesLongerThanASubjectTakes) {
    // Found by fuzzing: a possessive run's partial matches inside a run of CRs
    // longer than a subject takes in went back to a start the read again could
    // not reach, and the search never ended.
    const TBlocks small{64, 16, 256};
    std::vector<TNamedText> texts;
    const QByteArray head = QByteArray(100, '.') + QByteArray("\0\0YY\0)\0@=\x04", 10);
    for (const int length : {300, 600, 1300})
        for (const char* tail : {"\n.", "\nX."})
            texts.push_back(
                {head + QByteArray(length, '\r') + tail + QByteArray(40, '.'),
                 std::to_string(length) + " CRs then " + QByteArray(tail).toPercentEncoding().toStdString()});
    for (const char* pattern : {"\\s++X", "(?>\\s+)X", "\\s++\\xdc}7bs#1+", "\\v++\\n"})
        ExpectTextsAgree(pattern, texts, false, {TGrepEncoding::Binary, TGrepEncoding::Utf16LE}, small);
}

TEST(GrepStream, BlankLinesLongerThanASubjectTakesAtTheRealSizes) {
    // 5 MiB of blank lines, more than the real bound, then more text.
    const QByteArray text = "x" + QByteArray("\r\n").repeated(5 << 19) + "y";
    for (const char* pattern : {"\\n$", "x\\s+y", "\\n\\Z"})
        ExpectAgreesWithWholeText(pattern, text, true, {TGrepEncoding::Binary});
}

TEST(GrepStream, MatchesAfterALongFailedPartialMatchAreNotSkipped) {
    // Every "y" starts a partial match that runs to the end of the text and
    // fails there; "zz" in the middle must still be found. (One match over the
    // whole text takes time that grows with the square of its length here, so
    // the answers are given.)
    struct TCase {
        const char* Pattern;
        qint64 Length;
        bool Plain; // the plain matcher too: one that looks ahead takes the start positions one by one
    };
    const TCase cases[] = {
        {"[^#]+\\d|zz", 50000, false},
        {"[^#]+\\d|zz", 3000, true},
        {"y[^#]*#(?=x)|zz", 50000, false},
        {"y[^#]*#(?=x)|zz", 3000, true},
        {"(?:y[^#]*#)++x|zz", 3000, true},
        // Found by fuzzing: once took minutes on 40 KB.
        {"y[^#]*=#x..?|zz", 50000, false},
        {"y[^#]*=#x..?|zz", 3000, true},
    };
    for (const TCase& c : cases) {
        const QByteArray ys(c.Length, 'y');
        for (const TGrepEncoding encoding : AllEncodings) {
            SCOPED_TRACE(testing::Message() << c.Pattern << " " << c.Length << " " << EncodingName(encoding));
            for (const bool fast : {false, true}) {
                if (!fast && !c.Plain)
                    continue;
                EXPECT_EQ(StreamSearch(QString::fromUtf8(c.Pattern), Encode(ys + "zz" + ys, encoding),
                                       encoding, true, fast),
                          TGrepStreamSearch::SR_Found)
                    << fast;
                EXPECT_EQ(StreamSearch(QString::fromUtf8(c.Pattern), Encode(ys + "z-" + ys, encoding),
                                       encoding, true, fast),
                          TGrepStreamSearch::SR_NotFound)
                    << fast;
            }
        }
    }
    // Shorter, against the whole-text match.
    const QByteArray few(5000, 'y');
    for (const char* pattern : {"[^#]+\\d|zz", "y[^#]*#(?=x)|zz"})
        ExpectAgreesWithWholeText(pattern, few + "zz" + few, true, {TGrepEncoding::Binary});
}

TEST(GrepStream, UtfSwitchInThePatternOnTheByteAttempt) {
    // Valid UTF-8 cut by a block edge is no error for an expression that turns UTF mode on itself.
    for (const qint64 at : {FirstBlockEnd - 1, FirstBlockEnd - 2, FirstBlockEnd - 3}) {
        QByteArray text(3 * GrepBlockSize, 'a');
        text.replace(at, 4, "\xF0\x9F\x98\x80");
        text.replace(at + 6, 3, "end");
        for (const char* pattern : {"(*UTF)end", "(*UTF)\\x{1F600}aaend", "(*UTF)zzz"})
            ExpectAgreesWithWholeText(pattern, text, true, {TGrepEncoding::Binary});
    }
}

TEST(GrepStream, WhichExpressionsGetTheFirstPass) {
    // The first pass serves where it can never miss a match PCRE2 finds and where
    // the literal scan alone would not be fast; the answers of both paths agree
    // (see the differential tests above).
    struct TCase {
        const char* Pattern;
        bool CaseSensitive;
        TGrepEncoding Encoding;
        bool Prefilter;
    };
    const TCase cases[] = {
        {"[a-z]+ing\\b", true, TGrepEncoding::Binary, true},
        {"\\w+@\\w+\\.com", false, TGrepEncoding::Utf8, true},
        {"(?<=Wander)haus", true, TGrepEncoding::Binary, true}, // the short literal occurs everywhere
        {"foo$", true, TGrepEncoding::Utf16LE, true},
        {"\\QWanderhaus\\E", true, TGrepEncoding::Binary, false},   // the literal scan is faster
        {"(*UTF)x+y", true, TGrepEncoding::Binary, true},           // start-of-pattern settings taken off
        {"(*UCP)\\w+y", true, TGrepEncoding::Utf8, false},          // Unicode classes: not followed
        {"(?x) a+ b # c", true, TGrepEncoding::Binary, true},       // blanks and comments taken out
        {"(?x) a+ (?-x) b", true, TGrepEncoding::Binary, false},    // extended syntax switched inside
        {"\\p{Lu}+x", false, TGrepEncoding::Utf8, true},            // case-blind property: any character
        {"[\\p{Lu}]+x", false, TGrepEncoding::Utf8, false},         // ... but not inside a class
        {"\\h+\\N\\R\\v", true, TGrepEncoding::Utf8, true},         // spelled out as classes
        {"\\Gabc", true, TGrepEncoding::Binary, true},              // the start of the text
        {"a*", true, TGrepEncoding::Binary, true},                  // matches the empty text
        {"\\b(\\w+)\\s+\\1\\b", true, TGrepEncoding::Binary, true}, // back reference: a superset
        {"[ab]{22500}", true, TGrepEncoding::Binary, true},         // large counts: a smaller one
        {"(?:ab|cd){300}x", false, TGrepEncoding::Utf8, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Pattern);
        TGrepStreamSearch search(c.Encoding, c.CaseSensitive);
        QString message;
        ASSERT_TRUE(search.Compile(QString::fromUtf8(c.Pattern), message)) << message.toStdString();
        EXPECT_EQ(search.UsesPrefilter(), c.Prefilter);
        TGrepStreamSearch plain(c.Encoding, c.CaseSensitive);
        plain.SetFastPaths(false);
        ASSERT_TRUE(plain.Compile(QString::fromUtf8(c.Pattern), message));
        EXPECT_FALSE(plain.UsesPrefilter());
    }
}

namespace {

// A text of the shape Head + Unit repeated Count times + Tail, in a filler of
// dots, placed so that the given offset of that core lies on the first block edge.
QByteArray ShapeText(const QByteArray& head, const QByteArray& unit, int count, const QByteArray& tail,
                     qint64 splitInCore, const TBlocks& blocks) {
    const QByteArray core = head + unit.repeated(count) + tail;
    const qint64 before = std::max<qint64>(0, blocks.FirstEnd() - splitInCore);
    return QByteArray(before, '.') + core + QByteArray(blocks.Overlap + 100, '.');
}

struct TShapeCase {
    const char* Pattern;
    const char* Head;
    const char* Unit;
    const char* Tail;
    int MaxCount = 1 << 30; // a whole-text match of longer runs takes too long
};

// Runs of every length that matters, placed so that their start, their middle
// and their end fall on a block edge; every way of searching agrees with one
// match over the whole text.
void ExpectShapesAgree(const TShapeCase& c, const std::vector<int>& counts,
                       const std::vector<qint64>& fromRunEnd, const TBlocks& blocks) {
    const QByteArray head = c.Head, unit = c.Unit, tail = c.Tail;
    std::vector<TNamedText> texts;
    for (const int count : counts) {
        if (count > c.MaxCount)
            continue;
        const qint64 runEnd = head.size() + unit.size() * count;
        std::vector<qint64> splits{qint64(head.size())};
        for (const qint64 back : fromRunEnd)
            splits.push_back(runEnd - back);
        for (const qint64 split : splits)
            texts.push_back({ShapeText(head, unit, count, tail, split, blocks),
                             "count " + std::to_string(count) + " split at " + std::to_string(split)});
    }
    ExpectTextsAgree(c.Pattern, texts, true, EveryEncoding, blocks);
}

} // namespace

TEST(GrepStream, ShapesThatStraddleBlockEdges) {
    // Small blocks, so that short runs cross several edges: runs shorter than
    // the kept overlap, about as long as the look-behinds below (longer than
    // the overlap), and longer than a block; split where the run starts, more
    // than the overlap before its end, within the overlap and at its end.
    // Atomic groups and possessive quantifiers, "$" before runs of CR,
    // look-behinds longer than the overlap.
    const TBlocks small{1024, 128};
    const TShapeCase cases[] = {
        {"x(?:-++y)?", "x", "-", ""},
        {"x(?:-++y)?", "", "-", "x"},
        {"x(?>-+y)?z", "x", "-", "yz"},
        {"x(?:-+y)?", "x", "-", ""},
        {"(?:xa)++b(?:xa)++b", "", "xa", "bxab"},
        {"(?:xa)++b(?:xa)++b", "", "xa", "bxa-", 100},
        {"(?x)b(?:xa)*+a", "b", "xa", "-"},
        {"(?x)b(?:xa)*+a", "b", "xa", "a"},
        {"b(/(?x)b)*+a", "", "abx", "-"},
        {"b(?=(?:xa)*c)", "b", "xa", "c"},
        {"b(?!(?:xa)*c)", "b", "xa", "c"},
        {"b(?!(?:xa)*c)", "b", "xa", "-"},
        {"x$\\s", "x", "\r", "\n"},
        {"x$\\s", "x", "\r", ""},
        {"(?m)x$\\s+y", "x", "\r", "\ny"},
        {"(?m)x$\\s+y", "x\r", "\r", "\ny"},
        {"(?<=a{300})bcdef", "", "a", "bcdef"},
        {"(?<!a{250})bcdef", "", "a", "bcdef"},
        {"(?<=\\d{210}|q)bcdef", "", "1", "bcdef"},
        // What only the standard matcher can decide: back references, and
        // nested repeats whose paths outgrow the DFA matcher's workspace.
        {"\\b(\\w+)\\s+\\1\\b", "x", "y", " xy"},
        {"\\b(\\w+)\\s+\\1\\b", "x", "y", " x"},
        {"(a+)-\\1b", "", "a", "-aab"},
        {"(a+)-\\1b", "", "a", "-aa-"},
        {"(\\p{L}+)+#", "", "\xC3\xA4", "#"},
        {"(\\x{e4}+)+\\d", "", "\xC3\xA4", "1"},
        // What the first pass takes only when widened or stripped.
        {"(?x) \\w+ \\d  # a digit", "", "w", "1"},
        {"\\N+\\d", "", "ab", "\r\n1", 100},
        {"\\N+\\d", "", "ab\r", "1"},
        {"(?x)[a-z]+ing\\b", "", "ab", "ing"},
        {"\\h+\\R\\v?x", "", " ", "\r\nx"},
        {"(?i)\\p{Lu}+\\d", "", "\xC3\xA4", "1"},
        {"(*LF)(?m)^x$", "y\n", "\n", "x\r\n"},
    };
    for (const TShapeCase& c : cases) {
        // Runs of 249, 250 and 300 differ only to the look-behinds (their lengths and just below).
        const bool looksBehind = QByteArray(c.Pattern).contains("(?<");
        ExpectShapesAgree(c,
                          looksBehind ? std::vector<int>{1, 100, 249, 250, 300, 2600}
                                      : std::vector<int>{1, 100, 300, 2600},
                          {240, 50, 0}, small);
    }
}

TEST(GrepStream, ShapesThatStraddleTheRealBlockEdge) {
    // The reported cases at the real block size: a run longer than the kept
    // overlap (and the look-behinds), split where it starts and in its last
    // stretch beyond the overlap.
    const TShapeCase cases[] = {
        {"x(?:-++y)?", "x", "-", ""},
        {"(?:xa)++b(?:xa)++b", "", "xa", "bxab"},
        {"(?x)b(?:xa)*+a", "b", "xa", "-"},
        {"x$\\s", "x", "\r", "\n"},
        {"(?m)x$\\s+y", "x", "\r", "\ny"},
        {"(?<=a{3000})bcdef", "", "a", "bcdef"},
        {"(?<!a{2500})bcdef", "", "a", "bcdef"},
        {"\\b(\\w+)\\s+\\1\\b", "x", "y", " xy"},
        {"(\\p{L}+)+#", "", "\xC3\xA4", "#"},
        {"(\\x{e4}+)+\\d", "", "\xC3\xA4", "1"},
    };
    for (const TShapeCase& c : cases)
        ExpectShapesAgree(c, {3000}, {2400}, TBlocks{});
}

TEST(GrepStream, StartOfTextAssertionsHoldOnlyWhereTheTextBegins) {
    // "\A" and "\G" hold only at the start of the text, never where a later
    // block, a continued match or a later call of the matcher begins.
    const TBlocks small{64, 16};
    const QByteArray ys(200, 'y');
    std::vector<TNamedText> texts;
    for (const qint64 at : {qint64(0), qint64(1), qint64(16), qint64(32), small.FirstEnd(),
                            small.FirstEnd() + small.Size, TBlocks{}.FirstEnd()}) {
        texts.push_back(
            {QByteArray(at, '-') + "needle" + QByteArray(100, '-'), "needle at " + std::to_string(at)});
        texts.push_back(
            {QByteArray(at, '-') + ys + "%<" + QByteArray(100, '-'), "run at " + std::to_string(at)});
    }
    texts.push_back({"x\\G needle Gx", "quoted"});
    for (const char* pattern : {"\\Gneedle", "\\Aneedle", "(?<=\\A)needle", "(?<=\\A-)needle", "y[^#]*\\G",
                                "y[^#]*(?=\\A)|zz", "(?m)^needle|\\A-", "\\Q\\G\\E", "[\\\\G]x"})
        for (const TBlocks& blocks : {small, TBlocks{}})
            ExpectTextsAgree(pattern, texts, true, EveryEncoding, blocks);
}

TEST(GrepStream, AByteOrderMarkAtTheStartIsNoText) {
    // A UTF attempt's text begins after its own encoding's mark; bytes keep it,
    // and a U+FEFF anywhere else is text.
    const QByteArray mark("\xEF\xBB\xBF");
    const std::vector<TNamedText> texts = {
        {mark + "abc\r\n", "mark first"},
        {mark + "abc" + QByteArray(40000, '-'), "mark first, long"},
        {mark + mark + "abc", "two marks"},
        {"-" + mark + "abc", "mark inside"},
        {mark, "only the mark"},
    };
    for (const char* pattern : {"^abc", "\\Aabc", "(?m)^abc$", "^[^a]", "\\Gabc", "(?<=\\A)abc", "\\A\\z"})
        for (const TBlocks& blocks : {TBlocks{64, 16}, TBlocks{}})
            ExpectTextsAgree(pattern, texts, true, EveryEncoding, blocks);
}

TEST(GrepStream, CodeUnitsAcrossBlockEdges) {
    // "\C" takes one code unit: a partial match that ends with some of its
    // units before a subject's end goes on with the rest after it, in UTF
    // mode as in bytes, also where the unit before the edge is not a whole
    // character. (The first edge is at 34,816 bytes, the second at 67,584.)
    std::vector<TNamedText> texts;
    for (const qint64 edge : {FirstBlockEnd, FirstBlockEnd + GrepBlockSize})
        for (qint64 before = 0; before <= 5; ++before) {
            const QByteArray head(edge - before, 'q');
            texts.push_back({head + "0abc.\r\n", "0 at " + std::to_string(edge - before)});
            texts.push_back({head + "0\xC3\xA9z\r\n", "0 and a two-byte character at " + std::to_string(edge - before)});
        }
    for (const char* pattern : {"(*UTF)0\\C{3}", "0\\C{3}", "0\\C\\C\\C", "0\\C{2,3}\\.", "0\\C++", "(*UTF)0\\C{3}z"})
        ExpectTextsAgree(pattern, texts, true, {TGrepEncoding::Binary, TGrepEncoding::Utf8});
}

TEST(GrepStream, CodeUnitsInUtf16AreCharacters) {
    // In a UTF-16 file "\C" is one 16-bit unit, as the 16-bit library reads
    // it: one character (outside the supplementary planes), whatever its
    // length in the UTF-8 text the matcher gets. Bytes and UTF-8 keep one byte.
    const std::vector<QByteArray> pieces = {"x\xC3\x85y", "x\xE6\x97\xA5y", "xay", "x\r\ny", "x\xC3\x85\xC3\x85y"};
    const char* patterns[] = {"x\\Cy", "x\\C{2}y", "x\\C{3}y", "x\\C+y", "x\\C{1,2}+y", "x[^y]\\C?y",
                              "(?U)\\r\\x7a\xC3\x85\xC3\x85\\r\\C{3,5}\\p{Greek}"};
    for (const TBlocks& blocks : {TBlocks{64, 16}, TBlocks{}})
        for (const char* pattern : patterns)
            for (const TGrepEncoding encoding : {TGrepEncoding::Utf16LE, TGrepEncoding::Utf16BE})
                for (const QByteArray& piece : pieces)
                    for (const qint64 before : {qint64(0), blocks.FirstEnd() - 3, blocks.FirstEnd() - 1}) {
                        const QByteArray text = QByteArray(before, '-') + piece + "--";
                        const int whole = grepreference::WholeTextMatch16(QString::fromUtf8(pattern),
                                                                          QString::fromUtf8(text), true);
                        ASSERT_GE(whole, 0) << pattern;
                        for (const bool fast : {false, true}) {
                            TGrepStreamSearch search(encoding, true);
                            search.SetFastPaths(fast);
                            search.SetBlockSize(blocks.Size, blocks.Overlap, blocks.BlankStretch);
                            QString message;
                            ASSERT_TRUE(search.Compile(QString::fromUtf8(pattern), message)) << message.toStdString();
                            const QByteArray file = Encode(text, encoding);
                            TGrepMemorySource source(file);
                            EXPECT_EQ(search.Search(source, file.size(), {}, message) == TGrepStreamSearch::SR_Found,
                                      whole == 1)
                                << pattern << " " << EncodingName(encoding) << " " << piece.toStdString() << " after "
                                << before << (fast ? " fast" : " plain");
                        }
                    }
    // A deep search finds the reported shape in UTF-16 as in UTF-16 itself.
    const QByteArray greek = "\r\x7a\xC3\x85\xC3\x85\r\xC3\xA9\xE6\x97\xA5x\xCE\xB1";
    EXPECT_EQ(grepreference::WholeTextMatch16(QString::fromUtf8(patterns[6]), QString::fromUtf8(greek), true), 1);
    for (const QByteArray& encoded : {Encode(greek, TGrepEncoding::Utf16LE), Encode(greek, TGrepEncoding::Utf16BE)})
        for (const TGrepEncoding encoding : {TGrepEncoding::Utf16LE, TGrepEncoding::Utf16BE}) {
            EXPECT_EQ(StreamSearch(QString::fromUtf8(patterns[6]), encoded, encoding, true, true) ==
                          TGrepStreamSearch::SR_Found,
                      encoded == Encode(greek, encoding));
        }
}

TEST(GrepStream, TextsShorterThanAnyMatch) {
    // A text with fewer characters than every match needs holds none; one at
    // the least length, or longer, is searched as any other (also where the
    // expression turns off the checks that work the length out).
    const struct {
        const char* Pattern;
        QByteArray Unit;
        const char* Tail;
    } cases[] = {
        {"x{300}", "x", ""},
        {"(*NO_START_OPT)(?x)x{300}+ # the count", "x", ""},
        {"(?s)\xC3\x85{300}\\R", "\xC3\x85", "\r\n"},
        {"\\W{300}", "-", ""},
        {"(?:_{400,})|(?<!(?:_ ){3} _) {300}", " ", ""},
        {"\\p{L}{300,}|\\x{e9}", "q", ""},
    };
    for (const auto& c : cases) {
        std::vector<TNamedText> texts;
        for (const int count : {1, 150, 299, 300, 301})
            texts.push_back({c.Unit.repeated(count) + c.Tail, std::to_string(count) + " units"});
        texts.push_back({"\xEF\xBB\xBF" + c.Unit.repeated(299) + c.Tail, "a mark and 299 units"});
        for (const TBlocks& blocks : {TBlocks{64, 16}, TBlocks{}})
            ExpectTextsAgree(c.Pattern, texts, true, EveryEncoding, blocks);
    }
}

TEST(GrepStream, FinalLookaheadsAgreeWithWholeTextSearch) {
    // A look-ahead that ends the expression is matched as ordinary text; the
    // answers stay those of one match over the whole text wherever the block
    // edges fall, with the look-ahead's text split by one or at the text's end.
    const TBlocks small{64, 16};
    const struct {
        const char* Pattern;
        const char* Piece;
    } cases[] = {
        {"\\N+(?=\\d)", "ab1"},
        {"\\N+(?=\\d)", "ab\r\n1"},
        {"x(?=y$)", "xy"},
        {"x(?=y$)", "xyz"},
        {"(?m)x(?=y$)", "xy\r\nz"},
        {"(?m)x(?=y$)", "xy\r\r\n"},
        {"x(?=\\z)", "x"},
        {"x(?=\\b)", "xy-"},
        {"x(?=.)", "x"},
        {"x(?=[^y]{3})", "xab"},
        {"x(?=y)|z(?=w{40})", "zwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
        {"(*UTF)(?i)x(?=\\x{212A})", "xk"},
        {"(x)(?=y\\1)", "xyx"},
        {"(?:a|x(?=(?<=x)y(?=z)))", "xyz"},
        {"a(?<*a(?=b))", "ab"},
        {"[(?=]\\K|x(?=y)", "xy"},
    };
    for (const auto& c : cases) {
        std::vector<TNamedText> texts;
        for (int before = 0; before < 90; ++before) {
            const QByteArray head(before, '-');
            texts.push_back({head + c.Piece + QByteArray(40, '-'), "inside after " + std::to_string(before)});
            texts.push_back({head + c.Piece, "at the end after " + std::to_string(before)});
            texts.push_back(
                {head + QByteArray(c.Piece).chopped(1), "cut short after " + std::to_string(before)});
        }
        ExpectTextsAgree(c.Pattern, texts, true, EveryEncoding, small);
    }
}

TEST(GrepStream, NotALineEndUnderEveryLineEndSetting) {
    // "\\N" is any character but a line end of the expression's own setting: a
    // lone LF is none under CR LF, and the LF of a CR LF pair is no start.
    std::vector<TNamedText> texts;
    for (const QByteArray& piece : {QByteArray("a\n1"), QByteArray("a\r1"), QByteArray("a\r\n1"),
                                    QByteArray("\n1"), QByteArray("\r\n1"),
                                    QByteArray("a\x0b"
                                               "1"),
                                    QByteArray("a\0"
                                               "1",
                                               3),
                                    QByteArray("\r1"), QByteArray("ab")})
        for (const int before : {0, 70})
            texts.push_back({QByteArray(before, '\n') + piece + "\n", piece.toHex().toStdString()});
    for (const char* pattern : {"\\N+\\d", "(*CR)\\N+\\d", "(*LF)\\N+\\d", "(*ANYCRLF)\\N\\d", "(*ANY)\\N\\d",
                                "(*NUL)\\N+\\d", "(*CRLF)\\N\\d"})
        ExpectTextsAgree(pattern, texts, true, EveryEncoding, TBlocks{64, 16});
}

TEST(GrepStream, RunsOfTheLeadingItemAcrossBlockEdges) {
    // Expressions that begin with an unbounded repeat of one character, where
    // only the first start of each run of it is followed: runs longer than a
    // block ending in a match, a near-match or a line end, split anywhere,
    // after paths that outlive the run by several blocks, case-blind, UTF-8,
    // under several line-end settings, and shapes that must not be read so
    // (alternatives, bounded repeats, groups).
    const QByteArray run = QByteArray("ab").repeated(150);
    const QByteArray words = run + " " + QByteArray("bb ").repeated(60);
    std::vector<TNamedText> texts;
    for (const QByteArray& piece :
         {QByteArray("1"), QByteArray("\r\n1"), QByteArray("\r\n12"), QByteArray("\n1"), QByteArray("\r1"),
          QByteArray(" 1"), QByteArray("K-"), QByteArray("k;"), QByteArray("\xE2\x84\xAA"
                                                           "1"),
          QByteArray("\xC3\xA4"
                     "1"),
          QByteArray("_1"), QByteArray("\r\r\n"), QByteArray("-")})
        for (const QByteArray& before : {QByteArray(), run, "x\r\n" + run, words})
            for (const int shift : {0, 37})
                texts.push_back({QByteArray(shift, '.') + before + piece + "\n",
                                 piece.toHex().toStdString() + " after " + std::to_string(before.size()) +
                                     " shifted " + std::to_string(shift)});
    for (const char* pattern :
         {"\\N+\\d", "\\N+(?=\\d)", "\\N+?\\d", "\\N*1", "[a-z]+\\d", "[a-z]{2,}\\d", "[a-z]{301,}\\d",
          "\\w+\\s\\N+\\d", "\\w{3,}+_", "(?i)[a-z]+k", "(*UTF)\\S+\\x{212A}", "\\w+(?<=ab)1", "\\w+(?<=b\\r)",
          "(*LF)\\N+1", "(*CR)\\N+1", "(*ANY)\\N+1", "(*LF).+1", ".+\\r", "\\s+1", "[ab]+?-", "b+(?:ab)+1",
          "\\p{L}+1", "\\w+\\K\\d", "[^1]+1$", "a+b|x", "[ab]{1,400}\\d", "(?:ab)+1", "(a)+\\d",
          "[\\x61b]+1", "\\pL+1", "\\x62{2,}\\d", "\\w+(b)\\g1", "[ab]+(?<n>b)(?&n) ", "\\w+(?<n>b)\\k<n>"})
        for (const bool caseSensitive : {true, false})
            ExpectTextsAgree(pattern, texts, caseSensitive, EveryEncoding, TBlocks{64, 16});
}

TEST(GrepStream, StartsBeforeTheFirstByteOfAMatch) {
    // The matcher goes straight to the next byte a match can begin with; it
    // still tries the end of a subject where a look-behind may make a partial
    // match there, and case-blind first characters with their other cases.
    std::vector<TNamedText> texts;
    for (const QByteArray& piece :
         {QByteArray("x"), QByteArray("x\n"), QByteArray("X\n"), QByteArray("x\r\n"), QByteArray("x1"),
          QByteArray("X1"), QByteArray("K1"), QByteArray("\xE2\x84\xAA"
                                                          "1"),
          QByteArray("\xC3\xA4"
                     "1"),
          QByteArray("\xC3\x84"
                     "1"),
          QByteArray("ab"), QByteArray("abx"), QByteArray("y1")})
        for (const int before : {0, 1, 15, 63, 64, 200})
            for (const int after : {0, 1, 100}) {
                texts.push_back({QByteArray(before, '\n') + piece + QByteArray(after, '\n'),
                                 piece.toHex().toStdString() + " lines " + std::to_string(before) + "+" +
                                     std::to_string(after)});
            }
    for (const char* pattern : {"(*LF)x$", "x$", "(?m)x$", "(?i)x\\d", "[xy]\\d", "(?<=ab)x", "(?<=ab)", "k1",
                                "(?i)k1", "(*UTF)(?i)\\x{e4}1", "\\x{c4}1", "\\d\\n", "(?m)^x", "x|y1",
                                "(?<=\\n)x"})
        for (const bool caseSensitive : {true, false})
            for (const TBlocks& blocks : {TBlocks{64, 16}, TBlocks{}})
                ExpectTextsAgree(pattern, texts, caseSensitive, EveryEncoding, blocks);
    // A byte beyond ASCII first, case-blind by its Unicode properties in the byte attempt.
    std::vector<TNamedText> latin;
    for (const QByteArray& piece : {QByteArray("\xE4"
                                               "1"),
                                    QByteArray("\xC4"
                                               "1"),
                                    QByteArray("\xC4"
                                               "2")})
        for (const int before : {0, 70})
            latin.push_back({QByteArray(before, '-') + piece, piece.toHex().toStdString()});
    for (const char* pattern : {"(*UCP)(?i)\\x{e4}1", "(?i)\\x{e4}1", "\\x{c4}1"})
        ExpectTextsAgree(pattern, latin, false, {TGrepEncoding::Binary}, TBlocks{64, 16});
}

TEST(GrepStream, LookaroundsOfOneCharacterAsClasses) {
    // Look-aheads of one character that the matcher takes as a class (or as
    // nothing that can match), on short lines and on runs across block edges,
    // with and without a match, under several line-end settings.
    const QByteArray run = QByteArray("ab").repeated(150);
    std::vector<TNamedText> texts;
    for (const QByteArray& piece :
         {QByteArray("ab1"), QByteArray("b1"), QByteArray("1"), QByteArray("ab\r\n1"), QByteArray("a\n1"),
          QByteArray("a\r1"), QByteArray("_x-"), QByteArray("Ax-"), QByteArray("__-"), QByteArray("k;"),
          QByteArray("aK;"), QByteArray("aB7"), QByteArray("ab7"),
          QByteArray("\xC3\xA4"
                     "1"),
          QByteArray("x\xC3\xA4"
                     "1"),
          QByteArray("]z"), QByteArray("-z"), QByteArray("cz"), QByteArray("x5")})
        for (const QByteArray& before : {QByteArray(), run, run + "\r\n"})
            texts.push_back({before + piece + "\n",
                             piece.toHex().toStdString() + " after " + std::to_string(before.size())});
    for (const char* pattern :
         {"\\N+(?!b)\\d", "(?!_)\\w+-", "(?![abk])\\S+;", "(?!a)[^\\r\\n]+\\d", "a(?!b)\\w\\d",
          "(?!\\x{e4})\\w\\d", "(?=a)\\N+\\d", "(?=a)\\N+?\\d", "x(?=\\d)\\N", "(?:\\N+(?!\\N))\\d",
          "\\N++\\d", "(?>\\N+)\\d", "(*LF)(?>\\N+)1", "(*CR)\\N++1", "(?:a(?!b))\\w", "(?!-)[^]a]z",
          "(?:x|\\N+(?!\\N))\\d"})
        for (const bool caseSensitive : {true, false})
            ExpectTextsAgree(pattern, texts, caseSensitive, EveryEncoding, TBlocks{64, 16});
}

TEST(GrepStream, StopIsAskedWhileOneBlockIsSearched) {
    // Expressions whose matcher runs long over one block of one long word (each
    // start position runs to its end): the progress is asked in between, so a
    // stop takes effect at once rather than after the block. (Were it not, this
    // test would run for minutes.)
    const QByteArray word(30000, 'q');
    for (const char* pattern :
         {"(?x)(?:[a-m]|[h-z])+\\d", "\\N+\\d", "(?:q|qq)+\\d", "(?=q)\\N+\\d", "\\N+(?=\\d)"}) {
        for (const bool fast : {false, true}) {
            SCOPED_TRACE(testing::Message() << pattern << " " << fast);
            TGrepStreamSearch search(TGrepEncoding::Binary, true);
            search.SetFastPaths(fast);
            search.SetPollInterval(1);
            QString message;
            ASSERT_TRUE(search.Compile(QString::fromUtf8(pattern), message));
            TGrepMemorySource source(word + "-");
            int calls = 0;
            EXPECT_EQ(search.Search(
                          source, word.size() + 1, [&](qint64) { return ++calls, true; }, message),
                      TGrepStreamSearch::SR_Stopped);
            EXPECT_EQ(calls, 1);
        }
    }
    // A stop asked for while the starts of a long line are followed all at
    // once ends the search there: the progress is not asked again.
    const QByteArray line = QByteArray("ab").repeated(100000) + "\r\n1";
    for (const int stopAt : {2, 3, 5}) {
        SCOPED_TRACE(stopAt);
        TGrepStreamSearch search(TGrepEncoding::Binary, true);
        search.SetPollInterval(0);
        QString message;
        ASSERT_TRUE(search.Compile("(?=a)\\N+\\d", message));
        TGrepMemorySource source(line);
        int calls = 0;
        EXPECT_EQ(search.Search(
                      source, line.size(), [&](qint64) { return ++calls >= stopAt; }, message),
                  TGrepStreamSearch::SR_Stopped);
        EXPECT_EQ(calls, stopAt);
    }
}

TEST(GrepStream, StopIsAskedWhileALongLineIsMatchedAgain) {
    // A partial match whose continuation cannot be trusted is matched again
    // from its start with ever more text in view; on one long line that holds
    // a match only at its end, the last such call walks the whole line. A stop
    // asked for once the whole file has been read ends it there, instead of
    // the walk finding the match.
    // (Look-aheads of two characters: one of one character is matched as a class.)
    const QByteArray line = QByteArray("ab").repeated(400000) + "1";
    for (const char* pattern :
         {"^\\N+(?!bc)\\d", "^(?=ab)\\N+\\d", "^(?>a|ab)\\N+\\d", "(?x) ^ \\N+ (?!b) \\d # digit"}) {
        for (const bool fast : {false, true}) {
            SCOPED_TRACE(testing::Message() << pattern << " " << fast);
            TGrepStreamSearch search(TGrepEncoding::Binary, true);
            search.SetFastPaths(fast);
            search.SetPollInterval(0);
            QString message;
            ASSERT_TRUE(search.Compile(QString::fromUtf8(pattern), message));
            TGrepMemorySource whole(line);
            EXPECT_EQ(search.Search(whole, line.size(), {}, message), TGrepStreamSearch::SR_Found);
            TGrepMemorySource source(line);
            int callsAtEnd = 0;
            EXPECT_EQ(search.Search(
                          source, line.size(),
                          [&](qint64 bytesRead) { return bytesRead == line.size() && ++callsAtEnd >= 2; },
                          message),
                      TGrepStreamSearch::SR_Stopped);
            EXPECT_EQ(callsAtEnd, 2);
        }
    }
}

TEST(GrepStream, LongLinesWhereEveryStartRunsToTheLineEnd) {
    // Each start position's paths run to the end of a line longer than a block;
    // the starts are followed all at once (the answers are given: one match over
    // the whole text takes time that grows with the square of the line).
    const QByteArray line = QByteArray("ab").repeated(26000);
    const QByteArray word(40000, 'q');
    // A line that fits in one block: a required literal's many occurrences each
    // open a window of one start.
    const QByteArray oneBlock = QByteArray("ab").repeated(13000);
    // Many blocks of starts that fail at once, then such a line in the last block.
    const QByteArray cheapLines = QByteArray("x\n").repeated(409600);
    struct TCase {
        const char* Pattern;
        QByteArray Text;
        bool Found;
    };
    const TCase cases[] = {
        {"\\N+\\d", line + "\r\n1", false},
        {"\\N+\\d", line + "\r\n1" + line + "7", true},
        {"\\N+\\d", line + "\r\n1\r\n" + line + "\r\n", false},
        {"(?x) \\w+ \\d  # digits", word + "-1", false},
        {"(?x) \\w+ \\d  # digits", word + "1-", true},
        {"[a-z]{2,}[0-9]", word + "-1" + word, false},
        {"[a-z]{2,}[0-9]", word + "-a1", false},
        {"[a-z]{2,}[0-9]", word + "-ab1", true},
        {"(?:q|qq)+\\d", word + "-1", false},
        // Look-arounds: a partial match cannot be continued into the next block,
        // so the starts are followed all at once over ever more text.
        {"(?=a)\\N+\\d", line + "\r\n1", false},
        {"(?=a)\\N+\\d", line + "\r\n1" + line + "7", true},
        {"\\N+(?=\\d)", line + "\r\n1\r\n" + line + "\r\n", false},
        {"\\N+(?=\\d)", line + "\r\n" + line + "7", true},
        {"\\N+(?!b)\\d", line + "\r\n1", false},
        {"\\N+(?!1)\\d", line + "\r\n" + line + "1", false},
        {"\\N+(?!1)\\d", line + "\r\n" + line + "21", true},
        {"ab\\N+\\d", oneBlock + "\r\n1", false},
        {"ab\\N+\\d", oneBlock + "7", true},
        {"b\\N+\\d", oneBlock + "\r\n1", false},
        {"ab.+\\d", oneBlock + "\r\n1", false},
        {"ab.+\\d", oneBlock + "1", true},
        {"[ab]\\N+\\d", cheapLines + oneBlock + "\r\n1", false},
        {"[ab]\\N+\\d", cheapLines + oneBlock + "1", true},
    };
    // The same shapes over lines many small blocks long, each way against one
    // match over the whole text.
    std::vector<TNamedText> shortLines;
    const QByteArray shortLine = QByteArray("ab").repeated(1500);
    for (const QByteArray& tail :
         {QByteArray("\r\n1"), QByteArray("7"), QByteArray("b1\r\n"), QByteArray("\r\nab")})
        shortLines.push_back({shortLine + tail + shortLine + "-", "line then " + tail.toStdString()});
    for (const char* pattern : {"(?=a)\\N+\\d", "\\N+(?=\\d)", "\\N+(?!b)\\d", "(?=b)(?:ab|ba)+(?=\\r)"})
        ExpectTextsAgree(pattern, shortLines, true, EveryEncoding, TBlocks{64, 16});
    // Found by fuzzing: a start whose partial match failed inside a long run of
    // CRs, which the block after a read again holds back, was taken again and
    // again.
    std::vector<TNamedText> crRun;
    for (const int length : {200, 2600})
        crRun.push_back(
            {"...x" + QByteArray(length, '\r') + "\n" + QByteArray(40, '.'), std::to_string(length)});
    ExpectTextsAgree("\\s+YY", crRun, true, EveryEncoding, TBlocks{64, 16});
    for (const TCase& c : cases)
        for (const TGrepEncoding encoding : AllEncodings)
            for (const bool eager : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << c.Pattern << " " << EncodingName(encoding) << " " << eager);
                TGrepStreamSearch search(encoding, true);
                search.SetFoldEagerly(eager);
                QString message;
                ASSERT_TRUE(search.Compile(QString::fromUtf8(c.Pattern), message));
                const QByteArray file = Encode(c.Text, encoding);
                TGrepMemorySource source(file);
                EXPECT_EQ(search.Search(source, file.size(), {}, message),
                          c.Found ? TGrepStreamSearch::SR_Found : TGrepStreamSearch::SR_NotFound)
                    << message.toStdString();
            }
}

TEST(GrepStream, LargeCountsAreWidenedForTheFirstPass) {
    // The first pass takes a large count as a smaller open one; PCRE2 still
    // decides, so runs one short of the count, exactly at it and past it, and
    // escapes whose braces are no count, agree with one match over the whole text.
    struct TCase {
        const char* Pattern;
        const char* Head;
        const char* Unit;
        std::vector<int> Counts;
        const char* Tail;
    };
    const TCase cases[] = {
        {"a{100}b", "", "a", {31, 32, 99, 100, 101}, "b"},
        {"(?:ab|cd){70}x", "", "cd", {32, 69, 70, 71}, "x"},
        {"(?:ab|cd){70}x", "", "cd", {70}, "y"},
        {"\\x{61}{65,200}b", "", "a", {33, 64, 65, 200, 201}, "b"},
        {"x[ab]{40,90}c", "x", "ab", {19, 20, 45, 46}, "c"},
        {"\\p{Ll}{80}\\d", "", "q", {79, 80, 81}, "7"},
        {"q{1000}+\\d", "", "q", {999, 1000, 1001}, "7"},
        {"-.{0,500}$", "-", "z", {10, 500, 501}, "\r\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Pattern);
        std::vector<TNamedText> texts;
        for (const int count : c.Counts)
            texts.push_back({QByteArray("..") + c.Head + QByteArray(c.Unit).repeated(count) + c.Tail + "..",
                             std::to_string(count)});
        ExpectTextsAgree(c.Pattern, texts, true, EveryEncoding, TBlocks{64, 16});
    }
}

TEST(GrepStream, PossessiveRunsOfOneCharacterAcrossBlockEdges) {
    // Possessive repeats and atomic groups of one character are matched as
    // look-aheads; runs that start, end and break at block edges agree with
    // one match over the whole text, with and without a match.
    const TBlocks small{1024, 128};
    const TShapeCase cases[] = {
        {"[ab]++(?<=b)\\d", "", "ab", "1"},
        {"[ab]++(?<=b)\\d", "", "ab", "a1"},
        {"(?>[ab]+)\\d", "", "ab", "1"},
        {"(?>[ab]+)\\d", "", "ab", "-1"},
        {"(?>\\N+)\\d", "", "ab", "\r\n1"},
        {"(?>\\N*)\\r", "", "ab", "\r\n"},
        {"(?>\\N*)\\r", "", "ab", "\r"},
        {"x[ab]*+b", "x", "ab", "b"},
        {"x[ab]*+c", "x", "ab", "c"},
        {"-a?+a-", "-", "a", "-"},
        {"x\\Qab\\E++y", "xa", "b", "y"},
        {"x\\Qab\\E++b", "xa", "b", "y"},
        // Quoted text before an unbounded repeat: the starts still go all at once.
        {"\\Qa.\\E\\N+\\d", "a.", "b", "\r\n1"},
        {"\\Qa.\\E\\N+\\d", "a.", "b", "1"},
        {"(?i)K++s", "", "k", "S"},
        {"(?i)K++s", "", "\xE2\x84\xAA", "s"},
        {"(?x) [ab] ++ (?<=b) \\d  # a digit after a b", "", "ab", "1"},
        {"(?x) [ab] ++ (?<=b) \\d  # a digit after a b", "", "ab", "a1"},
        // Extended syntax reset, or set again, inside: blanks after it count.
        {"(?x)x(?^) a++b", "x ", "a", "b"},
        {"(?x)x(?^) a++b", "x", "a", "b"},
        {"(?x)x(?C`#`)(?-x) a++b", "x ", "a", "b"},
        {"(?x)x(?C`#`)(?-x) a++b", "x", "a", "b"},
        {"(?x)x (?# a b) a++ b", "x", "a", "b"},
        {"\\x{e4}++\\d", "", "\xC3\xA4", "1"},
        {"(?>\\p{L}+)\\d", "", "\xC3\xA4", "1"},
        {"(?>\\p{L}+)\\d", "", "\xC3\xA4", "-1"},
    };
    for (const TShapeCase& c : cases)
        ExpectShapesAgree(c, {1, 100, 300, 2600}, {240, 50, 0}, small);
    // A bounded count takes all it can up to its bound.
    for (const char* tail : {"b", "-"})
        ExpectShapesAgree({"xa{2,5}+b", "x", "a", tail}, {1, 2, 5, 6, 300}, {3, 0}, small);
}

TEST(GrepStream, GroupsThatMatchOneWayAcrossBlockEdges) {
    // Possessive repeats of fixed sequences, atomic groups of alternatives that
    // each match one way, and marks and failures are matched as look-aheads (or
    // left out); runs that start, end and break at block edges agree with one
    // match over the whole text, with and without a match.
    const TBlocks small{1024, 128};
    const TShapeCase cases[] = {
        {"(?:[ab])++\\d", "", "ab", "1"},
        {"(?:[ab])++\\d", "", "ab", "\r\n1"},
        {"(?:ab)++b", "", "ab", "b"},
        {"(?:ab)++b", "", "ab", "ab-"},
        {"x(?:a\\d)*+y", "x", "a1", "y"},
        {"x(?:a\\d)*+y", "x", "a1", "ay"},
        {"(?:a\\d){2,5}+\\d", "", "a1", "7"},
        {"(?:a\\d){2,5}+a", "", "a1", "a"},
        {"(?>ab|a)\\N+\\d", "", "ab", "\r\n1"},
        {"(?>ab|a)\\N+\\d", "", "ab", "1"},
        {"(?>ab|a)b", "", "ab", "b"},
        {"(?>ab|a)b", "", "ab", "-"},
        {"(?>[ab]+|x)\\d", "", "ab", "x-"},
        {"(?>[ab]+|x)\\d", "", "ab", "\r\nx1"},
        {"(?>a|[ab]+)b", "", "ab", "a"},
        {"(?>a{2,}|a)1", "", "a", "1"},
        {"(?x) (?> ab | a ) \\N+ \\d  # after a or ab", "", "ab", "7"},
        {"(?i)(?>K|ks)s", "", "k", "s"},
        {"(?i)(?>K|ks)s", "", "\xE2\x84\xAA", "-"},
        {"(?>\\x{e4}\\x{e4}|\\x{e4})\\d", "", "\xC3\xA4", "1"},
        {"(*MARK:m)\\N+\\d", "", "ab", "\r\n1"},
        {"(*MARK:m)\\N+\\d", "", "ab", "7"},
        {"(*:m)[ab]++(?<=b)\\d|(*F)-", "", "ab", "a1-"},
        // Calls into a group repeated possessively, by number and as a group.
        {"(a\\d)++x\\g<1>", "", "a1", "xa2"},
        {"(a\\d)++x\\g<1>", "", "a1", "xb2"},
        {"(a\\d)++x(?1)", "", "a1", "xa2"},
        // Possessive repeats of alternatives take the first that matches each time.
        {"(?:ab|a)++\\d", "", "ab", "1"},
        {"(?:ab|a)++\\d", "", "ab", "\r\n1"},
        {"(?:ab|a)++b", "", "ab", "b"},
        {"(?:ab|a)++b", "", "ab", "-"},
        {"(?:a|ab)*+b", "", "ab", "-"},
        {"x(?:ab|a)?+b", "x", "ab", "b"},
        {"(?:ab+|a){0,3}+\\d", "", "ab", "a1"},
        {"(?x) (?: ab | a ) ++ \\d  # first alternative", "", "ab", "7"},
        {"(?i)(?:K|ks)++s", "", "k", "s"},
        {"(?i)(?:K|ks)++s", "", "\xE2\x84\xAA", "-"},
        {"(?:\\x{e4}|\\x{e4}\\d)++1", "", "\xC3\xA4", "1"},
        // Runs in the middle of a group: taken whole before what they never take, or kept
        // to their longest match.
        {"(?:a+b)++\\d", "", "aab", "1"},
        {"(?:a+b)++\\d", "", "aab", "a1"},
        {"(?:\\w+\\s)++x", "", "ab ", "x"},
        {"(?:\\w+\\s)++x", "", "ab ", "-x"},
        {"(?>\\w+b)\\d", "", "ab", "1"},
        {"(?>\\w+b)\\d", "", "ab", "c1"},
        {"(?>a\\N+b)c", "", "ab", "c"},
        {"(?>a\\N+b)c", "", "ab", "\r\nc"},
        {"(?:\\w+b)++c", "", "ab", "c"},
        {"(?:\\w+b)++c", "", "ab", "-c"},
        {"(?x) (?> \\w+ ab ) c  # the last ab of the word", "", "ab", "c"},
        {"(?x) (?> \\w+ ab ) c  # the last ab of the word", "", "ab", "ac"},
        {"(?i)(?>\\w+K)s", "", "k", "S"},
        {"(?i)(?>\\w+K)s", "", "\xE2\x84\xAA", "s"},
        {"(?>\\x{e4}+\\w)1", "", "\xC3\xA4", "11"},
        {"(?>\\x{e4}+\\w)1", "", "\xC3\xA4", "1"},
        // A repeat before a group repeated possessively from none up to a bound: as PCRE2 reads it.
        {"\\w+(?:\\s)?+[ab]", "", "c", "b \r\n"},
        {"[^a]+(?>a{1,3}-)?+[^a]K", "", "b", "K"},
        // Capturing groups repeated possessively.
        {"(ab|a)++\\d", "", "ab", "1"},
        {"(ab|a)++\\d", "", "ab", "\r\n1"},
        {"(a+b)++\\d", "", "aab", "a1"},
        {"x(ab|a)?+b", "x", "ab", "b"},
        // Where the standard matcher decides, so does its reading of an atomic group.
        {"(?>a|ab)c(?:x)?+", "", "ab", "c"},
        // Marks of any name.
        {"(*:a-b)\\N+\\d", "", "ab", "\r\n1"},
        {"(*MARK:x y)\\N+\\d", "", "ab", "7"},
        {"(?x)(*:a#b) \\N+ \\d", "", "ab", "7"},
        // What looks like an atomic group inside a class is none.
        {"y[^#$(?>!{]*+\\{", "", "y", "{"},
        {"y[^#$(?>!{]*+\\{", "", "y", "#{"},
    };
    for (const TShapeCase& c : cases)
        ExpectShapesAgree(c, {1, 300, 2600}, {50, 0}, small);
}

TEST(GrepStream, WhereTheStandardMatcherReadsOtherwise) {
    // An atomic group takes the first inner match that lets the expression go
    // on, a backtracking verb acts on one match over the whole text from its
    // start (a failure after "(*COMMIT)" ends it, whatever a later block
    // holds), and where the DFA matcher fails the standard matcher answers.
    // Each text alone (with the answer one match over it gives), across the
    // first block edge, and twice with blocks between.
    struct TCase {
        const char* Pattern;
        const char* Text;
        bool Found;
    };
    const TCase cases[] = {
        {"(?>a|ab)c", "abc", false},
        {"a(?>b|bc)c", "abc", true},
        {"(?>a|aa)ab", "aab", true},
        {"(?>a?"
         "?)ab",
         "ab", true},
        {"(*atomic:a|ab)c", "abc", false},
        {"(?:(*atomic:a|ab)c)++", "abc", false},
        {"(*CRLF)(?:(*atomic:\\r|\\R)\\n)++", "\r\n", true},
        {"b(\\g<1>x)*?", "b", true},
        {"(*ANY)(*COMMIT)yA\\x79", "y-yAy", false},
        {"(*ANY)(*COMMIT)yA\\x79", "-yAy", true},
        {"(?:\\R(?:_y(*COMMIT)\\._\\.A)*+)|[_]", "ab\r\n_y-_", false},
        {"(?:\\R(?:_y(*COMMIT)\\._\\.A)*+)|[_]", "ab_\r\n_y-", true},
        {"(*COMMIT)abc", "xyzabc", true},
        {"a(*SKIP)b|.c", "aac", false},
        {"a(*PRUNE)b|.c", "aac", false},
        {"a+(*THEN)b|a+c", "aac", true},
        {"x(*ACCEPT)y", "xz", true},
    };
    const TBlocks small{1024, 128};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Pattern);
        const QByteArray text = c.Text;
        EXPECT_EQ(WholeTextMatch(c.Pattern, text, true, false), int(c.Found));
        for (const TBlocks& blocks : {small, TBlocks{}}) {
            const QByteArray filler(blocks.FirstEnd() - text.size() / 2, '.');
            ExpectTextsAgree(c.Pattern,
                             {{text, "alone"},
                              {filler + text + filler, "across the edge"},
                              {text + filler + filler + text, "twice"}},
                             true, EveryEncoding, blocks);
        }
    }
}

TEST(GrepStream, CompiledAgainTheFoldedExpressionIsTheNewOne) {
    // A searcher compiled again with an expression that cannot be folded must
    // not go on with the folded form of the one before.
    const QByteArray file = QByteArray("ab").repeated(3000) + "1";
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast);
        TGrepStreamSearch search(TGrepEncoding::Binary, true);
        search.SetFastPaths(fast);
        search.SetFoldEagerly(true);
        search.SetBlockSize(1024, 128, MaxBlankStretch);
        QString message;
        TGrepMemorySource source(file);
        ASSERT_TRUE(search.Compile("\\N+\\d", message));
        EXPECT_EQ(search.Search(source, file.size(), {}, message), TGrepStreamSearch::SR_Found);
        ASSERT_TRUE(search.Compile("[ab]+(?C1)z", message));
        TGrepMemorySource again(file);
        EXPECT_EQ(search.Search(again, file.size(), {}, message), TGrepStreamSearch::SR_NotFound);
    }
}

TEST(GrepStream, PossessiveRunsOverALongLine) {
    // Each start's possessive run reaches the end of a line longer than a
    // block: the starts are followed all at once (the answers are given: one
    // match over the whole text takes time that grows with the square of the line).
    const QByteArray line = QByteArray("ab").repeated(26000);
    struct TCase {
        const char* Pattern;
        QByteArray Text;
        bool Found;
    };
    const TCase cases[] = {
        {"(?>\\N+)\\d", line + "\r\n1", false},
        {"\\N++\\d", line + "\r\n1", false},
        {"[ab]++(?<=b)\\d", line + "a1", false},
        {"[ab]++(?<=b)\\d", line + "a1" + line + "1", true},
        {"\\w++\\d", line + "1", false},
        {"(?>\\w+)-\\d", line + "-1", true},
        // Groups of several characters and marks, matched the same way.
        {"(?:\\N)++\\d", line + "\r\n1", false},
        {"(?:ab)++\\d", line + "7", true},
        {"(?>ab|a)\\N+\\d", line + "\r\n1", false},
        {"(?>ab|a)\\N+\\d", line + "1", true},
        {"(?>\\N+|x)\\d", line + "\r\n1", false},
        {"(*MARK:m)\\N+\\d", line + "\r\n1", false},
        {"(*MARK:m)\\N+\\d", line + "\r\n" + line + "7", true},
        {"(*:a-b)\\N+\\d", line + "\r\n1", false},
        {"(?:ab|a)++\\d", line + "\r\n1", false},
        {"(?:ab|a)++\\d", line + "7", true},
        {"(?:ab|a)++b", line + "\r\n1", false},
        {"(?:a+b)++\\d", line + "\r\n1", false},
        {"(?>\\w+b)\\d", line + "c1", false},
        {"(?>\\w+b)\\d", line + "1", true},
        {"(?>a\\N+b)c", line + "\r\nc1", false},
        {"(?:\\w+b)++c", line + "\r\nc", false},
        {"(ab|a)++\\d", line + "\r\n1", false},
    };
    for (const TCase& c : cases)
        for (const TGrepEncoding encoding : AllEncodings) {
            SCOPED_TRACE(testing::Message() << c.Pattern << " " << EncodingName(encoding));
            TGrepStreamSearch search(encoding, true);
            QString message;
            ASSERT_TRUE(search.Compile(QString::fromUtf8(c.Pattern), message));
            const QByteArray file = Encode(c.Text, encoding);
            TGrepMemorySource source(file);
            EXPECT_EQ(search.Search(source, file.size(), {}, message),
                      c.Found ? TGrepStreamSearch::SR_Found : TGrepStreamSearch::SR_NotFound)
                << message.toStdString();
        }
}

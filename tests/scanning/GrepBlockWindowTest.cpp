#include <gtest/gtest.h>

#include <QString>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "scanning/GrepBlockWindow.h"

using namespace trawlex;

namespace {

QByteArray Encode(const QByteArray& text, TGrepEncoding encoding) {
    if (encoding == TGrepEncoding::Binary || encoding == TGrepEncoding::Utf8)
        return text;
    QByteArray out;
    for (const QChar c : QString::fromUtf8(text)) {
        const ushort u = c.unicode();
        const char high = char(u >> 8), low = char(u & 0xFF);
        out.append(encoding == TGrepEncoding::Utf16LE ? low : high);
        out.append(encoding == TGrepEncoding::Utf16LE ? high : low);
    }
    return out;
}

const char* Name(TGrepEncoding encoding) {
    switch (encoding) {
    case TGrepEncoding::Binary:
        return "bytes";
    case TGrepEncoding::Utf8:
        return "UTF-8";
    case TGrepEncoding::Utf16LE:
        return "UTF-16 LE";
    case TGrepEncoding::Utf16BE:
        break;
    }
    return "UTF-16 BE";
}

struct TSizes {
    qint64 Block;
    qint64 Overlap;
    qint64 Keep;
};

// Valid UTF-8 texts (so every encoding decodes to the same text): runs of CRs
// and CR LF pairs of every length around the block edges, characters of every
// UTF-8 length, a text longer than many blocks, and a text shorter than one block.
std::vector<QByteArray> Texts() {
    std::vector<QByteArray> texts;
    QByteArray mixed;
    for (int i = 0; mixed.size() < 3000; ++i) {
        mixed += "line " + QByteArray::number(i);
        mixed += QByteArray(i % 7, '\r');
        mixed += i % 3 ? "\r\n" : "\n";
        mixed += i % 5 ? "\xC3\xA4\xE2\x82\xAC" : "\xF0\x9F\x98\x80";
    }
    texts.push_back(mixed);
    // Many times the text decoded at once (32 blocks): a read again from text
    // still held and from text before it.
    texts.push_back(mixed.repeated(4));
    texts.push_back(QByteArray(300, '\r') + "x\r\n" + QByteArray(90, '\r'));
    texts.push_back(QByteArray("\xE6\x97\xA5").repeated(400));
    texts.push_back("short\r\n");
    texts.push_back(QByteArray("ab\r").repeated(200) + "\r");
    // Blank lines longer than a block, after a line end.
    texts.push_back("x\r\n" + QByteArray(150, '\r') + "\r\n" + QByteArray("\r\n").repeated(300) + "\r\r-");
    texts.push_back(QByteArray("\r\r\n").repeated(200) + "\xC3\xA4" + QByteArray("\n\r").repeated(100) +
                    "\n");
    return texts;
}

const TSizes SizeChoices[] = {{64, 16, 16}, {64, 16, 40}, {100, 30, 50}, {1024, 128, 128}};
const TGrepEncoding Encodings[] = {TGrepEncoding::Binary, TGrepEncoding::Utf8, TGrepEncoding::Utf16LE,
                                   TGrepEncoding::Utf16BE};

// Checks the subject against the text: the same bytes at its offset, whole
// characters in UTF-8, and no CR or CR LF at its end before the end of the text.
void ExpectSubject(TGrepBlockWindow& window, const QByteArray& text, bool utf) {
    const qint64 at = window.TextOffset();
    const qint64 length = window.Length();
    ASSERT_LE(at + length, text.size());
    ASSERT_LE(window.NewStart(), length);
    EXPECT_EQ(QByteArray(window.Data(), length), text.mid(at, length)) << "at " << at;
    if (utf) {
        EXPECT_FALSE(at < text.size() && IsUtf8Continuation(text[at]))
            << "begins inside a character at " << at;
        EXPECT_FALSE(at + length < text.size() && IsUtf8Continuation(text[at + length]))
            << "ends inside a character at " << at + length;
    }
    EXPECT_EQ(window.IsLast(), at + length == text.size());
    if (window.IsLast() || length == 0)
        return;
    const QByteArray subject(window.Data(), length);
    EXPECT_FALSE(subject.endsWith('\r') || subject.endsWith("\r\n"))
        << "a line end ends the subject at " << at + length;
}

} // namespace

TEST(GrepBlockWindow, SubjectsFollowTheTextBlockByBlock) {
    // Each subject holds the text at its offset and begins with the kept end of
    // the one before; the new parts, one after the other, make up the text.
    for (const QByteArray& text : Texts())
        for (const TGrepEncoding encoding : Encodings)
            for (const TSizes& sizes : SizeChoices) {
                SCOPED_TRACE(testing::Message() << Name(encoding) << " block " << sizes.Block << " keep "
                                                << sizes.Keep << " text of " << text.size());
                const QByteArray file = Encode(text, encoding);
                TGrepMemorySource source(file);
                TGrepBlockWindow window;
                window.SetSizes(sizes.Block, sizes.Overlap, sizes.Keep);
                ASSERT_TRUE(window.Begin(source, encoding, file.size()));
                qint64 covered = 0;
                for (int blocks = 0;; ++blocks) {
                    ASSERT_LT(blocks, 10000);
                    ExpectSubject(window, text, encoding != TGrepEncoding::Binary);
                    EXPECT_EQ(window.TextOffset() + window.NewStart(), covered);
                    covered = window.TextOffset() + window.Length();
                    if (window.IsLast())
                        break;
                    ASSERT_TRUE(
                        window.Advance(window.Length() - std::min(window.Length(), sizes.Keep), sizes.Block));
                }
                EXPECT_EQ(covered, text.size());
            }
}

TEST(GrepBlockWindow, ReadFromStartsAtABlockStartAtOrBefore) {
    // A read again starts at the last block start at or before the asked
    // offset, holds the same text, and goes on to the end as the first read did.
    for (const QByteArray& text : Texts())
        for (const TGrepEncoding encoding : Encodings) {
            const TSizes sizes{64, 16, 24};
            SCOPED_TRACE(testing::Message() << Name(encoding) << " text of " << text.size());
            const QByteArray file = Encode(text, encoding);
            TGrepMemorySource source(file);
            TGrepBlockWindow window;
            window.SetSizes(sizes.Block, sizes.Overlap, sizes.Keep);
            ASSERT_TRUE(window.Begin(source, encoding, file.size()));
            while (!window.IsLast())
                ASSERT_TRUE(
                    window.Advance(window.Length() - std::min(window.Length(), sizes.Keep), sizes.Block));
            for (const qint64 at :
                 {qint64(0), qint64(1), text.size() / 3, text.size() / 2, text.size() - 1}) {
                SCOPED_TRACE(at);
                ASSERT_TRUE(window.ReadFrom(at));
                EXPECT_LE(window.TextOffset(), at);
                EXPECT_EQ(window.NewStart(), 0);
                qint64 covered = window.TextOffset();
                for (int blocks = 0;; ++blocks) {
                    ASSERT_LT(blocks, 10000);
                    ExpectSubject(window, text, encoding != TGrepEncoding::Binary);
                    EXPECT_EQ(window.TextOffset() + window.NewStart(), covered);
                    covered = window.TextOffset() + window.Length();
                    if (window.IsLast())
                        break;
                    ASSERT_TRUE(
                        window.Advance(window.Length() - std::min(window.Length(), sizes.Keep), sizes.Block));
                }
                EXPECT_EQ(covered, text.size());
            }
        }
}

TEST(GrepBlockWindow, BlankLinesLongerThanABlockAreReadOnce) {
    // A subject whose new text is all blank lines reads on past them: the
    // subjects stay one a block, and none ends inside the blank lines.
    const TSizes sizes{64, 16, 16};
    for (const char* unit : {"\r\n", "\r", "\r\r\n", "\n\r"})
        for (const int count : {100, 1000, 20000})
            for (const TGrepEncoding encoding : {TGrepEncoding::Binary, TGrepEncoding::Utf16BE}) {
                const QByteArray text = "x" + QByteArray(unit).repeated(count) + "y" + QByteArray(200, '-');
                SCOPED_TRACE(testing::Message() << Name(encoding) << " " << count << " of "
                                                << QByteArray(unit).toPercentEncoding().constData());
                const QByteArray file = Encode(text, encoding);
                TGrepMemorySource source(file);
                TGrepBlockWindow window;
                window.SetSizes(sizes.Block, sizes.Overlap, sizes.Keep);
                ASSERT_TRUE(window.Begin(source, encoding, file.size()));
                qint64 subjects = 1;
                qint64 matched = window.Length();
                while (!window.IsLast()) {
                    ExpectSubject(window, text, encoding != TGrepEncoding::Binary);
                    ASSERT_TRUE(
                        window.Advance(window.Length() - std::min(window.Length(), sizes.Keep), sizes.Block));
                    ++subjects;
                    matched += window.Length();
                }
                EXPECT_LE(subjects, text.size() / sizes.Block + 2);
                // Each byte is matched once as new text and at most once more as kept text.
                EXPECT_LE(matched, 2 * text.size());
            }
}

TEST(GrepBlockWindow, WhereASubjectMayEnd) {
    // Never right after a line end of the expression's convention, nor after a CR.
    struct TCase {
        QByteArray Text;
        TGrepLineEnds Ends;
        bool Utf;
        qint64 Expected;
    };
    const TCase cases[] = {
        {"ab\r\n", TGrepLineEnds::CrLf, false, 2},
        {"ab\n", TGrepLineEnds::CrLf, false, 3},
        {"a\r\r\n\n", TGrepLineEnds::CrLf, false, 5},
        {"\r\n\r\n", TGrepLineEnds::CrLf, false, 0},
        {"ab\n", TGrepLineEnds::Lf, false, 2},
        {"ab\r", TGrepLineEnds::Lf, false, 2},
        {"a\r\r\n\n", TGrepLineEnds::AnyCrLf, false, 1},
        {"ab\r\n", TGrepLineEnds::Cr, false, 4},
        {"ab\r", TGrepLineEnds::Cr, false, 2},
        {QByteArray("a\0\0", 3), TGrepLineEnds::Nul, false, 1},
        {QByteArray("a\0\0", 3), TGrepLineEnds::CrLf, false, 3},
        {"a\v\f", TGrepLineEnds::Any, false, 1},
        {"a\v\f", TGrepLineEnds::Lf, false, 3},
        {"a\xC2\x85", TGrepLineEnds::Any, true, 1},
        {"a\xC2\x85", TGrepLineEnds::Any, false, 2},
        {"a\xE2\x80\xA8\xE2\x80\xA9", TGrepLineEnds::Any, true, 1},
        {"a\xE2\x80\xA8", TGrepLineEnds::Any, false, 4},
        {"a\xE2\x80\xA8", TGrepLineEnds::CrLf, true, 4},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(LastSubjectEnd(c.Text.constData(), 0, c.Text.size(), c.Ends, c.Utf), c.Expected)
            << c.Text.toPercentEncoding().constData() << " " << int(c.Ends) << " " << c.Utf;
}

TEST(GrepBlockWindow, WhereASubjectMayEndInLongStretches) {
    // Stretches of line ends are crossed many bytes at a time: the place found
    // is still the last one, counted a place at a time, under every convention,
    // from every start, with the other characters anywhere in the stretch.
    const QByteArray pieces[] = {
        "\r\n",     "\r\n",         "\r\n", "\r",      "\n", "\n\r", "\v", "\f", QByteArray(1, '\0'),
        "\xC2\x85", "\xE2\x80\xA8", "a",    "\xC3\xA9"};
    const TGrepLineEnds conventions[] = {TGrepLineEnds::CrLf,    TGrepLineEnds::Cr,  TGrepLineEnds::Lf,
                                         TGrepLineEnds::AnyCrLf, TGrepLineEnds::Any, TGrepLineEnds::Nul};
    std::mt19937 random(26);
    for (int round = 0; round < 400; ++round) {
        QByteArray text;
        // Mostly one kind of line end, so that long runs of it occur.
        const int common = int(random() % 5);
        while (text.size() < 90)
            text += pieces[random() % 4 == 0 ? random() % std::size(pieces) : common];
        for (const TGrepLineEnds ends : conventions)
            for (const bool utf : {false, true})
                for (qint64 from = 0; from < 24; ++from) {
                    qint64 expected = from;
                    for (qint64 p = text.size(); p > from; --p)
                        if ((!utf || p == text.size() || !IsUtf8Continuation(text[p])) &&
                            MayEndSubjectAt(text.constData(), p, ends, utf)) {
                            expected = p;
                            break;
                        }
                    ASSERT_EQ(LastSubjectEnd(text.constData(), from, text.size(), ends, utf), expected)
                        << text.toPercentEncoding().constData() << " from " << from << " " << int(ends) << " "
                        << utf;
                }
    }
}

TEST(GrepBlockWindow, AdvanceKeepsWhatItIsAskedToKeep) {
    // A subject that keeps more than the usual overlap (a partial match read
    // again from its start) and grows past the buffer's first size.
    const QByteArray text = QByteArray("0123456789").repeated(100);
    TGrepMemorySource source(text);
    TGrepBlockWindow window;
    window.SetSizes(64, 16, 16);
    ASSERT_TRUE(window.Begin(source, TGrepEncoding::Binary, text.size()));
    ASSERT_TRUE(window.Advance(10, 200));
    EXPECT_EQ(window.TextOffset(), 10);
    EXPECT_EQ(window.NewStart(), 70);
    EXPECT_EQ(window.Length(), 270);
    EXPECT_EQ(QByteArray(window.Data(), window.Length()), text.mid(10, 270));
}

TEST(GrepBlockWindow, ReadErrorsAreReported) {
    class TFailingSource : public TGrepByteSource {
    public:
        qint64 Read(char*, qint64) override {
            errno = EIO;
            return -1;
        }
        bool Seek(qint64) override { return true; }
    } source;
    TGrepBlockWindow window;
    errno = 0;
    EXPECT_FALSE(window.Begin(source, TGrepEncoding::Utf16LE, 100));
    EXPECT_EQ(errno, EIO);
}

TEST(GrepBlockWindow, WhereASubjectEndsInsideLongBlankLines) {
    // After a whole line end: never between a CR and its LF, nor after a CR
    // whose next byte is not at hand; between two CRs only in a run of them.
    struct TCase {
        QByteArray Text;
        bool Utf;
        qint64 Expected;
    };
    const TCase cases[] = {
        {"\r\n\r\n", false, 4},
        {"\r\n\r", false, 2},
        {"\r\r\r", false, 2},
        {"\r\r\n", false, 3},
        {"\r", false, 0},
        {"\r\n", false, 2},
        {"\n\r\n\r", false, 3},
        {"\r\xC2\x85", true, 3},
        {"\r\xE2\x80\xA8\r", true, 4},
        {"\r\n", true, 2},
        {QByteArray(40, '\r'), false, 39},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(LastEndInsideLineEnds(c.Text.constData(), 0, c.Text.size(), c.Utf), c.Expected)
            << c.Text.toPercentEncoding().constData() << " " << c.Utf;
}

TEST(GrepBlockWindow, BlankLinesLongerThanTheBoundEndSubjectsInside) {
    // Blank lines (of any kind) beyond the bound a subject takes in end it
    // inside them, after a whole line end, so that its size stays bounded;
    // every byte is still read once as new text, and the subjects say where
    // they end so. The text starts with them, or after an "x".
    const TSizes sizes{64, 16, 16};
    const qint64 bound = 512;
    for (const char* unit : {"\r\n", "\r", "\n", "\r\r\n", "\n\r", "\xC2\x85", "\r\xE2\x80\xA8"})
        for (const TGrepEncoding encoding :
             {TGrepEncoding::Binary, TGrepEncoding::Utf8, TGrepEncoding::Utf16BE})
            for (const char* head : {"x", ""}) {
                const bool utf = encoding != TGrepEncoding::Binary;
                // Line ends of more than one byte are characters in UTF-8 only.
                if (!utf && static_cast<unsigned char>(unit[qstrlen(unit) - 1]) >= 0x80)
                    continue;
                const QByteArray text =
                    head + QByteArray(unit).repeated(3000 / qstrlen(unit)) + "y" + QByteArray(100, '-');
                SCOPED_TRACE(testing::Message() << Name(encoding) << " \"" << head << "\" then "
                                                << QByteArray(unit).toPercentEncoding().constData());
                const QByteArray file = Encode(text, encoding);
                TGrepMemorySource source(file);
                TGrepBlockWindow window;
                window.SetSizes(sizes.Block, sizes.Overlap, sizes.Keep, bound);
                window.SetLineEnds(TGrepLineEnds::Any);
                ASSERT_TRUE(window.Begin(source, encoding, file.size()));
                qint64 covered = 0;
                qint64 insides = 0;
                for (int blocks = 0;; ++blocks) {
                    ASSERT_LT(blocks, 1000);
                    const qint64 at = window.TextOffset();
                    const qint64 length = window.Length();
                    EXPECT_EQ(at + window.NewStart(), covered);
                    EXPECT_LE(length - window.NewStart(), bound);
                    if (window.EndsInsideLineEnds()) {
                        ++insides;
                        const qint64 end = at + length;
                        ASSERT_LT(end, text.size());
                        EXPECT_EQ(QByteArray(window.Data(), length), text.mid(at, length));
                        EXPECT_FALSE(text[end - 1] == '\r' && text[end] == '\n')
                            << "a CR LF parted at " << end;
                        EXPECT_FALSE(utf && IsUtf8Continuation(text[end])) << "a character parted at " << end;
                    } else {
                        ExpectSubject(window, text, utf);
                    }
                    covered = at + length;
                    if (window.IsLast())
                        break;
                    ASSERT_TRUE(window.Advance(length - std::min(length, sizes.Keep), sizes.Block));
                }
                EXPECT_EQ(covered, text.size());
                EXPECT_GE(insides, 3);
            }
}

TEST(GrepBlockWindow, BlankLinesOfMegabytesAreTakenInWhole) {
    // At the real sizes a stretch of blank lines longer than the pieces it is
    // read in goes into one subject, which ends after it; characters of more
    // than one byte end pieces in UTF-8 and UTF-16.
    for (const char* unit : {"\r\n", "\n", "\xE2\x80\xA8\r"})
        for (const TGrepEncoding encoding : Encodings) {
            const bool utf = encoding != TGrepEncoding::Binary;
            if (!utf && static_cast<unsigned char>(unit[0]) >= 0x80)
                continue;
            // Past the stretch, text enough for a subject that missed its end to reach the bound.
            const QByteArray text = "x" + QByteArray(unit).repeated(int(600000 / qstrlen(unit))) + "y\r\n" +
                                    QByteArray(1600000, 'z');
            SCOPED_TRACE(testing::Message()
                         << Name(encoding) << " " << QByteArray(unit).toPercentEncoding().constData());
            const QByteArray file = Encode(text, encoding);
            TGrepMemorySource source(file);
            TGrepBlockWindow window;
            window.SetSizes(GrepBlockSize, GrepOverlap, GrepOverlap, qint64(2) << 20);
            window.SetLineEnds(TGrepLineEnds::Any);
            ASSERT_TRUE(window.Begin(source, encoding, file.size()));
            const qint64 stretchEnd = text.indexOf('y');
            qint64 covered = 0;
            for (;;) {
                ExpectSubject(window, text, utf);
                EXPECT_FALSE(window.EndsInsideLineEnds());
                EXPECT_EQ(window.TextOffset() + window.NewStart(), covered);
                covered = window.TextOffset() + window.Length();
                EXPECT_FALSE(covered > 1 && covered < stretchEnd) << "ends inside the stretch at " << covered;
                if (window.IsLast())
                    break;
                ASSERT_TRUE(
                    window.Advance(window.Length() - std::min(window.Length(), GrepOverlap), GrepBlockSize));
            }
            EXPECT_EQ(covered, text.size());
        }
}

TEST(GrepBlockWindow, ReadFromReachesPastWhatItIsAskedToHold) {
    // A read again from a block start before a long run of CRs, asked to hold a
    // place inside the run, reads on past it though the run is held back from
    // the first subject (the matcher would otherwise start there again and again).
    const QByteArray text = "abc" + QByteArray(600, '\r') + "\n" + QByteArray(40, '-');
    TGrepMemorySource source(text);
    TGrepBlockWindow window;
    window.SetSizes(64, 16, 24, 256);
    ASSERT_TRUE(window.Begin(source, TGrepEncoding::Binary, text.size()));
    while (!window.IsLast())
        ASSERT_TRUE(window.Advance(window.Length() - std::min<qint64>(window.Length(), 24), 64));
    for (const qint64 within : {qint64(2), qint64(3), qint64(159), qint64(282), qint64(500), qint64(603)}) {
        SCOPED_TRACE(within);
        ASSERT_TRUE(window.ReadFrom(within - 2, within));
        EXPECT_LE(window.TextOffset(), within - 2);
        EXPECT_GT(window.TextOffset() + window.Length(), within);
        EXPECT_EQ(QByteArray(window.Data(), window.Length()), text.mid(window.TextOffset(), window.Length()));
    }
}

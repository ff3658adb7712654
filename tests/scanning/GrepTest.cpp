#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include "common/TempTree.h"
#include "scanning/Grep.h"
#include "scanning/GrepStream.h"

using namespace trawlex;
using trawlex::test::TTempTree;

namespace {

QByteArray Utf16(const QString& text, bool little) {
    QByteArray out;
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8);
        const char lo = char(c.unicode() & 0xFF);
        out.append(little ? lo : hi);
        out.append(little ? hi : lo);
    }
    return out;
}

const QByteArray Utf8Mark("\xEF\xBB\xBF");
const QByteArray Utf16LeMark("\xFF\xFE");
const QByteArray Utf16BeMark("\xFE\xFF");

struct TCall {
    QString Filename;
    qint64 Pos;
    qint64 Size;
};

class GrepTest : public testing::Test {
protected:
    // Searches File for the plain text or the expression, as the program sets a search up.
    bool Search(const QString& file, const QString& text, bool regExp, bool caseSensitive, bool deep,
                QString* message = nullptr) {
        TGrep grep;
        grep.SetCaseSensitive(caseSensitive);
        grep.SetDeepSearch(deep);
        if (regExp)
            grep.SetRegExPattern(text);
        else
            grep.SetNotRegExPattern(text);
        QString errMsg = QStringLiteral("not cleared");
        const bool found = grep.SearchFile(file, {}, errMsg);
        if (message)
            *message = errMsg;
        else
            EXPECT_TRUE(errMsg.isEmpty()) << errMsg.toStdString();
        return found;
    }

    TTempTree FTree;
};

} // namespace

TEST_F(GrepTest, CreateAndPatternProperties) {
    TGrep grep;
    EXPECT_FALSE(grep.CaseSensitive());
    EXPECT_FALSE(grep.DeepSearch());
    EXPECT_TRUE(grep.RegExPattern().isEmpty());
    grep.SetNotRegExPattern(QStringLiteral("a.b\\E("));
    // A "\E" in the text is closed, escaped and reopened so that it cannot end the quoting.
    EXPECT_EQ(grep.RegExPattern(), QStringLiteral("\\Qa.b\\E\\\\E\\Q(\\E"));
    EXPECT_EQ(grep.NotRegExPattern(), QStringLiteral("a.b\\E("));
    for (const char* text : {"\\E", "\\E\\E", "x\\", "\\Q", "\\", ""}) {
        grep.SetNotRegExPattern(QString::fromUtf8(text));
        EXPECT_EQ(grep.NotRegExPattern(), QString::fromUtf8(text)) << text;
    }

    struct TCase {
        const char* Pattern;
        const char* Plain;
    };
    const TCase cases[] = {
        {"\\Qabc\\E", "abc"}, {"\\qabc\\e", "abc"}, {"\\Q\\E", ""},       {"\\Q\\", "\\Q\\"},
        {"abc", "abc"},       {"\\Qabc", "\\Qabc"}, {"abc\\E", "abc\\E"},
    };
    for (const TCase& c : cases) {
        grep.SetRegExPattern(QString::fromUtf8(c.Pattern));
        EXPECT_EQ(grep.NotRegExPattern(), QString::fromUtf8(c.Plain)) << c.Pattern;
    }
}

TEST_F(GrepTest, EmptyFileIsNotFoundWithoutMessage) {
    const QString file = FTree.CreateFile(QStringLiteral("empty.txt"));
    QString message;
    EXPECT_FALSE(Search(file, QString(), true, false, true, &message));
    EXPECT_TRUE(message.isEmpty());
}

TEST_F(GrepTest, FilesThatCannotBeOpenedGiveAMessage) {
    for (const QString& name :
         {FTree.Path(QStringLiteral("missing.txt")), FTree.CreateDir(QStringLiteral("dir"))}) {
        QString message;
        EXPECT_FALSE(Search(name, QStringLiteral("x"), false, false, false, &message));
        EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot open file \"") + name + QStringLiteral("\". ")))
            << message.toStdString();
    }
    if (geteuid() != 0) {
        const QString locked = FTree.CreateFile(QStringLiteral("locked.txt"), "x");
        ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0), 0);
        QString message;
        EXPECT_FALSE(Search(locked, QStringLiteral("x"), false, false, false, &message));
        EXPECT_FALSE(message.isEmpty());
    }
}

TEST_F(GrepTest, ShortFilesAndByteOrderMarks) {
    // An optional U+0100 compiles only for the UTF searchers, where it matches
    // at once; the byte searcher finds nothing. So the answer tells which
    // searcher a file was given to.
    struct TCase {
        QByteArray Content;
        bool Utf; // first attempt in a UTF mode
    };
    const TCase cases[] = {
        {"a", false},     {"\xEF\xBB", false}, // an incomplete mark is no mark
        {Utf8Mark, true}, {Utf16LeMark, true}, {Utf16BeMark, true}, {"\xFF", false}, {"abc", false},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Content.toHex().toStdString());
        const QString file = FTree.CreateFile(QStringLiteral("f%1").arg(n++), c.Content);
        EXPECT_EQ(Search(file, QStringLiteral("\\x{100}?"), true, false, false), c.Utf);
    }
    EXPECT_TRUE(
        Search(FTree.CreateFile(QStringLiteral("one"), "a"), QStringLiteral("a"), false, true, false));
}

TEST_F(GrepTest, AByteOrderMarkIsTheEncodingsSignatureNotText) {
    // The text begins after the mark, for the attempt of the encoding it
    // announces: "^" and "\A" hold right after it, and no U+FEFF is seen there.
    const struct {
        const char* Name;
        QByteArray Content;
    } files[] = {
        {"utf-8", Utf8Mark + "abc\r\n"},
        {"utf-16 le", Utf16LeMark + Utf16(QStringLiteral("abc\r\n"), true)},
        {"utf-16 be", Utf16BeMark + Utf16(QStringLiteral("abc\r\n"), false)},
    };
    const struct {
        const char* Pattern;
        bool Deep;
        bool Found;
    } cases[] = {
        {"^abc", false, true},       {"\\Aabc", false, true},         {"(?m)^abc$", false, true},
        {"\\x{feff}", false, false}, {"^\\x{feff}abc", false, false}, {"(?<!\\x{feff})abc", false, true},
        {"\\Gabc", false, true},     {"^.abc", false, false},         {"\\x{feff}", true, false},
    };
    int n = 0;
    for (const auto& f : files) {
        const QString file = FTree.CreateFile(QStringLiteral("m%1").arg(n++), f.Content);
        for (const auto& c : cases)
            EXPECT_EQ(Search(file, QString::fromUtf8(c.Pattern), true, true, c.Deep), c.Found)
                << f.Name << " " << c.Pattern << (c.Deep ? " deep" : "");
    }
    // The byte attempt of a deep search reads the UTF-8 mark as three bytes of text.
    const QString utf8 = FTree.CreateFile(QStringLiteral("bytes"), Utf8Mark + "abc");
    EXPECT_TRUE(Search(utf8, QStringLiteral("^\\xEF\\xBB\\xBFabc$"), true, true, true));
    EXPECT_FALSE(Search(utf8, QStringLiteral("^\\xEF\\xBB\\xBFabc$"), true, true, false));
}

TEST_F(GrepTest, FileOpenForWritingIsSearched) {
    const QString name = FTree.CreateFile(QStringLiteral("open.log"), "first line\r\nsecond line\r\n");
    QFile writer(name);
    ASSERT_TRUE(writer.open(QIODevice::ReadWrite | QIODevice::Append));
    EXPECT_TRUE(Search(name, QStringLiteral("second"), false, false, false));
}

TEST_F(GrepTest, Utf16WithoutMarkNeedsDeepSearch) {
    const QString marked =
        FTree.CreateFile(QStringLiteral("le.txt"), Utf16LeMark + Utf16(QStringLiteral("xx abc"), true));
    const QString bare = FTree.CreateFile(QStringLiteral("bare.txt"), Utf16(QStringLiteral("xx abc"), true));
    const QString bigEndian =
        FTree.CreateFile(QStringLiteral("be.txt"), Utf16(QStringLiteral("xx abc"), false));
    EXPECT_TRUE(Search(marked, QStringLiteral("abc"), false, false, false));
    EXPECT_FALSE(Search(bare, QStringLiteral("abc"), false, false, false));
    EXPECT_TRUE(Search(bare, QStringLiteral("abc"), false, false, true));
    EXPECT_FALSE(Search(bigEndian, QStringLiteral("abc"), false, false, false));
    EXPECT_TRUE(Search(bigEndian, QStringLiteral("abc"), false, false, true));
}

TEST_F(GrepTest, PlainTextIsQuoted) {
    const QString file = FTree.CreateFile(QStringLiteral("t.txt"), "version a-b (1)");
    EXPECT_FALSE(Search(file, QStringLiteral("a.b"), false, false, false));
    EXPECT_TRUE(Search(file, QStringLiteral("a.b"), true, false, false));
    EXPECT_TRUE(Search(file, QStringLiteral("(1)"), false, false, false));
    EXPECT_TRUE(Search(file, QStringLiteral("A-B"), false, false, false));
    EXPECT_FALSE(Search(file, QStringLiteral("A-B"), false, true, false));

    // Plain text holding "\E" or "\Q" is matched as it stands, never read as an expression.
    const QString paths = FTree.CreateFile(QStringLiteral("p.txt"), "C:ducation and C:Education");
    EXPECT_FALSE(Search(paths, QStringLiteral("C:\\Education"), false, false, false));
    EXPECT_FALSE(Search(paths, QStringLiteral("a\\E.*"), false, false, false));
    const QString literal =
        FTree.CreateFile(QStringLiteral("l.txt"), "copied C:\\Education\\Quiz and a\\E.* here");
    for (const char* text : {"C:\\Education\\Quiz", "a\\E.*", "\\E", "\\Q"})
        EXPECT_TRUE(Search(literal, QString::fromUtf8(text), false, true, false)) << text;
}

TEST_F(GrepTest, CaseBlindFoldsAccentsOnlyInUtfModes) {
    const QString text = QStringLiteral("Caf\u00C9 \u00C0 la carte");
    const QString utf8 = FTree.CreateFile(QStringLiteral("u8.txt"), Utf8Mark + text.toUtf8());
    const QString le = FTree.CreateFile(QStringLiteral("le.txt"), Utf16LeMark + Utf16(text, true));
    const QString be = FTree.CreateFile(QStringLiteral("be.txt"), Utf16BeMark + Utf16(text, false));
    const QString bare = FTree.CreateFile(QStringLiteral("bare.txt"), text.toUtf8());
    for (const QString& file : {utf8, le, be}) {
        EXPECT_TRUE(Search(file, QStringLiteral("caf\u00E9 \u00E0"), false, false, false));
        EXPECT_FALSE(Search(file, QStringLiteral("caf\u00E9 \u00E0"), false, true, false));
    }
    // Bytes fold ASCII letters only; the deep UTF-8 attempt folds the rest.
    EXPECT_TRUE(Search(bare, QStringLiteral("CAF\u00C9"), false, false, false));
    EXPECT_FALSE(Search(bare, QStringLiteral("caf\u00E9"), false, false, false));
    EXPECT_TRUE(Search(bare, QStringLiteral("caf\u00E9"), false, false, true));
}

TEST_F(GrepTest, MatchCrossingABlockBoundaryInEveryEncoding) {
    struct TCase {
        const char* Name;
        QByteArray Mark;
        int Encoding; // 0 bytes, 1 UTF-16 LE, 2 UTF-16 BE
    };
    const TCase cases[] = {
        {"none", {}, 0}, {"utf-8", Utf8Mark, 0}, {"le", Utf16LeMark, 1}, {"be", Utf16BeMark, 2}};
    for (const TCase& c : cases) {
        // The word's first half ends the first block of text given to the matcher.
        // (The mark is no text.)
        QString text = QString(int(GrepBlockSize + GrepOverlap) - 3, u'-');
        text += QStringLiteral("needle") + QString(50000, u'-');
        const QByteArray body = c.Encoding == 0 ? text.toUtf8() : Utf16(text, c.Encoding == 1);
        const QString file = FTree.CreateFile(QString::fromUtf8(c.Name), c.Mark + body);
        SCOPED_TRACE(c.Name);
        EXPECT_TRUE(Search(file, QStringLiteral("needle"), false, true, false));
        EXPECT_TRUE(Search(file, QStringLiteral("ne+dle"), true, true, false));
        EXPECT_FALSE(Search(file, QStringLiteral("needles"), false, true, false));
    }
}

TEST_F(GrepTest, CallbackSeesProgressAndCanStop) {
    const QByteArray content(200000, 'a');
    const QString file = FTree.CreateFile(QStringLiteral("big.txt"), content);
    std::vector<TCall> calls;
    TGrep grep;
    grep.SetNotRegExPattern(QStringLiteral("b"));
    QString message = QStringLiteral("x");
    EXPECT_FALSE(grep.SearchFile(
        file,
        [&](const QString& f, qint64 pos, qint64 size) {
            calls.push_back({f, pos, size});
            return false;
        },
        message));
    EXPECT_TRUE(message.isEmpty());
    ASSERT_EQ(calls.size(), 7u); // 34,816 bytes, then five blocks of 32,768 and the rest
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].Filename, file);
        EXPECT_EQ(calls[i].Size, 200000);
        EXPECT_EQ(calls[i].Pos, std::min<qint64>(34816 + qint64(i) * 32768, 200000));
    }

    // Answering True at once ends each attempt after its first block.
    for (const bool deep : {false, true}) {
        calls.clear();
        grep.SetDeepSearch(deep);
        message = QStringLiteral("x");
        EXPECT_FALSE(grep.SearchFile(
            file,
            [&](const QString& f, qint64 pos, qint64 size) {
                calls.push_back({f, pos, size});
                return true;
            },
            message));
        EXPECT_TRUE(message.isEmpty());
        EXPECT_EQ(calls.size(), deep ? 4u : 1u);
    }
}

TEST_F(GrepTest, DeepSearchOrderFollowsTheMark) {
    // "A\0" pairs read as one-byte characters in one UTF-16 order and as
    // three-byte ones in the other (which is which depends on the mark's length),
    // so the bytes read by the first progress call tell the searchers apart: the
    // UTF-8 searcher fills its first block from 34,816 bytes, a UTF-16 searcher
    // from 32,768 bytes ("short") or from far more ("long"), after the mark
    // when it is the one of its encoding. The expression does not compile for
    // bytes, so that searcher never reads.
    struct TCase {
        QByteArray Mark;
        const char* Order;
    };
    const TCase cases[] = {
        {{}, "long utf8 short"},          // bytes, UTF-16 LE, UTF-8, UTF-16 BE
        {Utf8Mark, "utf8 short long"},    // UTF-8, bytes, UTF-16 LE, UTF-16 BE (odd mark: LE sees "\0A")
        {Utf16LeMark, "long utf8 short"}, // UTF-16 LE, bytes, UTF-8, UTF-16 BE
        {Utf16BeMark, "short long utf8"}, // UTF-16 BE, bytes, UTF-16 LE, UTF-8
    };
    QByteArray pairs;
    for (int i = 0; i < 60000; ++i)
        pairs.append("A\0", 2);
    int n = 0;
    for (const TCase& c : cases) {
        const QString file = FTree.CreateFile(QStringLiteral("d%1").arg(n++), c.Mark + pairs);
        TGrep grep;
        grep.SetDeepSearch(true);
        grep.SetRegExPattern(QStringLiteral("\\x{100}"));
        QStringList order;
        QString message;
        EXPECT_FALSE(grep.SearchFile(
            file,
            [&](const QString&, qint64 pos, qint64) {
                order << (pos == 34816 || pos == 34816 + 3 ? QStringLiteral("utf8")
                          : pos == 32768 || pos == 32768 + 2 ? QStringLiteral("short")
                          : pos > 65536  ? QStringLiteral("long")
                                         : QString::number(pos));
                return true;
            },
            message));
        EXPECT_EQ(order.join(u' '), QString::fromUtf8(c.Order)) << c.Mark.toHex().toStdString();
        EXPECT_TRUE(message.isEmpty()); // the last attempt compiled
    }
}

TEST_F(GrepTest, PatternThatDoesNotCompile) {
    const QString file = FTree.CreateFile(QStringLiteral("t.txt"), "abc");
    for (const bool deep : {false, true}) {
        QString message;
        EXPECT_FALSE(Search(file, QStringLiteral("ab(c"), true, false, deep, &message));
        EXPECT_EQ(message, QStringLiteral("missing closing parenthesis"));
    }
    // A character above a byte, which only the byte searcher cannot compile:
    // no byte text holds it, so that attempt finds nothing, and a deep search
    // goes on to the UTF attempts.
    const QString utf8 = FTree.CreateFile(QStringLiteral("u.txt"), "a\xC4\x80"
                                                                   "b");
    for (const QString* f : {&file, &utf8}) {
        QString message = QStringLiteral("not cleared");
        EXPECT_FALSE(Search(*f, QStringLiteral("a\\x{100}b"), true, true, false, &message));
        EXPECT_EQ(message, QString());
    }
    QString message;
    EXPECT_FALSE(Search(file, QStringLiteral("a\\x{100}b"), true, true, true, &message));
    EXPECT_EQ(message, QString());
    EXPECT_TRUE(Search(utf8, QStringLiteral("a\\x{100}b"), true, true, true, &message));
    EXPECT_EQ(message, QString());
}

TEST_F(GrepTest, AnAttemptThatFailsLeavesTheLaterOnesToBeMade) {
    // "(?R)" at a place before a NUL calls itself there for ever, which both
    // matchers report: the byte attempt on UTF-16 text fails, the UTF-16 LE
    // attempt finds "abc". The file could not be searched only where no
    // attempt finds a match.
    const QString file = FTree.CreateFile(QStringLiteral("w.txt"), Utf16(QStringLiteral("abc"), true));
    const QString pattern = QStringLiteral("(?=\\x00)(?R)|abc");
    QString message;
    EXPECT_TRUE(Search(file, pattern, true, true, true, &message));
    EXPECT_EQ(message, QString());
    EXPECT_FALSE(Search(file, pattern, true, true, false, &message));
    EXPECT_FALSE(message.isEmpty());
    // Where the DFA matcher finds a recursion nested at one place, the standard matcher answers.
    const QString b = FTree.CreateFile(QStringLiteral("b.txt"), "b");
    EXPECT_TRUE(Search(b, QStringLiteral("b(\\g<1>x)*?"), true, true, false, &message));
    EXPECT_EQ(message, QString());
}

TEST_F(GrepTest, TheAnswerDoesNotDependOnTheFirstPass) {
    // The first files of a search go without the first pass, later ones with
    // it: forced on and off, and as budgeted after other files or alone, each
    // file gets the same answer.
    struct TCase {
        const char* Pattern;
        QByteArray Content;
        bool Deep;
        bool Found;
    };
    const QByteArray edge(34816 - 3, '.');
    const TCase cases[] = {
        {"(?>a|ab)c", "abc", false, false},
        {"a(?>b|bc)c", "abc", false, true},
        {"(?>a|aa)ab", "aab", false, true},
        {"(?>a?"
         "?)ab",
         "ab", false, true},
        {"(*ANY)(*COMMIT)yA\\x79", Utf16BeMark + Utf16(QString::fromLatin1("y-" + edge + "yAy"), false),
         false, false},
        {"(*ANY)(*COMMIT)yA\\x79", Utf16BeMark + Utf16(QString::fromLatin1("-" + edge + "yAy"), false), false,
         true},
        {"(?:\\R(?:_y(*COMMIT)\\._\\.A)*+)|[_]", Utf8Mark + "ab\r\n_y-" + QByteArray(80, '-') + "_", true,
         false},
        {"(?:\\R(?:_y(*COMMIT)\\._\\.A)*+)|[_]", Utf8Mark + "ab_\r\n_y-" + QByteArray(80, '-'), true, true},
        {"(?:(*atomic:\\r|\\R)\\n)++", edge + "\r\n", false, true},
        {"(?:(*atomic:a|ab)c)++", edge + "abc", false, false},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Pattern);
        const QString file = FTree.CreateFile(QStringLiteral("f%1").arg(n++), c.Content);
        // Neighbours that take up the time searched without the first pass.
        QStringList neighbours;
        for (int i = 0; i < 8; ++i)
            neighbours << FTree.CreateFile(QStringLiteral("n%1-%2").arg(n).arg(i),
                                           QByteArray(60000, 'a') + "\r\n");
        for (const TGrepFirstPass mode :
             {TGrepFirstPass::Always, TGrepFirstPass::Never, TGrepFirstPass::AsBudgeted}) {
            for (const bool alone : {true, false}) {
                TGrep grep;
                grep.SetFirstPass(mode);
                grep.SetCaseSensitive(true);
                grep.SetDeepSearch(c.Deep);
                grep.SetRegExPattern(QString::fromUtf8(c.Pattern));
                QString message;
                if (!alone)
                    for (const QString& neighbour : neighbours)
                        grep.SearchFile(neighbour, {}, message);
                EXPECT_EQ(grep.SearchFile(file, {}, message), c.Found) << int(mode) << " alone " << alone;
                EXPECT_EQ(message, QString());
            }
        }
    }
}

TEST_F(GrepTest, InvalidTextAndBinaryFiles) {
    // Bytes that are no UTF-8 read as "?" in the UTF-8 searcher and as themselves for bytes.
    const QString broken = FTree.CreateFile(QStringLiteral("broken.txt"), Utf8Mark + "a\xFF"
                                                                                     "b");
    EXPECT_TRUE(Search(broken, QStringLiteral("a?b"), false, true, false));
    EXPECT_TRUE(Search(broken, QStringLiteral("a\\xFFb"), true, true, true));
    // An odd length in UTF-16 and an unpaired surrogate: "?" each.
    const QString odd = FTree.CreateFile(QStringLiteral("odd.txt"), Utf16LeMark + QByteArray("a\0b\0c", 5));
    EXPECT_TRUE(Search(odd, QStringLiteral("ab?"), false, true, false));
    const QString lone = FTree.CreateFile(QStringLiteral("lone.txt"), Utf16LeMark + QByteArray("a\0\x00\xD8"
                                                                                               "bcd\0e\0",
                                                                                               10));
    EXPECT_TRUE(Search(lone, QStringLiteral("a?"), false, true, false));
    EXPECT_TRUE(Search(lone, QStringLiteral("?\u6362de"), false, true, false));
    // Random bytes through all four searchers.
    QByteArray noise;
    unsigned seed = 1;
    for (int i = 0; i < 150000; ++i) {
        seed = seed * 1103515245 + 12345;
        noise.append(char(seed >> 16));
    }
    const QString binary = FTree.CreateFile(QStringLiteral("noise.bin"), noise);
    EXPECT_FALSE(Search(binary, QStringLiteral("needle in a haystack"), false, false, true));
    EXPECT_FALSE(Search(binary, QStringLiteral("\u00E9t\u00E9 \\w+ \u65E5\u672C"), true, false, true));
}

TEST_F(GrepTest, CatastrophicPatternIsAnsweredByTheStandardMatcher) {
    // Where a match may be (the "b"), the DFA matcher's workspace is too small
    // and the standard matcher, from the first pass's candidate, finds it; where
    // the first pass rules every match out, the answer is exact.
    const QString file = FTree.CreateFile(QStringLiteral("a.txt"), QByteArray(5000, 'a') + "b");
    QString message;
    EXPECT_TRUE(Search(file, QStringLiteral("(a|a?){200}[bc]"), true, false, true, &message));
    EXPECT_EQ(message, QString());
    // Back references, which only the standard matcher follows: the doubled word.
    const QString doubled = FTree.CreateFile(QStringLiteral("doubled.txt"), "one two two three\r\n");
    const QString single = FTree.CreateFile(QStringLiteral("single.txt"), "one two three two\r\n");
    EXPECT_TRUE(Search(doubled, QStringLiteral("\\b(\\w+)\\s+\\1\\b"), true, false, true, &message));
    EXPECT_EQ(message, QString());
    EXPECT_FALSE(Search(single, QStringLiteral("\\b(\\w+)\\s+\\1\\b"), true, false, true, &message));
    EXPECT_EQ(message, QString());
    const QString plain = FTree.CreateFile(QStringLiteral("plain.txt"), QByteArray(5000, 'a'));
    EXPECT_FALSE(Search(plain, QStringLiteral("(a|a?){200}[bc]"), true, false, true, &message));
    EXPECT_EQ(message, QString());
}

TEST_F(GrepTest, ExpressionsTheDfaMatcherWalksEndlesslyAreAnsweredAsOneWholeTextMatch) {
    // A possessive run of any code unit and a look-behind that holds nowhere
    // make each start of the DFA matcher walk the rest of the text (minutes
    // on 100 KB); the standard matcher answers them at once over the whole text.
    QByteArray text;
    for (int i = 0; text.size() < 100000; ++i)
        text += "line " + QByteArray::number(i) + ": the quick brown fox, 0x1f; yes.\r\n";
    struct TCase {
        const char* Pattern;
        QByteArray Content;
        bool Found;
    };
    const TCase cases[] = {
        {"\\C++x", text, false},
        {"\\C++x", text + "x", false},
        {"(?<![0y.\xC5\xB8K]|\\B|)", text, false},
        {"\\w++x", text, false},
        {"\\w++,", text, true},
        {"(?>\\d+)Q|fox, 0x1f; yes\\.\\r\\nline 1000:", text, true},
        {"(\\w)\\1{4}", text, false},
        {"(\\w)\\1{4}", text + "zzzzz", true},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Pattern);
        const QString file = FTree.CreateFile(QStringLiteral("q%1.txt").arg(n++), c.Content);
        for (const bool deep : {false, true}) {
            QString message;
            EXPECT_EQ(Search(file, QString::fromUtf8(c.Pattern), true, true, deep, &message), c.Found) << deep;
            EXPECT_EQ(message, QString());
        }
    }
}

TEST_F(GrepTest, FileChangingWhileRead) {
    // Shrunk after the first block: the search ends where the bytes read so
    // far end (the file is read GrepLargeReadSize bytes at a time).
    const QString file = FTree.CreateFile(QStringLiteral("grow.txt"), QByteArray(3 << 20, 'a') + "needle");
    TGrep grep;
    grep.SetNotRegExPattern(QStringLiteral("needle"));
    QString message;
    int calls = 0;
    qint64 furthest = 0;
    EXPECT_FALSE(grep.SearchFile(
        file,
        [&](const QString& f, qint64 pos, qint64) {
            if (++calls == 1) {
                EXPECT_EQ(truncate(QFile::encodeName(f).constData(), 40000), 0);
            }
            furthest = pos;
            return false;
        },
        message));
    EXPECT_TRUE(message.isEmpty());
    EXPECT_EQ(furthest, GrepLargeReadSize);
    // Grown after the first block: only the size at the start is searched.
    FTree.CreateFile(QStringLiteral("grow.txt"), QByteArray(100000, 'a'));
    calls = 0;
    EXPECT_FALSE(grep.SearchFile(
        file,
        [&](const QString& f, qint64, qint64) {
            if (++calls == 1) {
                QFile out(f);
                EXPECT_TRUE(out.open(QIODevice::Append));
                out.write(QByteArray(100000, 'b') + "needle");
            }
            return false;
        },
        message));
    EXPECT_EQ(calls, 3);
}

TEST_F(GrepTest, OneMatcherServesManyFilesAndFollowsItsSettings) {
    // The expression is compiled once per setting and reused for every file; a
    // change of pattern or case setting, and an invalid pattern, take effect at
    // the next file.
    const QString upper = FTree.CreateFile(QStringLiteral("upper.txt"), "x NEEDLE y");
    const QString lower = FTree.CreateFile(QStringLiteral("lower.txt"), "x needle y");
    const QString utf16 =
        FTree.CreateFile(QStringLiteral("utf16.txt"), QByteArray("\xFF\xFEn\0e\0e\0d\0l\0e\0", 14));
    TGrep grep;
    struct TStep {
        const char* Pattern; // null: leave as it is
        bool CaseSensitive;
        const QString* File;
        bool Found;
        bool Error;
    };
    const TStep steps[] = {
        {"needle", true, &lower, true, false},   {nullptr, true, &upper, false, false},
        {nullptr, true, &utf16, true, false},    {nullptr, false, &upper, true, false},
        {"NEE+DLE", false, &lower, true, false}, {nullptr, true, &lower, false, false},
        {"(", true, &lower, false, true},        {"(", true, &upper, false, true},
        {"x n", true, &lower, true, false},      {"x n", true, &utf16, false, false},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(testing::Message() << (step.Pattern ? step.Pattern : "same") << " " << step.CaseSensitive
                                        << " " << step.File->toStdString());
        if (step.Pattern)
            grep.SetRegExPattern(QString::fromUtf8(step.Pattern));
        grep.SetCaseSensitive(step.CaseSensitive);
        QString message;
        EXPECT_EQ(grep.SearchFile(*step.File, {}, message), step.Found);
        EXPECT_EQ(!message.isEmpty(), step.Error) << message.toStdString();
    }
}

TEST_F(GrepTest, DeepSearchRulesOutEncodingsFromTheFirstRead) {
    // While the first attempt reads the file, the literal of each further
    // attempt is looked for in the bytes as that attempt's encoding puts it
    // there, and without a literal the bytes go through that attempt's decoding
    // and first pass; attempts whose literal never occurs, or whose first pass
    // reports nothing, are not made. Every file here is larger than a block,
    // and than the texts searched without a first pass at first (a short one
    // is read again rather than have a first pass built for each encoding);
    // the word sits after the first block.
    const QString filler = QString(int(LazyFirstPassSize) + 4000, u'-');
    struct TCase {
        const char* Name;
        QByteArray Content;
        const char* Pattern;
        bool CaseSensitive;
        bool Found;
        int Reads; // whole reads of the file (a new attempt starts again at its beginning)
    };
    const TCase cases[] = {
        {"UTF-16 LE, no match", Utf16LeMark + Utf16(filler + "Wanderhorn" + filler, true), "Wanderhaus", true,
         false, 1},
        {"UTF-16 LE, no literal", Utf16LeMark + Utf16(filler + "Wanderhorn" + filler, true), "[q-z]{40}",
         true, false, 1},
        {"no mark, no literal, no match", (filler + "xyz-" + filler).toUtf8(), "[a-z]+[0-9]", true, false, 1},
        {"no mark, no literal, found as UTF-16 LE", filler.toUtf8() + Utf16("abc7", true), "[a-z]+[0-9]",
         true, true, 2},
        {"no mark, no literal, found as UTF-16 BE", filler.toUtf8() + Utf16("abc7", false), "[a-z]+[0-9]",
         true, true, 2},
        {"no mark, no literal, found as UTF-8", (filler + "\u00e4\u00e41" + filler).toUtf8(), "\\x{e4}{2}\\d",
         true, true, 2},
        {"UTF-16 BE mark, no literal, found as UTF-16 LE",
         Utf16BeMark + Utf16(filler, false) + Utf16("\u00e4\u00e41", true), "\\x{e4}{2}\\d", true, true, 2},
        {"UTF-16 LE, found as bytes", Utf16LeMark + Utf16(filler, true) + "Wanderhaus" + Utf16(filler, true),
         "Wanderhaus", true, true, 2},
        {"UTF-16 LE, found as UTF-16 BE", Utf16LeMark + Utf16(filler, true) + Utf16("WANDERHAUS", false),
         "wanderhaus", false, true, 2},
        {"UTF-16 LE, literal as bytes but no match", Utf16LeMark + Utf16(filler, true) + "Wanderhaus",
         "Wanderhaus\\d", true, false, 3},
        {"no mark, found as UTF-16 LE", filler.toUtf8() + Utf16("Wanderhaus", true), "Wanderhaus", true, true,
         2},
        {"UTF-8 mark, no match", Utf8Mark + (filler + "Wanderhorn" + filler).toUtf8(), "Wanderhaus", true,
         false, 1},
        {"short, no mark, no literal, found as UTF-16 BE", QByteArray(40000, '-') + Utf16("abc7", false),
         "[a-z]+[0-9]", true, true, 4},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = FTree.CreateFile(QStringLiteral("r%1").arg(n++), c.Content);
        TGrep grep;
        grep.SetDeepSearch(true);
        grep.SetCaseSensitive(c.CaseSensitive);
        grep.SetRegExPattern(QString::fromUtf8(c.Pattern));
        int reads = 0;
        qint64 last = -1;
        QString message;
        EXPECT_EQ(grep.SearchFile(
                      file,
                      [&](const QString&, qint64 pos, qint64) {
                          reads += pos < last || last < 0;
                          last = pos;
                          return false;
                      },
                      message),
                  c.Found);
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        EXPECT_EQ(reads, c.Reads);
    }
}

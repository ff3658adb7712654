// A searcher that compiles its first pass only when a search needs it: short
// texts searched without it, given up on and searched again with it, or with
// it from the start, all answer as one match over the whole text does.

#include <chrono>

#include <gtest/gtest.h>

#include <QString>

#include "scanning/GrepStream.h"
#include "tests/scanning/GrepReference.h"

using namespace trawlex;
using namespace std::chrono_literals;

namespace {

// No time at all: a short text is given up on at the first look at the clock.
constexpr std::chrono::microseconds GiveUpAtOnce{0};
// Never given up on in a test.
constexpr std::chrono::microseconds NeverGiveUp = std::chrono::hours(1);
// Compiled with the expression.
constexpr std::chrono::microseconds Eager{-1};

struct TLazyCase {
    const char* Pattern;
    QByteArray Text;
};

QByteArray ShortLine(const QByteArray& tail) {
    return QByteArray("ab").repeated(1500) + tail;
}

// Short texts (and one past the size searched without the first pass) with
// and without a match, for expressions the first pass takes exactly, loosened,
// or not at all, and one the standard matcher decides.
std::vector<TLazyCase> LazyCases() {
    const QByteArray longer = QByteArray("ab").repeated(int(LazyFirstPassSize / 2) + 100);
    return {
        {"hel+o", "say hello\r\n"},
        {"hel+o", "say help\r\n"},
        {"[a-z]+ing\\b", ShortLine(" sing")},
        {"[a-z]+ing\\b", ShortLine(" singer")},
        {"\\N+\\d", ShortLine("\r\n1")},
        {"\\N+\\d", ShortLine("1")},
        {"\\N+(?=\\d)", ShortLine("7")},
        {"(?>\\N+)\\d", ShortLine("\r\n1")},
        {"x(?=\\s*$)", "x" + QByteArray("\r\n").repeated(3000)},
        {"x(?=\\s*$)", "x" + QByteArray("\r\n").repeated(3000) + "y"},
        {"(?x) a+ b # c", ShortLine("aab")},
        {"\\b(\\w+)\\s+\\1\\b", "one two two three"},
        {"\\b(\\w+)\\s+\\1\\b", "one two three"},
        {"(?<=a{3})bc", "aaabc"},
        {"(?<=a{3})bc", "aabc"},
        {"hel+o", longer + "hello"},
        {"hel+o", longer},
    };
}

TGrepStreamSearch::TResult LazySearch(TGrepStreamSearch& search, const QByteArray& text,
                                      const TGrepStreamSearch::TProgress& progress = {}) {
    TGrepMemorySource source(text);
    QString message;
    const TGrepStreamSearch::TResult result = search.Search(source, text.size(), progress, message);
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    return result;
}

} // namespace

TEST(GrepLazyFirstPass, AnswersAsTheWholeTextWhateverTheBudget) {
    for (const TLazyCase& c : LazyCases())
        for (const bool caseSensitive : {true, false})
            for (const std::chrono::microseconds budget : {GiveUpAtOnce, NeverGiveUp, Eager}) {
                SCOPED_TRACE(testing::Message() << c.Pattern << " over " << c.Text.size() << " bytes, case "
                                                << caseSensitive << ", budget " << budget.count());
                const int whole = grepreference::WholeTextMatch(c.Pattern, c.Text, caseSensitive, false);
                ASSERT_GE(whole, 0);
                TGrepStreamSearch search(TGrepEncoding::Binary, caseSensitive);
                search.SetLazyFirstPass(budget);
                QString message;
                ASSERT_TRUE(search.Compile(QString::fromUtf8(c.Pattern), message)) << message.toStdString();
                // Twice: the second search of a searcher has less (or none) of the budget left.
                for (int round = 0; round < 2; ++round)
                    EXPECT_EQ(LazySearch(search, c.Text),
                              whole == 1 ? TGrepStreamSearch::SR_Found : TGrepStreamSearch::SR_NotFound);
            }
}

TEST(GrepLazyFirstPass, EveryEncodingGivenUpOnMidway) {
    // A budget that runs out while the matcher follows a line start by start:
    // the search goes back to the text's start with the first pass.
    const QByteArray line = QByteArray("ab").repeated(20000);
    const struct {
        const char* Pattern;
        QByteArray Text;
        bool Found;
    } cases[] = {
        {"[a-z]+ing\\b", line + " sing", true},
        {"[a-z]+ing\\b", line + "ing7", false},
        {"\\N+(?=\\d)", line + "7", true},
        {"\\N+(?=\\d)", line + "\r\n7", false},
    };
    for (const auto& c : cases)
        for (const TGrepEncoding encoding :
             {TGrepEncoding::Binary, TGrepEncoding::Utf8, TGrepEncoding::Utf16LE, TGrepEncoding::Utf16BE}) {
            SCOPED_TRACE(testing::Message() << c.Pattern << " encoding " << int(encoding));
            QByteArray file = c.Text;
            if (encoding == TGrepEncoding::Utf16LE || encoding == TGrepEncoding::Utf16BE) {
                const QString text = QString::fromLatin1(c.Text);
                file.clear();
                for (const QChar ch : text) {
                    const char low = char(ch.unicode() & 0xFF), high = char(ch.unicode() >> 8);
                    file.append(encoding == TGrepEncoding::Utf16LE ? low : high);
                    file.append(encoding == TGrepEncoding::Utf16LE ? high : low);
                }
            }
            TGrepStreamSearch search(encoding, true);
            search.SetLazyFirstPass(200us);
            QString message;
            ASSERT_TRUE(search.Compile(QString::fromUtf8(c.Pattern), message));
            EXPECT_EQ(LazySearch(search, file),
                      c.Found ? TGrepStreamSearch::SR_Found : TGrepStreamSearch::SR_NotFound);
        }
}

TEST(GrepLazyFirstPass, TheCallersStopIsNoRestart) {
    // Asked to stop while searching without the first pass, the search stops:
    // it does not start again with it.
    const QByteArray text = QByteArray("ab").repeated(3000) + "\r\n1";
    for (const std::chrono::microseconds budget : {GiveUpAtOnce, NeverGiveUp}) {
        SCOPED_TRACE(budget.count());
        TGrepStreamSearch search(TGrepEncoding::Binary, true);
        search.SetLazyFirstPass(budget);
        search.SetBlockSize(256, 64);
        QString message;
        ASSERT_TRUE(search.Compile("[a-z]+ing\\b", message));
        int calls = 0;
        EXPECT_EQ(LazySearch(search, text,
                             [&](qint64) {
                                 ++calls;
                                 return true;
                             }),
                  TGrepStreamSearch::SR_Stopped);
        EXPECT_EQ(calls, 1);
    }
}

TEST(GrepLazyFirstPass, MatcherGivingUpWhereTheFirstPassRulesOut) {
    // The standard matcher runs out of its limits on a text that holds
    // neither "y" nor "z"; the first pass, compiled then, rules the text out,
    // as a search with it from the start does.
    const QByteArray text = QByteArray("a").repeated(40) + "\r\n";
    for (const std::chrono::microseconds budget : {NeverGiveUp, Eager}) {
        SCOPED_TRACE(budget.count());
        TGrepStreamSearch search(TGrepEncoding::Binary, true);
        search.SetLazyFirstPass(budget);
        QString message;
        ASSERT_TRUE(search.Compile("(a|a)*\\1[yz]", message));
        EXPECT_EQ(LazySearch(search, text), TGrepStreamSearch::SR_NotFound);
        EXPECT_TRUE(search.UsesPrefilter());
    }
}

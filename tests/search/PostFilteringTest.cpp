#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <random>
#include <set>

#include <QFile>

#include "PassFixture.h"
#include "common/Printers.h"
#include "core/Messages.h"

using namespace trawlex;
using namespace trawlex::test;

namespace {

using PostFilteringTest = TPassTest;

QByteArray Id3Tagged(const QByteArray& aTitle) {
    QByteArray tag(128, '\0');
    tag.replace(0, 3, "TAG");
    tag.replace(3, aTitle.size(), aTitle);
    return QByteArray(200, 'm') + tag;
}

TEST_F(PostFilteringTest, DuplicatesOnlyKeepsEveryCopyAndNothingElse) {
    AddFile(QStringLiteral("a1"), "abc");
    AddFile(QStringLiteral("unique-size"), "abcd");
    AddFile(QStringLiteral("a2"), "abc");
    AddFile(QStringLiteral("other"), "xyz"); // same size, other contents
    AddFolder(QStringLiteral("folder"));
    AddFile(QStringLiteral("a3"), "abc");
    Settings.HashType = EHT_MD5;
    Settings.OnlyDupes = true;
    Filtering.PostFilter();
    EXPECT_EQ(Names(), (QStringList{"a1", "a2", "a3"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(List.RowData(i)->Hash, Digest("abc", EHT_MD5));
        EXPECT_EQ(List.RowData(i)->CachedIsDupe, EDupe_Yes);
        EXPECT_EQ(List.RowShade(i), TRowShade::Light);
    }
    EXPECT_EQ(Count(Digest("abc", EHT_MD5)), 3);
    EXPECT_TRUE(Sink.Statuses.contains(QStringLiteral("Removing 3 items...")));
    EXPECT_EQ(PostScript.Calls, (QStringList{"PostIncludeEx", "DoPostFiltering"}));
    EXPECT_EQ(Sink.StatusText(), QString());
}

// Files of few sizes with true copies, hard links, files differing in their
// first, a middle or their last byte, and empty files; what stays must be
// exactly the files with a byte-for-byte twin among the rows, each showing
// the hash of its whole contents.
TEST_F(PostFilteringTest, DuplicatesOnlyAgreesWithAByteComparison) {
    std::mt19937 random(12345);
    const qsizetype sizes[] = {0, 1, 100, 4096, 8192, 8193, 20000, (1 << 20) + 3};
    QList<QByteArray> originals;
    for (int i = 0; i < 24; ++i) {
        const qsizetype size = sizes[random() % std::size(sizes)];
        QByteArray bytes(size, Qt::Uninitialized);
        for (auto& b : bytes)
            b = char(random() % 4); // few values: equal prefixes are common
        originals << bytes;
    }
    int n = 0;
    for (const QByteArray& original : originals) {
        QByteArray content = original;
        const QString name = QStringLiteral("d%1/f%2").arg(n % 3).arg(n);
        ++n;
        switch (random() % 6) {
        case 0: // a copy of an earlier file
            content = originals[int(random() % originals.size())];
            break;
        case 1: // one byte changed
            if (!content.isEmpty())
                content[qsizetype(random() % content.size())] ^= 0x40;
            break;
        case 2: // the last byte changed
            if (!content.isEmpty())
                content[content.size() - 1] ^= 1;
            break;
        default:
            break;
        }
        AddFile(name, content);
        if (random() % 4 == 0) {
            const QString linked = QStringLiteral("links/l%1").arg(n);
            QDir().mkpath(Tree.Path(QStringLiteral("links")));
            ASSERT_EQ(::link(EncodeFileName(Tree.Path(name)).constData(),
                             EncodeFileName(Tree.Path(linked)).constData()),
                      0);
            AddFile(linked);
        }
        if (random() % 5 == 0)
            AddFile(name + QStringLiteral(".copy"), content);
    }
    AddFolder(QStringLiteral("folder"));

    // The brute force: a file stays when another row's file has the same bytes.
    std::map<QString, QByteArray> contents;
    for (int i = 0; i < List.RowCount(); ++i) {
        QFile file(List.RowData(i)->Filename);
        if (file.open(QIODevice::ReadOnly))
            contents[List.RowData(i)->Filename] = file.readAll();
    }
    QStringList expected;
    for (int i = 0; i < List.RowCount(); ++i) {
        const TTreeData* a = List.RowData(i);
        if (a->Attr & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        for (int j = 0; j < List.RowCount(); ++j)
            if (j != i && !(List.RowData(j)->Attr & FILE_ATTRIBUTE_DIRECTORY) &&
                contents[List.RowData(j)->Filename] == contents[a->Filename]) {
                expected << a->Filename.mid(Tree.Root().size());
                break;
            }
    }
    ASSERT_GE(expected.size(), 6);
    ASSERT_LT(expected.size(), List.RowCount() - 6);

    Settings.HashType = EHT_SHA2;
    Settings.OnlyDupes = true;
    // Alone and reading ahead on threads, over the same rows.
    std::vector<std::unique_ptr<TTreeData>> rows;
    for (int i = 0; i < List.RowCount(); ++i) {
        rows.push_back(std::make_unique<TTreeData>());
        rows.back()->Filename = List.RowData(i)->Filename;
        rows.back()->CachedSize = List.RowData(i)->CachedSize;
        rows.back()->Attr = List.RowData(i)->Attr;
    }
    for (const int threads : {1, 4}) {
        List.Clear();
        Run.HashValues().Clear();
        for (const auto& row : rows)
            AddRow(row->Filename, row->CachedSize, row->Attr);
        Hashes.SetHashThreads(threads);
        Filtering.PostFilter();
        EXPECT_EQ(Names(), expected) << threads;
        for (int i = 0; i < List.RowCount(); ++i) {
            const TTreeData* data = List.RowData(i);
            EXPECT_EQ(data->Hash, Digest(contents[data->Filename], EHT_SHA2)) << data->Filename.toStdString();
            EXPECT_EQ(Count(data->Hash),
                      std::count_if(expected.begin(), expected.end(), [&](const QString& e) {
                          return contents[Tree.Path(e)] == contents[data->Filename];
                      }));
        }
    }
}

TEST_F(PostFilteringTest, AbortWhileHashingRemovesNothingAndSkipsTheOtherPasses) {
    // A file proven unique by its first bytes is passed over; the abort that
    // comes later must leave what hashing every file in order would have left.
    for (const int threads : {1, 4}) {
        List.Clear();
        Hashes.SetHashThreads(threads);
        PostScript.Calls.clear();
        TTreeData* unique = AddFile(QStringLiteral("unique"), QByteArray(3 << 20, 'u'));
        TTreeData* copy1 = AddFile(QStringLiteral("copy1"), QByteArray(3 << 20, 'c'));
        TTreeData* copy2 = AddFile(QStringLiteral("copy2"), QByteArray(3 << 20, 'c'));
        TTreeData* small = AddFile(QStringLiteral("small"), "s");
        for (TTreeData* data : {unique, copy1, copy2, small}) {
            data->Hash = QStringLiteral("OLD");
            data->CachedIsDupe = EDupe_Yes;
        }
        Settings.HashType = EHT_MD5;
        Settings.OnlyDupes = true;
        Settings.SearchString = QStringLiteral("x");
        PostScript.PostIncludeExAnswer = true;
        PostScript.List = std::make_shared<TFakeFileList>(EFLT_FullPath, QStringList{});
        // The user aborts once copy1 is hashed.
        Sink.AbortAtPump = [&] { return copy1->Hash != QStringLiteral("OLD"); };
        Filtering.PostFilter();
        EXPECT_EQ(List.RowCount(), 4);
        EXPECT_EQ(unique->Hash, QString());
        EXPECT_EQ(unique->CachedIsDupe, EDupe_Yes);
        for (const TTreeData* data : {copy1, copy2, small})
            EXPECT_EQ(data->Hash, QStringLiteral("OLD")) << data->Filename.toStdString();
        EXPECT_EQ(Run.HashValues().Count(), 0);
        EXPECT_TRUE(PostScript.Calls.isEmpty());
        // The next pass starts with no abort pending.
        ASSERT_TRUE(Run.RunAbortablePass([] {}));
        Sink.AbortAtPump = nullptr;
    }
}

TEST_F(PostFilteringTest, RemovalInBatchesOfTenThousand) {
    // Rows of distinct sizes have no duplicate; two copies stay, one at each end.
    AddFile(QStringLiteral("first"), "dup");
    for (int i = 0; i < 25000; ++i)
        AddRow(Tree.Path(QStringLiteral("none%1").arg(i)), 100 + i);
    AddFile(QStringLiteral("last"), "dup");
    Settings.HashType = EHT_SHA2;
    Settings.OnlyDupes = true;
    Filtering.PostFilter();
    EXPECT_EQ(Names(), (QStringList{"first", "last"}));
    EXPECT_EQ(Sink.Statuses.filter(QStringLiteral("Removing")),
              (QStringList{"Removing 10000 items...", "Removing 10000 items...", "Removing 5000 items..."}));
}

TEST_F(PostFilteringTest, ContentSearch) {
    const struct {
        const char* Name;
        QByteArray Content;
        bool Stays;
    } files[] = {
        {"match.txt", "a needle here", true},
        {"NEEDLE.txt", "nothing", false},
        {"empty.txt", "", false},
        {"upper.txt", "NEEDLE", true},
    };
    for (const auto& f : files)
        AddFile(QLatin1String(f.Name), f.Content);
    AddFolder(QStringLiteral("needle"));                 // folders never hold the text
    AddRow(Tree.Path(QStringLiteral("missing.txt")), 5); // cannot be searched
    AddRow(MakeFifo(QStringLiteral("needle.fifo")), 0);  // never opened
    AddRow(MakeSocket(QStringLiteral("needle.sock")), 0);
    // Entries that became links after the walk: never read through, no failure.
    AddRow(Tree.CreateSymlink(QStringLiteral("needle-link"), Tree.Path(QStringLiteral("match.txt"))), 0);
    AddRow(Tree.CreateSymlink(QStringLiteral("needle-fifo-link"), Tree.Path(QStringLiteral("needle.fifo"))),
           0);
    AddRow(Tree.CreateSymlink(QStringLiteral("needle-dangling"), Tree.Path(QStringLiteral("gone"))), 0);
    Settings.SearchString = QStringLiteral("needle");
    Filtering.PostFilter();
    EXPECT_EQ(Names(), (QStringList{"match.txt", "upper.txt"}));
    EXPECT_EQ(Messages.Warnings, QStringList{"1 file(s) could not be searched"});
    EXPECT_TRUE(Sink.Statuses.contains("Searching " + Tree.Path(QStringLiteral("needle/")) + "..."));
    EXPECT_TRUE(Sink.Statuses.contains("Searching " + Tree.Path(QStringLiteral("NEEDLE.txt")) + "..."));
    EXPECT_EQ(Sink.ProgressPosition(), 11);
}

// Everything a content pass leaves: rows in order, messages, progress.
struct TContentOutcome {
    QStringList Names;
    QStringList Warnings;
    QStringList Notices;
    int Progress = 0;
    bool operator==(const TContentOutcome&) const = default;
};

void PrintTo(const TContentOutcome& aOutcome, std::ostream* aOut) {
    *aOut << (aOutcome.Names.join(u'|') + QStringLiteral(" / ") + aOutcome.Warnings.join(u'|') +
              QStringLiteral(" / ") + aOutcome.Notices.join(u'|'))
                 .toStdString()
          << " / " << aOutcome.Progress;
}

TEST_F(PostFilteringTest, WorkersGiveWhatOneThreadGivesOnAHostileTree) {
    const QByteArray bomUtf8 = "\xEF\xBB\xBF";
    auto utf16 = [](const QString& aText, bool aLittle) {
        QByteArray bytes = aLittle ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (const QChar c : aText) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            bytes.append(aLittle ? lo : hi).append(aLittle ? hi : lo);
        }
        return bytes;
    };
    const QByteArray big = QByteArray(300 << 10, 'x');
    const QByteArray huge = QByteArray(3 << 20, 'x');
    AddFile(QStringLiteral("a-plain"), "a needle");
    AddFile(QStringLiteral("b-utf8"), bomUtf8 + "n\xC3\xA4 needle");
    AddFile(QStringLiteral("c-utf16le"), utf16(QStringLiteral("some needle"), true));
    AddFile(QStringLiteral("d-utf16be"), utf16(QStringLiteral("no match"), false));
    AddFile(QStringLiteral("e-binary"), QByteArray("\0\1\2needle\xFF", 10));
    AddFile(QStringLiteral("f-vanishing"), "needle");
    AddFile(QStringLiteral("g-shortened"), huge + "needle");
    AddRow(MakeFifo(QStringLiteral("h-fifo")), 0, FILE_ATTRIBUTE_SYSTEM);
    AddRow(MakeFifo(QStringLiteral("i-fifo-since")), 0);
    AddFile(QStringLiteral("j-unreadable"), "needle");
    AddRow(Tree.CreateSymlink(QStringLiteral("k-link"), Tree.Path(QStringLiteral("a-plain"))), 0);
    AddRow(Tree.CreateSymlink(QStringLiteral("l-link"), Tree.Path(QStringLiteral("a-plain"))), 0,
           FILE_ATTRIBUTE_REPARSE_POINT);
    AddRow(Tree.CreateSymlink(QStringLiteral("m-dangling"), Tree.Path(QStringLiteral("gone"))), 0);
    AddFolder(QStringLiteral("n-needle"));
    AddFile(QStringLiteral("o-empty"), "");
    AddFile(QStringLiteral("p-late"), big + big + "needle");
    for (int i = 0; i < 12; ++i)
        AddFile(QStringLiteral("q%1").arg(i, 2, 10, QChar(u'0')), i % 3 ? "needle" : "pin");
    const QStringList originals = Names();
    struct TRow {
        QString Name;
        std::int64_t Size;
        std::uint32_t Attr;
    };
    std::vector<TRow> rows;
    for (int i = 0; i < List.RowCount(); ++i)
        rows.push_back({List.RowData(i)->Filename, List.RowData(i)->CachedSize, List.RowData(i)->Attr});
    Settings.SearchString = QStringLiteral("needle");
    Settings.IsDeepSearch = true;
    ::chmod(EncodeFileName(Tree.Path(QStringLiteral("j-unreadable"))).constData(), 0);

    // No row before these two lacks contents: their jobs are their rows.
    const int vanishing = int(originals.indexOf(QStringLiteral("f-vanishing")));
    const int shortened = int(originals.indexOf(QStringLiteral("g-shortened")));
    const auto run = [&](int aThreads) {
        List.Clear();
        for (const TRow& row : rows)
            AddRow(row.Name, row.Size, row.Attr);
        Tree.CreateFile(QStringLiteral("f-vanishing"), "needle");
        Tree.CreateFile(QStringLiteral("g-shortened"), huge + "needle");
        Messages.Warnings.clear();
        Messages.Notices.clear();
        std::mutex mutex;
        std::condition_variable changed;
        std::set<int> done;
        Filtering.SetContentThreads(aThreads);
        Filtering.SetContentHook([&](int aJob, const QString&, qint64 aPos) {
            // Every other job waits until the one after it has finished.
            if (aThreads > 1 && aPos == TContentSearchPass::Started && aJob % 2 == 0) {
                std::unique_lock lock(mutex);
                changed.wait_for(lock, std::chrono::seconds(5), [&] { return done.count(aJob + 1) > 0; });
            }
            if (aPos == TContentSearchPass::Finished) {
                std::lock_guard lock(mutex);
                done.insert(aJob);
                changed.notify_all();
            }
            // The file goes after the walk, and another is cut short during the read.
            if (aJob == vanishing && aPos == TContentSearchPass::Started)
                QFile::remove(Tree.Path(QStringLiteral("f-vanishing")));
            if (aJob == shortened && aPos >= 0)
                ::truncate(EncodeFileName(Tree.Path(QStringLiteral("g-shortened"))).constData(), 100);
        });
        Filtering.PostFilter();
        return TContentOutcome{Names(), Messages.Warnings, Messages.Notices, Sink.ProgressPosition()};
    };
    const TContentOutcome single = run(1);
    // The superuser reads any file.
    const bool root = ::geteuid() == 0;
    QStringList found{"a-plain", "b-utf8", "c-utf16le", "e-binary", "j-unreadable", "p-late", "q01",
                      "q02",     "q04",    "q05",       "q07",      "q08",          "q10",    "q11"};
    if (!root)
        found.removeOne(QStringLiteral("j-unreadable"));
    EXPECT_EQ(single.Names, found);
    EXPECT_EQ(single.Warnings, QStringList{QStringLiteral("%1 file(s) could not be searched").arg(root ? 1 : 2)});
    for (const int threads : {2, 3, 8})
        EXPECT_EQ(run(threads), single) << threads << " threads";
}

// The files a walk finds are searched while it goes on; the rows, their
// order, the messages and the progress are those of one thread searching
// after the walk, whatever order the workers finish in.
TEST_F(PostFilteringTest, FilesSearchedDuringTheWalkGiveWhatOneThreadGives) {
    const QByteArray huge = QByteArray(3 << 20, 'x');
    const QByteArray utf16le("\xFF\xFEn\0e\0e\0d\0l\0e\0", 14);
    const struct {
        const char* Name;
        QByteArray Content;
    } files[] = {
        {"a-plain", "a needle"},
        {"b-utf8", "\xEF\xBB\xBFn\xC3\xA4 needle"},
        {"c-utf16le", utf16le},
        {"d-utf16le-no-mark", utf16le.mid(2)},
        {"e-binary", QByteArray("\0\1\2needle\xFF", 10)},
        {"f-vanishing", "needle"},
        {"g-shortened", huge + "needle"},
        {"h-unreadable", "needle"},
        {"i-empty", ""},
        {"j-none", "no match"},
        {"sub/k-deep", "needle"},
        {"sub/l-none", "pin"},
        {"sub/m-late", huge + "needle"},
    };
    const auto makeTree = [&] {
        for (const auto& f : files)
            Tree.CreateFile(QLatin1String(f.Name), f.Content);
        ::chmod(EncodeFileName(Tree.Path(QStringLiteral("h-unreadable"))).constData(), 0);
    };
    makeTree();
    for (int i = 0; i < 10; ++i)
        Tree.CreateFile(QStringLiteral("n%1").arg(i), i % 3 ? "needle" : "pin");
    MakeFifo(QStringLiteral("o-fifo"));
    Tree.CreateSymlink(QStringLiteral("p-link"), Tree.Path(QStringLiteral("a-plain")));
    Tree.CreateSymlink(QStringLiteral("q-dangling"), Tree.Path(QStringLiteral("gone")));
    Tree.CreateDir(QStringLiteral("r-needle"));
    // Every entry but the links and folders is searched, the FIFO too.
    const int contentFiles = int(std::size(files)) + 10 + 1;
    Settings.SearchString = QStringLiteral("needle");
    Settings.IsDeepSearch = true;
    Session.SetScriptRunners(&PostScript);

    const auto run = [&](int aThreads) {
        makeTree();
        Messages.Warnings.clear();
        Messages.Notices.clear();
        std::mutex mutex;
        std::condition_variable changed;
        std::set<int> done;
        std::atomic<int> walking{1};
        std::atomic<int> finishedInWalk{0};
        Filtering.SetContentThreads(aThreads);
        Filtering.SetContentHook([&](int aJob, const QString& aName, qint64 aPos) {
            // Once the walk is over (a single worker may search during it),
            // every other job waits until the one after it has finished.
            if (aThreads > 1 && !walking && aPos == TContentSearchPass::Started && aJob % 2 == 0 &&
                aJob + 1 < contentFiles) {
                std::unique_lock lock(mutex);
                changed.wait_for(lock, std::chrono::seconds(5), [&] { return done.count(aJob + 1) > 0; });
            }
            if (aPos == TContentSearchPass::Finished) {
                std::lock_guard lock(mutex);
                done.insert(aJob);
                finishedInWalk += walking.load();
                changed.notify_all();
            }
            // A file goes after the walk found it, and another is cut short during the read.
            if (aName.endsWith(QStringLiteral("f-vanishing")) && aPos == TContentSearchPass::Started)
                QFile::remove(aName);
            if (aName.endsWith(QStringLiteral("g-shortened")) && aPos >= 0)
                ::truncate(EncodeFileName(aName).constData(), 100);
        });
        // The walk's last entry waits for a search to finish: with workers,
        // files are searched while the walk goes on.
        int entries = 0;
        const int allEntries = contentFiles + 4; // and the links and folders
        PostScript.Include = [&](const TTreeData&) {
            if (++entries == allEntries) {
                std::unique_lock lock(mutex);
                changed.wait_for(lock, std::chrono::seconds(aThreads > 1 ? 5 : 0), [&] { return !done.empty(); });
                walking = 0;
            }
            return true;
        };
        EXPECT_TRUE(Run.RunSearch(true));
        EXPECT_EQ(entries, allEntries);
        if (aThreads > 1) {
            EXPECT_GT(finishedInWalk.load(), 0) << "nothing searched during the walk";
        }
        TContentOutcome outcome{Names(), Messages.Warnings, Messages.Notices, Sink.ProgressPosition()};
        outcome.Names.sort(); // the run sorts its rows; they are compared as a set
        return outcome;
    };
    const TContentOutcome single = run(1);
    const bool root = ::geteuid() == 0;
    QStringList found{"a-plain", "b-utf8", "c-utf16le", "d-utf16le-no-mark", "e-binary", "h-unreadable",
                      "n1",      "n2",     "n4",        "n5",                "n7",       "n8",
                      "sub/k-deep", "sub/m-late"};
    if (!root)
        found.removeOne(QStringLiteral("h-unreadable"));
    found.sort();
    EXPECT_EQ(single.Names, found);
    EXPECT_EQ(single.Warnings, QStringList{QStringLiteral("%1 file(s) could not be searched").arg(root ? 1 : 2)});
    for (const int threads : {2, 3, 8})
        EXPECT_EQ(run(threads), single) << threads << " threads";
}

// A stop during the walk ends the searches begun meanwhile, also inside a long file.
TEST_F(PostFilteringTest, AStopDuringTheWalkEndsTheSearchesBegun) {
    const qint64 size = (64 << 20) + 6;
    Tree.CreateFile(QStringLiteral("long"), QByteArray(64 << 20, 'x') + "needle");
    for (int i = 0; i < 3; ++i)
        Tree.CreateFile(QStringLiteral("short%1").arg(i), "needle");
    Settings.SearchString = QStringLiteral("needle");
    Session.SetScriptRunners(&PostScript);
    std::atomic<qint64> furthest{0};
    std::atomic<bool> stopGiven{false};
    Filtering.SetContentThreads(3);
    Filtering.SetContentHook([&](int, const QString& aName, qint64 aPos) {
        if (!aName.endsWith(QStringLiteral("long")) || aPos < 0)
            return;
        furthest = std::max(furthest.load(), aPos);
        // The search goes on only once the stop is given.
        for (int k = 0; !stopGiven && k < 10000; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // The script stops the search at the walk's last entry, once the long file is being read.
    int entries = 0;
    PostScript.Include = [&](const TTreeData&) {
        if (++entries == 4) {
            for (int k = 0; furthest.load() == 0 && k < 5000; ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            PostScript.Aborted = true;
            stopGiven = true;
        }
        return true;
    };
    Run.RunSearch(true);
    EXPECT_EQ(entries, 4);
    EXPECT_GT(furthest.load(), 0);
    // The file was left long before its end.
    EXPECT_LT(furthest.load(), size / 2);
    EXPECT_TRUE(Messages.Warnings.isEmpty());
}

TEST_F(PostFilteringTest, AStopIsHeardInsideALongFile) {
    // The third file holds the text only at its end, well past the first block.
    const qint64 size = (8 << 20) + 6;
    for (int i = 0; i < 5; ++i)
        Tree.CreateFile(QStringLiteral("f%1").arg(i), i == 2 ? QByteArray(8 << 20, 'x') + "needle" : "needle");
    Settings.SearchString = QStringLiteral("needle");
    // Every wait lets events run.
    Filtering.SetClock([this] { return ClockMs += TPostFiltering::PumpIntervalMs; });
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        List.Clear();
        for (int i = 0; i < 5; ++i)
            AddFile(QStringLiteral("f%1").arg(i));
        std::atomic<bool> aborted{false};
        std::atomic<qint64> furthest{0};
        // The user aborts while the third file's progress shows.
        Sink.AbortAtPump = [&] {
            if (Sink.StatusText().contains(QStringLiteral("f2, ")))
                aborted = true;
            return aborted.load();
        };
        Filtering.SetContentThreads(threads);
        Filtering.SetContentHook([&](int aJob, const QString&, qint64 aPos) {
            if (aJob != 2 || aPos < 0)
                return;
            furthest = std::max(furthest.load(), aPos);
            // A worker goes on only once the abort is given.
            for (int k = 0; threads > 1 && !aborted && k < 10000; ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        Filtering.PostFilter();
        EXPECT_TRUE(aborted);
        EXPECT_EQ(Names(), (QStringList{"f0", "f1"}));
        EXPECT_TRUE(Messages.Warnings.isEmpty());
        EXPECT_TRUE(PostScript.Calls.isEmpty());
        // The file was left long before its end.
        EXPECT_LT(furthest.load(), size / 2);
        // The next round starts without the abort.
        Sink.AbortAtPump = nullptr;
        ASSERT_TRUE(Run.RunAbortablePass([] {}));
        PostScript.Calls.clear();
    }
}

TEST_F(PostFilteringTest, TagsAndVersionsOfAllOrTheSelectedRows) {
    TTreeData* song = AddFile(QStringLiteral("song.MP3"), Id3Tagged("Title"));
    TTreeData* untagged = AddFile(QStringLiteral("plain.mp3"), "no tag");
    TTreeData* other = AddFile(QStringLiteral("tagged.txt"), Id3Tagged("Not read"));
    TTreeData* fifo = AddRow(MakeFifo(QStringLiteral("pipe.mp3")), 0);
    TTreeData* folder = AddFolder(QStringLiteral("dir.mp3"));
    // Gone since the walk: no tag, and a notice, unlike a file without one.
    TTreeData* gone = AddRow(Tree.Path(QStringLiteral("gone.mp3")), 300);
    untagged->MP3 = std::make_unique<TID3v1Tag>(); // an earlier tag goes
    Settings.GetMp3 = true;
    Settings.GetVersion = true;
    Filtering.PostFilter();
    EXPECT_EQ(List.RowCount(), 6);
    ASSERT_TRUE(song->MP3);
    EXPECT_EQ(QByteArray(song->MP3->Title), QByteArray("Title"));
    EXPECT_FALSE(untagged->MP3);
    EXPECT_FALSE(other->MP3);
    EXPECT_FALSE(fifo->MP3);
    EXPECT_FALSE(gone->MP3);
    for (const TTreeData* data : {song, untagged, other, fifo, gone})
        EXPECT_EQ(data->Version, SNotAvailable);
    EXPECT_EQ(folder->Version, QString());
    EXPECT_TRUE(Messages.Warnings.isEmpty());
    EXPECT_EQ(Messages.Notices, QStringList("The file \"" + gone->Filename +
                                            "\" could not be read: No such file or directory"));
    EXPECT_TRUE(Sink.Statuses.contains("Getting MP3 data for " + song->Filename + "..."));
    EXPECT_TRUE(Sink.Statuses.contains("Getting version data for " + other->Filename + "..."));

    // The row commands: the selected rows only.
    song->MP3.reset();
    other->Version.clear();
    song->Version.clear();
    Selected = {2};
    EXPECT_EQ(Filtering.RowPass(false, true, true, true), 0);
    EXPECT_FALSE(song->MP3);
    EXPECT_EQ(song->Version, QString());
    EXPECT_EQ(other->Version, SNotAvailable);
    EXPECT_EQ(Sink.ProgressMax(), 1);
}

TEST_F(PostFilteringTest, ScriptListKeepsTheNamedRows) {
    const struct {
        TFileListType Type;
        QStringList Listed; // relative to the tree, or bare names
        bool Answer;
        QStringList Stay;
    } cases[] = {
        {EFLT_FullPath, {"a.txt", "SUB/"}, true, {"a.txt", "sub/"}},
        // A folder row is kept by its bare name, without path and delimiter.
        {EFLT_JustFilenames, {"sub", "B.TXT"}, true, {"sub/", "sub/b.txt"}},
        {EFLT_None, {"a.txt"}, true, {"a.txt", "sub/", "sub/b.txt"}},
        {EFLT_FullPath, {"a.txt"}, false, {"a.txt", "sub/", "sub/b.txt"}},
        {EFLT_FullPath, {}, true, {"a.txt", "sub/", "sub/b.txt"}},
    };
    for (const auto& c : cases) {
        List.Clear();
        AddFile(QStringLiteral("a.txt"));
        AddFolder(QStringLiteral("sub"));
        AddFile(QStringLiteral("sub/b.txt"));
        QStringList listed;
        for (const QString& name : c.Listed)
            listed << (c.Type == EFLT_JustFilenames ? name : Tree.Root() + name);
        PostScript.PostIncludeExAnswer = c.Answer;
        PostScript.List = std::make_shared<TFakeFileList>(c.Type, listed);
        Filtering.PostFilter();
        EXPECT_EQ(Names(), c.Stay) << c.Type << " " << c.Listed.join(',').toStdString();
    }
}

TEST_F(PostFilteringTest, PostIncludeDecidesRowByRowWithAStatusEachSecond) {
    for (int i = 0; i < 6; ++i)
        AddFile(QStringLiteral("f%1").arg(i));
    PostScript.DoPostFilteringAnswer = true;
    PostScript.PostInclude = [&](const TTreeData& aData) {
        ClockMs += 500;
        return !aData.Filename.endsWith(u'1') && !aData.Filename.endsWith(u'4');
    };
    Filtering.PostFilter();
    EXPECT_EQ(Names(), (QStringList{"f0", "f2", "f3", "f5"}));
    // Rows met at 0, 500, 1000 (shown), 1500, 2000 (shown) and 2500 ms.
    const QStringList shown = Sink.Statuses.filter(QStringLiteral("PostInclude: "));
    EXPECT_EQ(shown, (QStringList{"PostInclude: " + Tree.Path(QStringLiteral("f2")) + "...",
                                  "PostInclude: " + Tree.Path(QStringLiteral("f4")) + "..."}));
    EXPECT_EQ(PostScript.Calls.count(QStringLiteral("PostInclude")), 6);
    EXPECT_EQ(Sink.Statuses.mid(Sink.Statuses.indexOf(QStringLiteral("DoPostFiltering..."))).last(),
              QString());

    // A script that does not run, or aborts, leaves the rows alone.
    PostScript.DoPostFilteringAnswer = false;
    Filtering.PostFilter();
    EXPECT_EQ(List.RowCount(), 4);
}

} // namespace

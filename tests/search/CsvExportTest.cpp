// The CSV export: field texts of every column, the exact bytes of a part,
// the split into numbered parts, the base path, the question afterwards and
// failures that leave no cut-off file.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "common/ChildProcess.h"
#include "common/Printers.h"
#include "common/TempTree.h"
#include "core/CommandLine.h"
#include "platform/FileTimes.h"
#include "platform/PathCodec.h"
#include "platform/ProcessSession.h"
#include "search/CsvExport.h"
#include "search/MessageSink.h"
#include "search/SearchFakes.h"
#include "search/SearchSession.h"

namespace trawlex {
namespace {

using test::TFakeProgressSink;
using test::TTempTree;

class TFakeMessages : public TMessageSink {
public:
    QStringList Shown;
    int Answer = mrNo;
    int AskUser(const QString& aMessage, TMsgDlgButtons, int, TMsgDlgType, int aHelpContext) override {
        Shown << QStringLiteral("ask %1: %2").arg(aHelpContext).arg(aMessage);
        return Answer;
    }
    void ShowError(const QString& aText, const std::exception* aError) override {
        Shown << QStringLiteral("error: ") + aText +
                     (aError ? QStringLiteral(": ") + aError->what() : QString());
    }
    void ShowLibraryError(const QString& aText) override { Shown << aText; }
    void ShowWarning(const QString& aText) override { Shown << aText; }
    void ShowPrefixedWarning(const QString&, const QString& aText) override { Shown << aText; }
};

// 2024-03-05 14:07:09 UTC (15:07:09 in Berlin, where the tests run).
const FILETIME SomeTime = FileTimeFromUnix(1709647629, 0);

std::unique_ptr<TTreeData> Row(const QString& aName, std::int64_t aSize = 0, std::uint32_t aAttr = 0) {
    auto data = std::make_unique<TTreeData>();
    data->Filename = aName;
    data->CachedSize = aSize;
    data->Attr = aAttr;
    data->TimeCreation = 0;
    data->TimeLastWrite = SomeTime;
    data->TimeLastAccess = FileTimeFromUnix(1709596800 - 3600, 0); // midnight in Berlin
    return data;
}

void SetField(char* aField, std::size_t aSize, const char* aText) {
    std::memset(aField, 0, aSize);
    std::memcpy(aField, aText, std::min(aSize, std::strlen(aText)));
}

class CsvExport : public ::testing::Test {
protected:
    TTempTree Tree;
    TSearchSettings Settings;
    TFakeMessages Messages;
    TSearchSession Session{Settings, std::make_unique<TFakeProgressSink>(), Messages};
    TResultRows& Rows = Session.Rows();
    TFakeProgressSink& Sink = static_cast<TFakeProgressSink&>(Session.Sink());
    TCsvExport& Export = Session.Export();
    QStringList Opened;

    void SetUp() override {
        Export.SetFileOpener([this](const QString& aFileName) { Opened << aFileName; });
    }

    QString ReadCsv(const QString& aFileName) {
        QFile file(aFileName);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << aFileName.toStdString();
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith("\xFF\xFE")) << aFileName.toStdString();
        return QString(reinterpret_cast<const QChar*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    }

    QStringList Files() { return QDir(Tree.Root()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
};

TEST_F(CsvExport, FieldTextsOfEveryColumn) {
    auto file = Row("/data/sub/a \"b\", c.mp3", 1234567, FILE_ATTRIBUTE_READONLY);
    file->Streams = 2;
    file->Hash = "ab\"cd";
    file->Version = "1.2.3.4";
    file->MP3 = std::make_unique<TID3v1Tag>();
    std::memcpy(file->MP3->TAGID, "TAG", 3);
    SetField(file->MP3->Title, 30, "  Title\x01 ");
    SetField(file->MP3->Artist, 30, "Art\xE9ist");
    SetField(file->MP3->Album, 30, "");
    SetField(file->MP3->Year, 4, "1999");
    SetField(file->MP3->Comment, 30, " c ");
    file->MP3->Genre = 17;
    const auto folder = Row("/database/x/", 0, FILE_ATTRIBUTE_DIRECTORY);
    const auto outside = Row("/other/f.txt", -1);
    // Listed, but its details could not be read: unknown, neither 0 nor 1899.
    auto unknown = Row("/locked/x", 0);
    unknown->TimeLastWrite = unknown->TimeLastAccess = 0;
    unknown->DetailsUnknown = true;
    // Summer in Berlin (+2 whatever today's offset), and the last instant of a day.
    auto summer = Row("/s", 1);
    summer->TimeLastWrite = FileTimeFromUnix(1720188429, 0);      // 2024-07-05 14:07:09 UTC
    summer->TimeLastAccess = FileTimeFromUnix(1720216799, 999999900); // 21:59:59.9999999 UTC

    const struct {
        const TTreeData* Data;
        int Column;
        const char* StripBase;
        QString Expected;
    } cases[] = {
        {file.get(), RC_FullFilename, "", "/data/sub/a \"b\", c.mp3"},
        {file.get(), RC_FullFilename, "/DATA", "/sub/a \"b\", c.mp3"},
        {file.get(), RC_Path, "", "/data/sub/"},
        {file.get(), RC_Path, "/data", "/sub/"},
        {file.get(), RC_Path, "/data/sub/a", ""}, // the base reaches into the name: no delimiter left
        {file.get(), RC_FullFilename, "/data/sub/A \"B", "\", c.mp3"},
        {file.get(), RC_Filename, "/data", "a \"b\", c.mp3"},
        {file.get(), RC_Size, "", "1234567"},
        {file.get(), RC_Attributes, "", "R"},
        {file.get(), RC_Created, "", "31 Dec 1899"}, // the earliest date there is
        {file.get(), RC_Modified, "", "5 Mar 2024 15:07:09"},
        {file.get(), RC_Accessed, "", "5 Mar 2024"}, // midnight has no time
        {file.get(), RC_Streams, "", "2"},
        {file.get(), RC_Hash, "", "ab\"cd"},
        {file.get(), RC_Version, "", "1.2.3.4"},
        {file.get(), RC_MP3Title, "", "Title"},
        {file.get(), RC_MP3Artist, "", QString::fromUtf8("Artéist")},
        {file.get(), RC_MP3Album, "", ""},
        {file.get(), RC_MP3Year, "", "1999"},
        {file.get(), RC_MP3Comment, "", "c"},
        {file.get(), RC_MP3Genre, "", "Rock"},
        // A folder: the whole (stripped) name is its path; the prefix test is by characters.
        {folder.get(), RC_FullFilename, "/data", "base/x/"},
        {folder.get(), RC_Path, "/data", "base/x/"},
        {folder.get(), RC_Filename, "", ""},
        {folder.get(), RC_Size, "", "0"},
        {folder.get(), RC_Attributes, "", "D"},
        {folder.get(), RC_MP3Title, "", ""},
        {folder.get(), RC_MP3Genre, "", ""},
        {outside.get(), RC_FullFilename, "/data", "/other/f.txt"},
        {outside.get(), RC_Path, "/data/", "/other/"},
        {outside.get(), RC_Size, "", "-1"},
        {outside.get(), RC_FullFilename, "/other/f.txt/longer", "/other/f.txt"},
        {unknown.get(), RC_Size, "", ""},
        {unknown.get(), RC_Created, "", ""},
        {unknown.get(), RC_Modified, "", ""},
        {unknown.get(), RC_Accessed, "", ""},
        {unknown.get(), RC_FullFilename, "", "/locked/x"},
        {summer.get(), RC_Modified, "", "5 Jul 2024 16:07:09"},
        {summer.get(), RC_Accessed, "", "5 Jul 2024 23:59:59"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Export.FieldText(*c.Data, c.Column, c.StripBase), c.Expected)
            << c.Data->Filename.toStdString() << " column " << c.Column << " base " << c.StripBase;
}

TEST(CsvExportNames, PartNamesColumnsAndLines) {
    EXPECT_EQ(ExportPartFileName("/a/export.csv", 0), "/a/export.csv");
    EXPECT_EQ(ExportPartFileName("/a/export.csv", 1), "/a/export.1.csv");
    EXPECT_EQ(ExportPartFileName("/a/export.csv", 12), "/a/export.12.csv");
    EXPECT_EQ(ExportPartFileName("/a/export", 2), "/a/export.2");
    EXPECT_EQ(ExportPartFileName("/a.b/export", 1), "/a.b/export.1");
    EXPECT_EQ(ExportPartFileName("/a/x.tar.gz", 3), "/a/x.tar.3.gz");

    EXPECT_EQ(ExportColumns(0), std::vector<int>{});
    EXPECT_EQ(ExportColumns(0x6), std::vector<int>{}); // Extension and DOS Filename never
    EXPECT_EQ(ExportColumns(-1),
              (std::vector<int>{0, 18, 17, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(ExportColumns((1 << 17) | (1 << 18) | 1 | (1 << 9)), (std::vector<int>{0, 18, 17, 9}));

    EXPECT_EQ(CsvLine({}), "\r\n");
    EXPECT_EQ(CsvLine({""}), "\"\"\r\n");
    EXPECT_EQ(CsvLine({"a", "b\"c\"", "d,e\nf"}), "\"a\",\"b\"\"c\"\"\",\"d,e\nf\"\r\n");
}

TEST_F(CsvExport, ExactBytesOfAPart) {
    Rows.AddRow(Row("/data/one.txt", 5));
    Rows.AddRow(Row(DecodeFileName(QByteArray("/data/bad\xFF\"name", 15)), 7));
    const QString target = Tree.Path("out.csv");
    ASSERT_TRUE(
        Export.ExportCsv(target, nullptr, true, (1 << 0) | (1 << 17) | (1 << 3), NoRowLimit, "/data/"));
    QByteArray expected("\xFF\xFE", 2);
    const QString text = QStringLiteral("\"Full Filename\",\"Filename\",\"Size (bytes)\"\r\n"
                                        "\"one.txt\",\"one.txt\",\"5\"\r\n") +
                         QStringLiteral("\"bad\uFFFD\"\"name\",\"bad\uFFFD\"\"name\",\"7\"\r\n");
    for (const QChar c : text) {
        expected.append(char(c.unicode() & 0xFF));
        expected.append(char(c.unicode() >> 8));
    }
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_EQ(written, expected) << ReadCsv(target).toStdString();
    // The undecodable byte becomes the replacement character, never a lone surrogate.
    EXPECT_TRUE(expected.contains(QByteArray("\xFD\xFF", 2)));
    EXPECT_EQ(Files(), QStringList{"out.csv"}); // no temporary file left
    EXPECT_EQ(Messages.Shown, QStringList{"ask 350: Would you like to open file \"out.csv\"?"});
    EXPECT_TRUE(Opened.isEmpty());
    EXPECT_EQ(Sink.ProgressMax(), 2);
    EXPECT_EQ(Sink.LastStatus(), ""); // the status is reset afterwards

    // Yes opens the file; no mask gives empty lines; only selected rows, in list order.
    Messages.Answer = mrYes;
    const std::vector<int> selected{1};
    ASSERT_TRUE(Export.ExportCsv(target, &selected, false, 0, 0, ""));
    EXPECT_EQ(ReadCsv(target), "\r\n");
    EXPECT_EQ(Opened, QStringList{target});
}

// Names of bytes that are not UTF-8 are held with each such byte as a lone
// surrogate; the file must stay valid UTF-16 (strict readers refuse it
// otherwise), with one U+FFFD per such byte and every real character kept.
// The list itself still shows the name as it is held.
TEST_F(CsvExport, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    const QString R(QChar::ReplacementCharacter);
    const struct {
        const char* Name;
        QByteArray Bytes; // the name as the file system holds it
        QString Written;
    } cases[] = {
        {"one stray byte", "a\xFF.txt", "a" + R + ".txt"},
        {"two stray bytes together", "\xFE\xFFz", R + R + "z"},
        {"a sequence cut short at the end", "caf\xC3", "caf" + R},
        {"an overlong form", "x\xC0\xAFy", "x" + R + R + "y"},
        {"an encoded surrogate", "s\xED\xA0\x80", "s" + R + R + R},
        {"valid text around it", "\xC3\xA9\xFF\xF0\x9F\x98\x80",
         QString::fromUtf8("\xC3\xA9") + R + QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"a stray byte before a quote", "q\x80\"", "q" + R + "\"\""},
        {"plain", "plain", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Rows.Clear();
        const QString name = DecodeFileName(QByteArray("/d/") + c.Bytes);
        Rows.AddRow(Row(name, 1));
        const QString target = Tree.Path("names.csv");
        ASSERT_TRUE(Export.ExportCsv(target, nullptr, false, (1 << 0) | (1 << 17), NoRowLimit, ""));
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QStringDecoder strict(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        const QString decoded = strict.decode(bytes.sliced(2));
        EXPECT_FALSE(strict.hasError());
        EXPECT_EQ(decoded, "\"/d/" + c.Written + "\",\"" + c.Written + "\"\r\n");
        EXPECT_EQ(Rows.RowData(0)->Filename, name); // the row keeps its exact name
    }
}

// Other fields can hold an unpaired surrogate too (a version text read from
// a damaged resource); only a high surrogate followed by a low one is a pair.
TEST_F(CsvExport, UnpairedSurrogatesOfAnyFieldAreReplaced) {
    auto data = Row("/v", 1);
    data->Version = QStringLiteral("1.0") + QChar(0xD83D);
    data->Hash = QString(QChar(0xDE00)) + QStringLiteral("ab") + QChar(0xD83D) + QChar(0xDE00);
    Rows.AddRow(std::move(data));
    const QString target = Tree.Path("v.csv");
    ASSERT_TRUE(Export.ExportCsv(target, nullptr, false, (1 << 10) | (1 << 9), NoRowLimit, ""));
    EXPECT_EQ(ReadCsv(target), QStringLiteral("\"\uFFFDab\U0001F600\",\"1.0\uFFFD\"\r\n"));
}

TEST_F(CsvExport, SplitIntoParts) {
    for (int i = 0; i < 2049; ++i)
        Rows.AddRow(Row(QStringLiteral("/r/%1").arg(i, 5, 10, QChar(u'0'))));
    const struct {
        const char* Name;
        bool Header;
        std::int64_t RowsPerFile;
        std::vector<int> LinesPerPart;
    } cases[] = {
        {"no limit", true, 0, {2050}},
        {"negative is no limit", false, -3, {2049}},
        {"10 is raised to 1024", true, 10, {1024, 1024, 4}},
        {"without captions", false, 1024, {1024, 1024, 1}},
        {"the caption line counts", true, 1025, {1025, 1025, 2}},
        {"the caption line counts, unevenly", true, 1026, {1026, 1025}},
        {"a part filled exactly has no caption-only part after it", true, 2050, {2050}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const QString& name : Files())
            QFile::remove(Tree.Path(name));
        ASSERT_TRUE(Export.ExportCsv(Tree.Path("e.csv"), nullptr, c.Header, 1, c.RowsPerFile, ""));
        std::vector<int> lines;
        int row = 0;
        for (std::size_t part = 0; part < c.LinesPerPart.size(); ++part) {
            const QString text = ReadCsv(ExportPartFileName(Tree.Path("e.csv"), int(part)));
            QStringList partLines = text.split(QStringLiteral("\r\n"));
            EXPECT_TRUE(partLines.takeLast().isEmpty());
            lines.push_back(int(partLines.size()));
            if (c.Header && !partLines.isEmpty()) {
                EXPECT_EQ(partLines.takeFirst(), "\"Full Filename\"");
            }
            for (const QString& line : partLines)
                EXPECT_EQ(line, QStringLiteral("\"/r/%1\"").arg(row++, 5, 10, QChar(u'0')));
        }
        EXPECT_EQ(lines, c.LinesPerPart);
        EXPECT_EQ(row, 2049);
        EXPECT_EQ(Files().size(), qsizetype(c.LinesPerPart.size()));
    }
    // Rows filling the part exactly without captions leave no part of only the mark.
    Rows.Clear();
    for (int i = 0; i < 1024; ++i)
        Rows.AddRow(Row("/x"));
    ASSERT_TRUE(Export.ExportCsv(Tree.Path("f.csv"), nullptr, false, 1, 1024, ""));
    EXPECT_FALSE(QFile::exists(Tree.Path("f.1.csv")));

    // A shorter export of the same name removes the parts of the longer one
    // beyond its own, and only files that begin as an export does.
    Tree.CreateFile("f.2.csv", QByteArray("\xFF\xFE", 2));
    Tree.CreateFile("f.3.csv", QByteArray("\xFF\xFE", 2));
    ASSERT_TRUE(Export.ExportCsv(Tree.Path("e.csv"), nullptr, false, 1, 1024, ""));
    Tree.CreateFile("f.1.csv", QByteArray("\xFF\xFE", 2));
    Tree.CreateFile("f.4.csv", "notes");
    ASSERT_TRUE(Export.ExportCsv(Tree.Path("f.csv"), nullptr, false, 1, 0, ""));
    EXPECT_EQ(Files(), (QStringList{"e.csv", "f.4.csv", "f.csv"}));
}

TEST_F(CsvExport, FailuresLeaveNoCutOffFile) {
    Rows.AddRow(Row("/a"));
    // A folder that is not there: the error names the file; no file is offered.
    const QString missing = Tree.Path("gone/out.csv");
    EXPECT_FALSE(Export.ExportCsv(missing, nullptr, true, 1, 0, ""));
    EXPECT_EQ(Messages.Shown,
              QStringList{QStringLiteral("error: Export to \"%1\" failed: No such file or directory").arg(missing)});

    // A full disk (a file-size limit) in the second part: no part is put in
    // place, nor does any temporary file stay.
    Rows.Clear();
    for (int i = 0; i < 1024; ++i)
        Rows.AddRow(Row("/a"));
    for (int i = 0; i < 1500; ++i)
        Rows.AddRow(Row(QStringLiteral("/long/%1/").arg(i) + QString(100, u'x')));
    const QString target = Tree.Path("big.csv");
    const std::optional<QStringList> lines = test::RunInChild([&](QStringList& aLines) {
        Messages.Shown.clear();
        IgnoreFileSizeSignal();
        const rlimit limit{60000, 60000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return false;
        const bool ok = Export.ExportCsv(target, nullptr, false, 1, 1024, "");
        aLines << (ok ? "ok" : "failed") << Messages.Shown;
        return true;
    });
    ASSERT_TRUE(lines.has_value());
    ASSERT_GE(lines->size(), 2);
    EXPECT_EQ((*lines)[0], "failed");
    EXPECT_TRUE((*lines)[1].startsWith(QStringLiteral("error: Export to \"%1\" failed: ").arg(target)))
        << (*lines)[1].toStdString();
    EXPECT_EQ(Files(), QStringList{});
}

TEST_F(CsvExport, ReplacesOnlyRegularFilesAndKeepsWhatTheyHave) {
    Rows.AddRow(Row("/a"));
    const QString expected = QStringLiteral("\"/a\"\r\n");
    const auto status = [](const QString& aName) {
        struct stat st {};
        EXPECT_EQ(::lstat(EncodeFileName(aName).constData(), &st), 0) << aName.toStdString();
        return st;
    };

    // A report kept private by its owner stays private and theirs.
    const QString report = Tree.CreateFile("report.csv", "old");
    ASSERT_EQ(::chmod(EncodeFileName(report).constData(), 0600), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(EncodeFileName(report).constData(), 65534, 65534), 0);
    }
    EXPECT_TRUE(Export.ExportCsv(report, nullptr, false, 1, 0, ""));
    EXPECT_EQ(ReadCsv(report), expected);
    EXPECT_EQ(status(report).st_mode & 07777, 0600u);
    if (root) {
        EXPECT_EQ(status(report).st_uid, 65534u);
        EXPECT_EQ(status(report).st_gid, 65534u);
    }

    // A link to a regular file writes the file; the link stays.
    const QString viaLink = Tree.CreateSymlink("latest.csv", report);
    EXPECT_TRUE(Export.ExportCsv(viaLink, nullptr, true, 1, 0, ""));
    EXPECT_TRUE(S_ISLNK(status(viaLink).st_mode));
    EXPECT_EQ(ReadCsv(report).count(QStringLiteral("\r\n")), 2) << "the caption and the row";

    // A FIFO, and a link to one, are written directly and stay what they are.
    const QString fifo = Tree.Path("pipe");
    ASSERT_EQ(::mkfifo(EncodeFileName(fifo).constData(), 0600), 0);
    const QString fifoLink = Tree.CreateSymlink("to-pipe", fifo);
    for (const QString& name : {fifo, fifoLink}) {
        const int reader = ::open(EncodeFileName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        EXPECT_TRUE(Export.ExportCsv(name, nullptr, false, 1, 0, "")) << name.toStdString();
        char buffer[256] = {};
        const ssize_t got = ::read(reader, buffer, sizeof buffer);
        ::close(reader);
        EXPECT_EQ(QByteArray(buffer, int(std::max<ssize_t>(got, 0))),
                  QByteArray("\xFF\xFE\"\0/\0a\0\"\0\r\0\n\0", 14));
        EXPECT_TRUE(S_ISFIFO(status(fifo).st_mode));
    }
    EXPECT_TRUE(S_ISLNK(status(fifoLink).st_mode));

    // A character device (a null device of our own) is written, not replaced.
    if (root) {
        const QString device = Tree.Path("null");
        ASSERT_EQ(::mknod(EncodeFileName(device).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
        EXPECT_TRUE(Export.ExportCsv(device, nullptr, false, 1, 0, ""));
        EXPECT_TRUE(S_ISCHR(status(device).st_mode));
    }

    // Anything else is an error and stays as it was.
    const QString folder = Tree.CreateDir("folder");
    const QString dangling = Tree.CreateSymlink("dangling", Tree.Path("nowhere/x.csv"));
    for (const QString& name : {folder.chopped(1), dangling}) {
        Messages.Shown.clear();
        EXPECT_FALSE(Export.ExportCsv(name, nullptr, false, 1, 0, "")) << name.toStdString();
        ASSERT_FALSE(Messages.Shown.isEmpty());
        EXPECT_TRUE(Messages.Shown[0].startsWith(QStringLiteral("error: Export to \"%1\" failed: ").arg(name)));
    }
    EXPECT_TRUE(S_ISLNK(status(dangling).st_mode));
    EXPECT_TRUE(S_ISDIR(status(folder).st_mode));
    EXPECT_FALSE(QFileInfo::exists(Tree.Path("nowhere")));
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(CsvExport, TemporariesThatKilledExportsLeftAreRemoved) {
    Rows.AddRow(Row("/a"));
    // A process id above any the system gives out belongs to nobody.
    Tree.CreateFile(".out.csv.trawlex-save-2147483646-k1.tmp", QByteArray(1000, 'x'));
    Tree.CreateFile(".out.csv.1.tmp", "not ours");
    EXPECT_TRUE(Export.ExportCsv(Tree.Path("out.csv"), nullptr, false, 1, 0, ""));
    EXPECT_EQ(Files(), (QStringList{".out.csv.1.tmp", "out.csv"}));
}

TEST_F(CsvExport, AStopRequestEndsTheExportAtOnceAndLeavesNoPart) {
    for (int i = 0; i < 5000; ++i)
        Rows.AddRow(Row(QStringLiteral("/r/%1").arg(i)));
    const QString target = Tree.CreateFile("out.csv", "the old export");
    int asked = 0;
    Export.SetStopRequest([&] { return ++asked >= 3; });
    EXPECT_FALSE(Export.ExportCsv(target, nullptr, true, 1, 1024, ""));
    EXPECT_EQ(asked, 3) << "asked every 1,024 rows, and no more once it answered";
    EXPECT_TRUE(Export.Stopped());
    EXPECT_EQ(Messages.Shown, QStringList{QStringLiteral("error: Export to \"%1\" failed: ").arg(target) +
                                          SExportStopped})
        << "one error and no question";
    // No part is put in place: the old export stays as it was.
    EXPECT_EQ(Files(), QStringList{"out.csv"});
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "the old export");
    EXPECT_TRUE(Opened.isEmpty());
}

} // namespace
} // namespace trawlex

/*
 * Checks TFilename, a path held as a folder part and a name part split after the last '/', against
 * plain QString behaviour. The tests cover the split itself and the sharing of one folder string
 * among many names built from it. They also cover re-splitting when the given parts do not match
 * the real last delimiter. Every read, comparison, write and concatenation must give the same
 * answer as the same operation on the full path string. Copies, moves and self-assignment must not
 * disturb other names that share a folder.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "common/Printers.h"
#include "core/Filename.h"

namespace trawlex {
namespace {

// Each case lists the folder part, which runs up to and including the last '/', and the name part;
// the path must come back unchanged.
TEST(Filename, SplitsAfterTheLastDelimiter) {
    struct TCase {
        const char* Path;
        const char* Folder;
        const char* Name;
    };
    // Only the last delimiter counts, so doubled slashes stay in the folder part, and an empty
    // path gives two empty parts.
    const TCase cases[] = {
        {"/data/docs/report.txt", "/data/docs/", "report.txt"},
        {"/data/docs/", "/data/docs/", ""}, // a folder is all folder part
        {"/", "/", ""},
        {"report.txt", "", "report.txt"}, // relative: no folder part
        {"", "", ""},
        {"/a//b", "/a//", "b"},
        {"/ÄÖÜ umlaut/😀.txt", "/ÄÖÜ umlaut/", "😀.txt"},
    };
    for (const TCase& c : cases) {
        const QString path = QString::fromUtf8(c.Path);
        SCOPED_TRACE(c.Path);
        // One name is built from the path variable and one from a temporary QString, so
        // construction from an lvalue and from an rvalue must split alike.
        for (const TFilename& name : {TFilename(path), TFilename(QString(path))}) {
            EXPECT_EQ(name.Folder(), QString::fromUtf8(c.Folder));
            EXPECT_EQ(name.Name().toString(), QString::fromUtf8(c.Name));
            EXPECT_EQ(name.ToString(), path);
            EXPECT_EQ(QString(name), path);
            EXPECT_EQ(name.size(), path.size());
            EXPECT_EQ(name.isEmpty(), path.isEmpty());
        }
    }
}

// Names built from a (folder, name) pair keep the QString they were given as their folder part.
TEST(Filename, RowsOfOneFolderShareItsPath) {
    const QString folder = QStringLiteral("/home/user/projects/src/");
    std::vector<TFilename> rows;
    for (const char* name : {"a.cpp", "b.h", "c.txt"})
        rows.emplace_back(folder, QString::fromLatin1(name));
    for (const TFilename& row : rows)
        EXPECT_EQ(row.Folder().constData(), folder.constData()) << "the folder part was copied";
    EXPECT_EQ(rows[1].ToString(), QStringLiteral("/home/user/projects/src/b.h"));

    // Parts that do not split where the full name does are split anew.
    struct TCase {
        const char* Folder;
        const char* Name;
        const char* SplitFolder;
    };
    // Worked case: folder "/a" with name "b" joins to "/ab", whose last '/' is at index 0, so the
    // folder part becomes "/". Likewise "/a/" + "b/c" gives "/a/b/c", which splits after index 4
    // into "/a/b/".
    const TCase uneven[] = {{"/a", "b", "/"},
                            {"/a/", "b/c", "/a/b/"},
                            {"/a/", "b/", "/a/b/"},
                            {"", "x/y", "x/"},
                            {"/a", "", "/"}};
    for (const TCase& c : uneven) {
        const TFilename name(QString::fromLatin1(c.Folder), QString::fromLatin1(c.Name));
        EXPECT_EQ(name.ToString(), QString::fromLatin1(c.Folder) + QString::fromLatin1(c.Name));
        EXPECT_EQ(name.Folder(), QString::fromLatin1(c.SplitFolder)) << c.Folder << " + " << c.Name;
        // A re-split name must equal one built from the joined string, so equality does not depend
        // on how the parts were given.
        EXPECT_EQ(name, TFilename(name.ToString()));
    }

    // A copy and a reassignment leave the other rows as they were.
    TFilename copy = rows[0];
    // Assigning a plain string to the copy re-splits it, and rows[0], which shared the copy's
    // folder, must keep its own text.
    copy = QStringLiteral("/elsewhere/x");
    rows[2] = rows[1];
    rows[1] = std::move(copy);
    // Self-assignment must leave the row intact.
    rows[0] = rows[0];
    EXPECT_EQ(rows[0].ToString(), QStringLiteral("/home/user/projects/src/a.cpp"));
    EXPECT_EQ(rows[1].ToString(), QStringLiteral("/elsewhere/x"));
    EXPECT_EQ(rows[2].ToString(), QStringLiteral("/home/user/projects/src/b.h"));
}

// Every read method answers as QString does on the full name, at every
// position, also where the text asked for straddles the two parts.
TEST(Filename, ReadsAgreeWithTheFullString) {
    const QStringList paths = {QStringLiteral("/Data/Sub/Report.TXT"), QStringLiteral("/data/sub/"),
                               QStringLiteral("name.txt"), QStringLiteral("/"), QString()};
    // The probes include one that straddles the folder/name boundary ("b/R"), one longer than any
    // path, and the null string.
    const QStringList probes = {QStringLiteral("/data"),
                                QStringLiteral("sub/rep"),
                                QStringLiteral("b/R"),
                                QStringLiteral("report.txt"),
                                QStringLiteral("/"),
                                QStringLiteral(".txt"),
                                QString(),
                                QStringLiteral("/Data/Sub/Report.TXT!")};
    for (const QString& path : paths) {
        const TFilename name(path);
        SCOPED_TRACE(path.toStdString());
        // Positions run from -2 to size+2 so that negative and past-the-end values are compared
        // too, and mid is also tried with every length from -1 to size+1.
        for (qsizetype i = -2; i <= path.size() + 2; ++i) {
            if (i >= 0 && i < path.size()) {
                EXPECT_EQ(name.at(i), path.at(i));
            }
            EXPECT_EQ(name.mid(i), path.mid(i)) << i;
            EXPECT_EQ(name.left(i), path.left(i)) << i;
            EXPECT_EQ(name.right(i), path.right(i)) << i;
            for (qsizetype n = -1; n <= path.size() + 1; ++n)
                EXPECT_EQ(name.mid(i, n), path.mid(i, n)) << i << ", " << n;
            // Searching for 't' and 'T' with both sensitivities checks that case folding agrees in
            // both parts.
            for (QChar c : {QChar(u'/'), QChar(u't'), QChar(u'T')}) {
                for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
                    EXPECT_EQ(name.indexOf(c, i, cs), path.indexOf(c, i, cs)) << i << " " << int(c.unicode());
                    EXPECT_EQ(name.lastIndexOf(c, i, cs), path.lastIndexOf(c, i, cs))
                        << i << " " << int(c.unicode());
                }
            }
        }
        EXPECT_EQ(name.lastIndexOf(u'/'), path.lastIndexOf(u'/'));
        for (const QString& probe : probes) {
            SCOPED_TRACE(probe.toStdString());
            for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
                EXPECT_EQ(name.startsWith(probe, cs), path.startsWith(probe, cs));
                EXPECT_EQ(name.endsWith(probe, cs), path.endsWith(probe, cs));
                EXPECT_EQ(name.contains(probe, cs), path.contains(probe, cs));
                // compare is checked by sign only, since only the sign of its result is compared
                // with QString's.
                EXPECT_EQ(name.compare(probe, cs) < 0, path.compare(probe, cs) < 0);
                EXPECT_EQ(name.compare(probe, cs) == 0, path.compare(probe, cs) == 0);
            }
            EXPECT_EQ(name == probe, path == probe);
            EXPECT_EQ(probe == name, probe == path);
            EXPECT_EQ(name != probe, path != probe);
            EXPECT_EQ(name == TFilename(probe), path == probe);
        }
        // The overloads that take a C string and a single character are checked as well.
        EXPECT_EQ(name.endsWith(".TXT"), path.endsWith(".TXT"));
        EXPECT_EQ(name.endsWith(u'/'), path.endsWith(u'/'));
        EXPECT_EQ(name.toStdString(), path.toStdString());
    }
}

// Appending '/' moves all the text into the folder part and leaves an empty name, and later
// appends grow only the name part.
TEST(Filename, WritesAndConcatenationsAsAString) {
    TFilename name(QStringLiteral("/data/sub"));
    name += u'/'; // a file's path becomes a folder's
    EXPECT_EQ(name.Folder(), QStringLiteral("/data/sub/"));
    EXPECT_TRUE(name.Name().isEmpty());
    name += QStringLiteral("new.txt");
    EXPECT_EQ(name.Folder(), QStringLiteral("/data/sub/"));
    EXPECT_EQ(name.Name(), QStringLiteral("new.txt"));

    // Concatenation with QString, C strings and QChar on either side, and use as a QString::arg
    // argument, all give plain QString text.
    const QString prefix = QStringLiteral("Searching ");
    EXPECT_EQ(prefix + name + QStringLiteral("..."), QStringLiteral("Searching /data/sub/new.txt..."));
    EXPECT_EQ("at " + name, QStringLiteral("at /data/sub/new.txt"));
    EXPECT_EQ(name + u'!', QStringLiteral("/data/sub/new.txt!"));
    EXPECT_EQ(QStringLiteral("%1 %2").arg(name).arg(1), QStringLiteral("/data/sub/new.txt 1"));

    // After clear the name is null as well as empty.
    name.clear();
    EXPECT_TRUE(name.isEmpty());
    EXPECT_TRUE(name.isNull());
}

} // namespace
} // namespace trawlex

/*
 * Checks where TInstanceLock puts its lock and what it refuses to use. Each case sets
 * XDG_RUNTIME_DIR and TMPDIR through TScopedEnv; with the runtime variable empty, the lock goes
 * into a folder named after the program and the effective uid under TMPDIR, with mode 0700,
 * holding a lock file with mode 0600. The second test plants links and a foreign-owned folder,
 * then checks that nothing appears in the victim folder, whatever Acquire returns.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "common/TempTree.h"
#include "platform/PathCodec.h"
#include "platform/ProcessSession.h"
#include "common/ScopedEnvironment.h"

using namespace trawlex;
using trawlex::test::TTempTree;

namespace {

// Returns a zeroed stat when lstat fails, so S_ISDIR and S_ISREG are then false.
struct stat LinkStatus(const QString& aPath) {
    struct stat st {};
    lstat(EncodeFileName(aPath).constData(), &st);
    return st;
}

bool Exists(const QString& aPath) {
    struct stat st {};
    return lstat(EncodeFileName(aPath).constData(), &st) == 0;
}

} // namespace

TEST(InstanceLock, WithoutARuntimeFolderAPrivateFolderOfOurOwnHoldsTheLock) {
    TTempTree tree;
    // An empty runtime variable stands for having no runtime folder.
    TScopedEnv runtime("XDG_RUNTIME_DIR", QByteArray());
    TScopedEnv temp("TMPDIR", EncodeFileName(tree.Root()));
    const QString own = tree.Path(QStringLiteral("Trawlex-%1").arg(geteuid()));

    TInstanceLock first;
    ASSERT_TRUE(first.Acquire(QStringLiteral("Trawlex")));
    const struct stat folder = LinkStatus(own);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    const struct stat file = LinkStatus(own + QStringLiteral("/Trawlex-%1.lock").arg(geteuid()));
    EXPECT_TRUE(S_ISREG(file.st_mode));
    EXPECT_EQ(file.st_mode & 0777, 0600u);

    TInstanceLock second;
    EXPECT_FALSE(second.Acquire(QStringLiteral("Trawlex"))) << "a running copy holds it";
    // Release frees the lock for another holder in the same process.
    first.Release();
    EXPECT_TRUE(second.Acquire(QStringLiteral("Trawlex")));
}

TEST(InstanceLock, NeverFollowsALinkNorTakesAnotherUsersFolderOrFile) {
    const QString lockName = QStringLiteral("Trawlex-%1.lock").arg(geteuid());
    const QString folderName = QStringLiteral("Trawlex-%1").arg(geteuid());
    const struct {
        const char* Name;
        std::function<void(TTempTree&)> Prepare;
        bool UsesRuntime;
    } cases[] = {
        {"our folder name is a link planted by someone",
         [&](TTempTree& t) {
             t.CreateDir("victim");
             t.CreateSymlink(folderName, t.Path("victim"));
         },
         false},
        {"the lock file in our folder is a link to a file to be created",
         [&](TTempTree& t) {
             mkdir(EncodeFileName(t.Path(folderName)).constData(), 0700);
             t.CreateDir("victim");
             t.CreateSymlink(folderName + u'/' + lockName, t.Path("victim/nologin"));
         },
         false},
        {"the runtime folder is a link",
         [&](TTempTree& t) {
             t.CreateDir("victim");
             t.CreateSymlink("runtime", t.Path("victim"));
         },
         true},
    };
    // Each case gets its own tree and environment, so planted entries never carry over.
    for (const auto& c : cases) {
        TTempTree tree;
        chmod(EncodeFileName(tree.Root()).constData(), 0755);
        c.Prepare(tree);
        TScopedEnv runtime("XDG_RUNTIME_DIR",
                                  c.UsesRuntime ? EncodeFileName(tree.Path("runtime")) : QByteArray());
        TScopedEnv temp("TMPDIR", EncodeFileName(tree.Path("tmp")));
        // Prepare ran before tmp existed, so the planted folder-named entry is moved into tmp
        // below; rename moves a link itself, not its target.
        tree.CreateDir("tmp");
        if (!c.UsesRuntime) {
            // The planted entries stand in the temporary folder.
            rename(EncodeFileName(tree.Path(folderName)).constData(),
                   EncodeFileName(tree.Path("tmp/" + folderName)).constData());
        }
        TInstanceLock lock;
        // The result is not checked: refusing and succeeding elsewhere both pass, as long as
        // nothing is created through the planted links.
        lock.Acquire(QStringLiteral("Trawlex"));
        EXPECT_FALSE(Exists(tree.Path("victim/nologin"))) << c.Name;
        EXPECT_FALSE(Exists(tree.Path("victim/" + lockName))) << c.Name;
        EXPECT_FALSE(Exists(tree.Path("victim/" + folderName))) << c.Name;
    }

    // Giving a folder to another uid needs root, so this part runs only as root.
    if (geteuid() == 0) {
        // A folder of our name that another user made is not ours.
        TTempTree tree;
        TScopedEnv runtime("XDG_RUNTIME_DIR", QByteArray());
        TScopedEnv temp("TMPDIR", EncodeFileName(tree.Root()));
        const QString theirs = tree.CreateDir(folderName);
        chmod(EncodeFileName(theirs).constData(), 0700);
        ASSERT_EQ(chown(EncodeFileName(theirs).constData(), 65534, 65534), 0);
        TInstanceLock lock;
        EXPECT_FALSE(lock.Acquire(QStringLiteral("Trawlex")));
        // Refusing the folder also means no lock file is created inside it.
        EXPECT_FALSE(Exists(theirs + lockName));
    }
}

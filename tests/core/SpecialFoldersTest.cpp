/*
 * Tests how GetSpecialFolderPath maps CSIDL ids to XDG base and user folders, and how
 * DefaultExportFolder picks among them. Values come from the XDG variables and from user-dirs.dirs
 * below the config home, with fallbacks below home. Every path returned ends in a slash.
 */
#include <gtest/gtest.h>

#include "common/Printers.h"
#include "common/XdgEnvironment.h"
#include "core/SpecialFolders.h"

namespace trawlex {
namespace {

TEST(SpecialFolders, BaseFoldersComeFromTheXdgVariables) {
    test::TXdgEnvironment env;
    // The relative entry is skipped and the first absolute one is taken; its trailing slash is not
    // doubled.
    env.Set("XDG_DATA_DIRS", "relative/ignored:/opt/share/:/usr/share");
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), env.ConfigHome() + u'/');
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_LOCAL_APPDATA), env.DataHome() + u'/');
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_COMMON_APPDATA), QStringLiteral("/opt/share/"));
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_STARTUP), env.ConfigHome() + QStringLiteral("/autostart/"));
    // An id with no mapping gives an empty string.
    EXPECT_TRUE(GetSpecialFolderPath(0x7777).isEmpty());
}

TEST(SpecialFolders, UnsetVariablesFallBackBelowHome) {
    test::TXdgEnvironment env;
    // An empty value counts as unset, and so does the relative XDG_DATA_HOME on the next line.
    env.Set("XDG_CONFIG_HOME", QByteArray());
    env.Set("XDG_DATA_HOME", "not/absolute");
    env.Set("XDG_DATA_DIRS", QByteArray());
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), env.Home() + QStringLiteral("/.config/"));
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_LOCAL_APPDATA), env.Home() + QStringLiteral("/.local/share/"));
    // With XDG_DATA_DIRS empty, the common folder falls back to /usr/local/share/.
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_COMMON_APPDATA), QStringLiteral("/usr/local/share/"));
    // Without user-dirs.dirs: Desktop below home, the home folder for the others.
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_DESKTOPDIRECTORY), env.Home() + QStringLiteral("/Desktop/"));
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_PERSONAL), env.Home() + u'/');
}

// The desktop folder is preferred over documents, and only folders that exist count; the home
// folder comes last.
TEST(SpecialFolders, ExportsGoToTheFirstUserFolderThatExists) {
    test::TXdgEnvironment env;
    env.Tree().CreateFile(QStringLiteral("home/.config/user-dirs.dirs"),
                          "XDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    // Neither exists: the home folder.
    EXPECT_EQ(DefaultExportFolder(), env.Home() + u'/');
    env.Tree().CreateDir(QStringLiteral("home/Docs"));
    EXPECT_EQ(DefaultExportFolder(), env.Home() + QStringLiteral("/Docs/"));
    env.Tree().CreateDir(QStringLiteral("home/Desk"));
    EXPECT_EQ(DefaultExportFolder(), env.Home() + QStringLiteral("/Desk/"));
}

// From user-dirs.dirs: a leading "$HOME/" expands, an escaped quote is unescaped, an unquoted
// value is refused, and a repeated key takes its last line. The public-share folder also serves
// all four common folders.
TEST(SpecialFolders, UserFoldersComeFromUserDirs) {
    test::TXdgEnvironment env;
    env.Tree().CreateFile(QStringLiteral("home/.config/user-dirs.dirs"),
                          "# written by xdg-user-dirs-update\n"
                          "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                          "XDG_DOCUMENTS_DIR=\"/data/My \\\"Docs\\\"\"\n"
                          "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"
                          "XDG_PICTURES_DIR=$HOME/unquoted\n"
                          "XDG_VIDEOS_DIR=\"$HOMEVideos\"\n"
                          "XDG_PUBLICSHARE_DIR=\"$HOME/Public\"\n"
                          "XDG_MUSIC_DIR=\"$HOME/Music2\"\n");
    // The environment variable wins over the file's line for the same folder.
    env.Set("XDG_VIDEOS_DIR", "/env/videos");
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_DESKTOPDIRECTORY), env.Home() + QStringLiteral("/Schreibtisch/"));
    // CSIDL_DESKTOP and CSIDL_DESKTOPDIRECTORY both resolve to XDG_DESKTOP_DIR.
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_DESKTOP), env.Home() + QStringLiteral("/Schreibtisch/"));
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_PERSONAL), QStringLiteral("/data/My \"Docs\"/"));
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_MYMUSIC),
              env.Home() + QStringLiteral("/Music2/"));                   // last line counts
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_MYPICTURES), env.Home() + u'/'); // malformed line
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_MYVIDEO), QStringLiteral("/env/videos/"));
    for (int csidl : {CSIDL_COMMON_DOCUMENTS, CSIDL_COMMON_MUSIC, CSIDL_COMMON_PICTURES, CSIDL_COMMON_VIDEO})
        EXPECT_EQ(GetSpecialFolderPath(csidl), env.Home() + QStringLiteral("/Public/")) << csidl;
}

} // namespace
} // namespace trawlex

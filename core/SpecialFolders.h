#pragma once
// The user's and the system's special folders, named by their CSIDL codes and
// found through the desktop's base-directory and user-folder settings.

#include <QString>

namespace trawlex {

inline constexpr int CSIDL_DESKTOP = 0x0000;
inline constexpr int CSIDL_PERSONAL = 0x0005; // documents
inline constexpr int CSIDL_STARTUP = 0x0007;
inline constexpr int CSIDL_MYMUSIC = 0x000d;
inline constexpr int CSIDL_MYVIDEO = 0x000e;
inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
inline constexpr int CSIDL_APPDATA = 0x001a;
inline constexpr int CSIDL_LOCAL_APPDATA = 0x001c;
inline constexpr int CSIDL_COMMON_APPDATA = 0x0023;
inline constexpr int CSIDL_MYPICTURES = 0x0027;
inline constexpr int CSIDL_COMMON_DOCUMENTS = 0x002e;
inline constexpr int CSIDL_COMMON_MUSIC = 0x0035;
inline constexpr int CSIDL_COMMON_PICTURES = 0x0036;
inline constexpr int CSIDL_COMMON_VIDEO = 0x0037;

// The folder's path with a trailing delimiter; empty when the folder is not
// known. The two application-data folders fall back to the executable's folder.
//   application data         $XDG_CONFIG_HOME (~/.config)
//   local application data   $XDG_DATA_HOME (~/.local/share)
//   common application data  the first of $XDG_DATA_DIRS (/usr/local/share)
//   startup                  $XDG_CONFIG_HOME/autostart
//   desktop, documents, music, pictures, videos: the user folders of
//   user-dirs.dirs; the common documents and media folders: the public one.
QString GetSpecialFolderPath(int csidl);

// The folder an export is first offered in: the desktop folder, else the
// documents folder, else the home folder, the first of them that exists (a
// desktop folder is often not made on Linux); with a trailing delimiter.
QString DefaultExportFolder();

} // namespace trawlex

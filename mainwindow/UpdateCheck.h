#pragma once
// The update check: the maker publishes the current version as a one-line
// text; it is downloaded (certificates checked, the system's proxy used, at
// most the first 64 KiB read, within a time limit), parsed and compared with
// the running version.

#include <QByteArray>
#include <QString>

namespace trawlex {

inline const QString VersionCheckPath = QStringLiteral("/tvx/tvx-v-check.txt");
inline const QString SUpdateCheckError = QStringLiteral("There was an error checking for updates: ");
inline const QString SLatestVersion = QStringLiteral("You have the latest version. No updates are available.");
inline const QString SNewVersion =
    QStringLiteral("A new version is available. Click OK to visit the update web page.");
inline constexpr qint64 MaxVersionTextBytes = 64 * 1024;
inline constexpr int UpdateTransferTimeoutMs = 20000;
// The module beside the executable that downloads: loaded at the first check.
inline const QString NetworkModule = QStringLiteral("libtrawlex_network.so");

struct TVersionNumbers {
    int Major = 0;
    int Minor = 0;
    int Release = 0;
    int Build = 0;
};

// The running program's version (the build's).
TVersionNumbers RunningVersion();

// Downloads aUrl into aText (at most MaxVersionTextBytes; the rest is not
// read). False with aError saying why: no connection, a certificate the
// system does not trust, a time-out, an HTTP status other than 200, the
// download module missing.
bool DownloadText(const QString& aUrl, QByteArray& aText, QString& aError,
                  int aTimeoutMs = UpdateTransferTimeoutMs);

// Splits at "." (blanks also separate, double quotes group); each of the
// first four items as a number, 0 when it is missing or no number (or out of
// range). False, outputs untouched, when there is no item; else whether the
// four add up to more than 0.
bool ParseVersion(const QString& aText, TVersionNumbers& aVersion);

// The published version is greater, compared part by part.
bool IsNewerVersion(const TVersionNumbers& aRunning, const TVersionNumbers& aPublished);

// True when aUrl publishes a version newer than aRunning. False with an
// empty aErrorMessage when the running version is the latest; with the
// reason when the check failed (no address, the download failed, an empty
// answer or one whose first line is no version).
bool CheckForUpdate(const QString& aUrl, const TVersionNumbers& aRunning, QString& aErrorMessage,
                    int aTimeoutMs = UpdateTransferTimeoutMs);

} // namespace trawlex

/*
 * Gives four version numbers either from the build's own constants (empty name) or from a file's
 * PE version resource, and formats them as dotted text; any failure yields zeros.
 */
#include "core/VersionUtils.h"

#include "TrawlexVersion.h"

#include "core/PathUtils.h"
#include "platform/PeVersion.h"

namespace trawlex {

bool GetFileVersionNumbers(const QString& fileName, int& major, int& minor, int& release, int& build) {
    // Zeroed first so that every false return leaves all four at 0.
    major = minor = release = build = 0;
    if (fileName.isEmpty()) {
        // The build's own version number, set once in CMake.
        major = TRAWLEX_VERSION_MAJOR;
        minor = TRAWLEX_VERSION_MINOR;
        release = TRAWLEX_VERSION_RELEASE;
        build = TRAWLEX_VERSION_BUILD;
        return true;
    }
    TPeFileVersion version;
    if (!ReadPeFileVersionOfFile(ToLongPath(fileName), version))
        return false;
    // Each 32-bit half holds two 16-bit parts, high first: VersionMS 0x00020005 gives major 2,
    // minor 5.
    major = int(version.VersionMS >> 16);
    minor = int(version.VersionMS & 0xFFFF);
    release = int(version.VersionLS >> 16);
    build = int(version.VersionLS & 0xFFFF);
    return true;
}

QString GetFileVersionText(const QString& fileName) {
    int major = 0, minor = 0, release = 0, build = 0;
    if (!GetFileVersionNumbers(fileName, major, minor, release, build))
        return QStringLiteral("0.0.0.0");
    return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
}

} // namespace trawlex

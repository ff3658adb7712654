#pragma once
// File version numbers: the program's own, or those of a file's version resource.

#include <QString>

namespace trawlex {

// The four parts of the file version; an empty FileName means this program.
// All four are 0 and the result is False when the file has no version
// resource or cannot be read.
bool GetFileVersionNumbers(const QString& fileName, int& major, int& minor, int& release, int& build);

// "major.minor.release.build", or "0.0.0.0" when there is no version.
QString GetFileVersionText(const QString& fileName);

} // namespace trawlex

#pragma once
// Starting other programs detached from this one. Program names and arguments
// go through the file-name codec, so file names of any bytes arrive intact.

#include <QString>
#include <QStringList>

namespace trawlex {

// The full name of an executable: Name itself when it holds a delimiter,
// else the first executable file of that name in the folders of $PATH;
// empty when there is none.
QString FindProgramInPath(const QString& name);

// Starts Program (a full name) with Arguments in a session of its own, not
// waited for; 0, or the errno of the failed start (ENOENT, EACCES, ENOEXEC ...).
int StartDetachedProcess(const QString& program, const QStringList& arguments);

} // namespace trawlex

#pragma once
// Writing desktop entry files: the text of an entry's group with its values
// escaped, and the Exec line of a program with its arguments, so that every
// argument reads back as exactly one argument, whatever it holds.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace trawlex {

// A string value as a key's value: a leading blank as \s, line breaks, tabs
// and backslashes as \n \r \t \\.
QString EscapeDesktopValue(const QString& value);

// The Exec line that runs Arguments (the program first): each argument
// quoted as desktop entries quote it and every "%" doubled, so no argument
// can hold a field code or become two.
QString ExecLineOf(const QStringList& arguments);

// The arguments of an Exec line without field codes: split as ExecLineOf
// joined them, "%%" read as "%". False, with Arguments emptied, for an
// unclosed quote or any field code.
bool ArgumentsOfExecLine(const QString& line, QStringList& arguments);

// Keys and their unescaped values, in the order written.
using TDesktopEntryKeys = QList<QPair<QString, QString>>;

// The bytes of a file holding one "[Desktop Entry]" group with the keys.
// False when a value cannot be written as UTF-8 (a file name with bytes that
// are not UTF-8 kept as escapes).
bool DesktopEntryBytes(const TDesktopEntryKeys& keys, QByteArray& bytes);

} // namespace trawlex

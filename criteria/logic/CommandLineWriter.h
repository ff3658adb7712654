#pragma once
// The search as command-line options, the other half of the reader in
// core/CommandLine.h: what the writer writes, the reader reads back as the
// same search. The options are an argument list first (each value one
// argument, so nothing inside a value can start another option); their text
// form quotes each argument as a desktop entry's Exec line does, and that
// text is what a shortcut stores and what its length limit measures.

#include <QLocale>
#include <QString>
#include <QStringList>

#include "core/SearchSettings.h"

namespace trawlex {

// The options of aSettings in the reader's terms; dates in aLocale's short
// date format (the reader must use the same locale).
QStringList CommandLineArguments(const TSearchSettings& aSettings, const QLocale& aLocale);

// The arguments as one line: each quoted as a desktop entry's Exec line
// quotes it (platform/ExecLine.h), separated by single blanks. A shortcut's
// length limit measures this text.
QString CommandLineText(const QStringList& aArguments);

// The inverse of CommandLineText. False, with aArguments emptied, when a
// quote is not closed.
bool SplitCommandLineText(const QString& aText, QStringList& aArguments);

} // namespace trawlex

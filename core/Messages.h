#pragma once
// Fixed texts the user sees.

#include <QString>

namespace trawlex {

inline const QString SUserAborted = QStringLiteral("User Aborted");
// A value a row cannot have (no hash of a folder, no version resource).
inline const QString SNotAvailable = QStringLiteral("n/a");

} // namespace trawlex

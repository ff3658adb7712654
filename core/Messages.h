#pragma once
// Fixed texts the user sees.

#include <QString>

namespace trawlex {

inline const QString SUserAborted = QStringLiteral("User Aborted");

} // namespace trawlex

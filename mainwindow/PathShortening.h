#pragma once
// Path-wise shortening of a full name that does not fit its cell: the drive
// (or the root) stays, leading folders give way to "..." from the left until
// the text fits, the name part stays.

#include <functional>

#include <QString>

namespace trawlex {

// Width measures a text in the units of MaxWidth. The name part alone is
// the shortest result, even when it does not fit either.
QString ShortenPathText(const QString& aText, int aMaxWidth,
                        const std::function<int(const QString&)>& aWidth);

} // namespace trawlex

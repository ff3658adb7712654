#pragma once

#include <QIcon>

namespace trawlex {

// The tool bar's Shortcut picture: a page with a link arrow on it. The
// styles' own link picture is a faint grey page that reads as blank beside
// the other tool bar pictures.
QIcon ShortcutIcon();

} // namespace trawlex

#pragma once
// The tray icon's menu: "Search..." and "Quit".

#include <functional>

class QMenu;

namespace trawlex {

void FillTrayMenu(QMenu& aMenu, const std::function<void()>& aSearch, const std::function<void()>& aQuit);

} // namespace trawlex

#pragma once
// The screenshot tools grab a window only once it is on the screen: mapped,
// exposed, laid out at its final size and painted. A pop-up grabbed right
// after popup() is not on the screen yet on a busy machine.

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

namespace trawlex::tools {

inline void SettleOnScreen(QWidget* aWidget) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000 && !(aWidget->windowHandle() && aWidget->windowHandle()->isExposed()))
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QElapsedTimer painted;
    painted.start();
    while (painted.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace trawlex::tools

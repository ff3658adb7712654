#include "criteria/ControlExit.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QWidget>

namespace trawlex {

namespace {

class TExitFilter : public QObject {
public:
    TExitFilter(QWidget* aControl, std::function<void()> aHandler)
        : QObject(aControl), FHandler(std::move(aHandler)), FControlClass(aControl->metaObject()) {}

    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        // A control destroyed with the focus gives it up from its QWidget
        // destructor, when its own class is already gone: no exit, as the
        // part around it is being torn down too.
        if (aEvent->type() == QEvent::FocusOut && aWatched->metaObject() == FControlClass) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(aEvent)->reason();
            // A pop-up (the control's own list or calendar) takes the focus
            // only while it is open; a handler's message box takes it away
            // again: neither is an exit.
            const bool toPopup =
                reason == Qt::PopupFocusReason || QApplication::activePopupWidget() != nullptr;
            if (!toPopup && reason != Qt::ActiveWindowFocusReason && !FRunning) {
                FRunning = true;
                FHandler();
                FRunning = false;
            }
        }
        return QObject::eventFilter(aWatched, aEvent);
    }

private:
    std::function<void()> FHandler;
    const QMetaObject* FControlClass;
    bool FRunning = false;
};

} // namespace

void ConnectExit(QWidget* aControl, std::function<void()> aHandler) {
    aControl->installEventFilter(new TExitFilter(aControl, std::move(aHandler)));
}

} // namespace trawlex

#pragma once
// The controls of the search window's parts are private: tests reach one the
// way a user names it, by its object name under the part. A part that is no
// widget puts its controls on the window that holds it.

#include <cstdio>
#include <cstdlib>

#include <QObject>
#include <QString>

namespace trawlex::test {

template <typename T> T* Control(const QObject* aPart, const char* aName) {
    const QString name = QString::fromLatin1(aName);
    T* control = aPart->findChild<T*>(name);
    if (!control && !aPart->isWidgetType() && aPart->parent())
        control = aPart->parent()->findChild<T*>(name);
    if (!control) {
        std::fprintf(stderr, "no control %s of that type under %s\n", aName,
                     aPart->objectName().toUtf8().constData());
        std::abort();
    }
    return control;
}

} // namespace trawlex::test

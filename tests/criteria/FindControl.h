#pragma once
// The controls of the search window's parts are private: tests reach one the
// way a user names it, by its object name under the part.

#include <cstdio>
#include <cstdlib>

#include <QObject>
#include <QString>

namespace trawlex::test {

template <typename T> T* Control(const QObject* aPart, const char* aName) {
    T* control = aPart->findChild<T*>(QString::fromLatin1(aName));
    if (!control) {
        std::fprintf(stderr, "no control %s of that type under %s\n", aName,
                     aPart->objectName().toUtf8().constData());
        std::abort();
    }
    return control;
}

} // namespace trawlex::test

#pragma once
// Sets an environment variable for a scope and restores it afterwards; a
// null value unsets it.

#include <QByteArray>
#include <QtGlobal>

class TScopedEnv {
public:
    TScopedEnv(const char* aName, const QByteArray& aValue)
        : FName(aName), FHad(qEnvironmentVariableIsSet(aName)), FOld(qgetenv(aName)) {
        if (aValue.isNull())
            qunsetenv(aName);
        else
            qputenv(aName, aValue);
    }
    ~TScopedEnv() {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

/*
 * Loads the crypto library with dlopen on the first call to CryptoLibrary and resolves its seven
 * digest routines into one TCryptoLibrary. A function-local static holds the result, so the load
 * runs once and the language makes its initialisation thread-safe. A failed load or a missing
 * routine leaves Ok false and the reason in Error, and every later call returns that same null and
 * reason.
 */
#include "platform/CryptoLibrary.h"

#include <dlfcn.h>

namespace trawlex {

namespace {

struct TLoaded {
    TCryptoLibrary Library;
    bool Ok = false;
    QString Error;

    TLoaded() {
        // Kept loaded until the process ends: digests made from it live in
        // the hashers until then.
        void* handle = dlopen(TRAWLEX_CRYPTO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            Error = QString::fromLocal8Bit(dlerror());
            return;
        }
        // The && chain stops at the first missing routine, so Error names that routine and the
        // routines after it stay null; RTLD_NOW resolves everything at load, and RTLD_LOCAL keeps
        // the library's symbols out of the global namespace.
        Ok = Take(handle, Library.MdCtxNew, "EVP_MD_CTX_new") && Take(handle, Library.MdCtxFree, "EVP_MD_CTX_free") &&
             Take(handle, Library.MdFetch, "EVP_MD_fetch") && Take(handle, Library.MdFree, "EVP_MD_free") &&
             Take(handle, Library.DigestInit, "EVP_DigestInit_ex") &&
             Take(handle, Library.DigestUpdate, "EVP_DigestUpdate") &&
             Take(handle, Library.DigestFinal, "EVP_DigestFinal_ex");
    }

    template <typename F>
    bool Take(void* aHandle, F& aRoutine, const char* aName) {
        aRoutine = reinterpret_cast<F>(dlsym(aHandle, aName));
        if (!aRoutine)
            Error = QStringLiteral("%1 has no routine %2").arg(QLatin1String(TRAWLEX_CRYPTO_LIBRARY), QLatin1String(aName));
        return aRoutine != nullptr;
    }
};

} // namespace

const TCryptoLibrary* CryptoLibrary(QString* aError) {
    static const TLoaded loaded;
    if (aError)
        *aError = loaded.Error;
    return loaded.Ok ? &loaded.Library : nullptr;
}

} // namespace trawlex

#pragma once
// The digest routines of the system's crypto library, loaded at the first
// hash rather than at every start: relocating the library costs each start
// several milliseconds of a run that, most of the time, hashes nothing.

#include <cstddef>

#include <QString>

#include <openssl/evp.h>

namespace trawlex {

struct TCryptoLibrary {
    EVP_MD_CTX* (*MdCtxNew)() = nullptr;
    void (*MdCtxFree)(EVP_MD_CTX*) = nullptr;
    EVP_MD* (*MdFetch)(OSSL_LIB_CTX*, const char*, const char*) = nullptr;
    void (*MdFree)(EVP_MD*) = nullptr;
    int (*DigestInit)(EVP_MD_CTX*, const EVP_MD*, ENGINE*) = nullptr;
    int (*DigestUpdate)(EVP_MD_CTX*, const void*, std::size_t) = nullptr;
    int (*DigestFinal)(EVP_MD_CTX*, unsigned char*, unsigned int*) = nullptr;
};

// The library, loaded once for the whole process (from any thread); null when
// it cannot be loaded or lacks a routine, with the reason in aError.
const TCryptoLibrary* CryptoLibrary(QString* aError = nullptr);

} // namespace trawlex

/*
 * Turns file contents into hex digest text with MD5 or SHA-256 through the crypto library that
 * CryptoLibrary() loads, and also gives the default hash thread count and a test for special
 * files. THasher keeps its state in a private TState. The first Init loads the library, a digest
 * context and both algorithms once, and every Init starts a new digest. Update feeds it bytes, and
 * Final or FinalDigest ends it. The Ready flag drops on any failure, so later calls give False or
 * an empty result instead of using a broken digest.
 */
#include "search/HashPass.h"

#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "platform/CryptoLibrary.h"
#include "platform/PathCodec.h"

namespace trawlex {

int DefaultHashThreads() {
    // hardware_concurrency may be 0 when unknown, so the clamp keeps the result in 1..4: 0 gives
    // 1, 16 gives 4.
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

bool IsSpecialFile(const QString& aFilename) {
    QByteArray path;
    struct stat st;
    // lstat does not follow a link, so a link counts as special. A name that cannot be encoded or
    // looked up is not special.
    if (!EncodeFileName(aFilename, path) || path.isEmpty() || ::lstat(path.constData(), &st) != 0)
        return false;
    return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// Each byte becomes two upper-case hex digits, high nibble first: 0x3A gives "3A", and a 16-byte
// digest gives 32 characters.
QString HashText(const unsigned char* aDigest, int aLength) {
    static const char digits[] = "0123456789ABCDEF";
    QString text(aLength * 2, Qt::Uninitialized);
    QChar* out = text.data();
    for (int i = 0; i < aLength; ++i) {
        *out++ = QLatin1Char(digits[aDigest[i] >> 4]);
        *out++ = QLatin1Char(digits[aDigest[i] & 15]);
    }
    return text;
}

// ---- THasher

struct THasher::TState {
    const TCryptoLibrary* Crypto = nullptr;
    EVP_MD_CTX* Context = nullptr;
    EVP_MD* Md5 = nullptr;
    EVP_MD* Sha256 = nullptr;
    // Set by the first Init even when the library could not be had, so loading is tried only once
    // per hasher.
    bool Fetched = false;
    // A digest is under way and no library call has failed since the last Init.
    bool Ready = false;
};

// The library is loaded and set up (its providers loaded, its configuration
// read) at the first hash, not when the program starts: most runs hash nothing.
THasher::THasher() : F(std::make_unique<TState>()) {}

THasher::~THasher() {
    if (!F->Crypto)
        return;
    F->Crypto->MdFree(F->Md5);
    F->Crypto->MdFree(F->Sha256);
    F->Crypto->MdCtxFree(F->Context);
}

bool THasher::Init(THashTypes aHashType) {
    if (!F->Fetched) {
        F->Fetched = true;
        F->Crypto = CryptoLibrary();
        if (F->Crypto) {
            F->Context = F->Crypto->MdCtxNew();
            // Fetched once, so that each file costs no look-up in the provider tables.
            F->Md5 = F->Crypto->MdFetch(nullptr, "MD5", nullptr);
            F->Sha256 = F->Crypto->MdFetch(nullptr, "SHA256", nullptr);
        }
    }
    // Every hash type other than EHT_SHA2 uses MD5.
    const EVP_MD* md = aHashType == EHT_SHA2 ? F->Sha256 : F->Md5;
    // False when the library, the context or the chosen algorithm is missing, or when the digest
    // cannot start.
    F->Ready = F->Context && md && F->Crypto->DigestInit(F->Context, md, nullptr) == 1;
    return F->Ready;
}

bool THasher::Update(const void* aData, std::size_t aLength) {
    // Once a call fails the hasher stays failed until the next Init.
    if (F->Ready && F->Crypto->DigestUpdate(F->Context, aData, aLength) != 1)
        F->Ready = false;
    return F->Ready;
}

QString THasher::Final() {
    const TDigest digest = FinalDigest();
    return digest.Length > 0 ? HashText(digest.Bytes, digest.Length) : QString();
}

TDigest THasher::FinalDigest() {
    TDigest digest;
    if (!F->Ready)
        return digest;
    // Cleared before finishing, so a second FinalDigest without Init gives an empty digest.
    F->Ready = false;
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A digest longer than TDigest can hold is given up as empty rather than cut short.
    if (F->Crypto->DigestFinal(F->Context, bytes, &length) != 1 || length > sizeof digest.Bytes)
        return digest;
    std::copy(bytes, bytes + length, digest.Bytes);
    digest.Length = int(length);
    return digest;
}

} // namespace trawlex

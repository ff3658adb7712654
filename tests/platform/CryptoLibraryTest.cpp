#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "platform/CryptoLibrary.h"

namespace trawlex {
namespace {

// The routines loaded by name at the first hash digest as the library does:
// the digests of "abc" are the standard test vectors.
TEST(CryptoLibrary, LoadsTheDigestRoutines) {
    QString error;
    const TCryptoLibrary* crypto = CryptoLibrary(&error);
    ASSERT_NE(crypto, nullptr) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    struct TCase {
        const char* Name;
        const char* Digest;
    };
    for (const TCase& c : {TCase{"MD5", "900150983cd24fb0d6963f7d28e17f72"},
                           TCase{"SHA256", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}}) {
        EVP_MD* md = crypto->MdFetch(nullptr, c.Name, nullptr);
        ASSERT_NE(md, nullptr) << c.Name;
        EVP_MD_CTX* context = crypto->MdCtxNew();
        ASSERT_NE(context, nullptr);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EXPECT_EQ(crypto->DigestInit(context, md, nullptr), 1);
        EXPECT_EQ(crypto->DigestUpdate(context, "abc", 3), 1);
        EXPECT_EQ(crypto->DigestFinal(context, digest, &length), 1);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex(), QByteArray(c.Digest))
            << c.Name;
        crypto->MdCtxFree(context);
        crypto->MdFree(md);
    }
    // Loaded once: a second call gives the same table.
    EXPECT_EQ(CryptoLibrary(), crypto);
}

} // namespace
} // namespace trawlex

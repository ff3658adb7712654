// Hashes one file as the hash pass does and prints the hash text.
// Usage: bench_hash FILE [md5|sha256]
#include <cstdio>
#include <cstring>

#include <QCoreApplication>

#include "core/SearchSettings.h"
#include "platform/PathCodec.h"
#include "search/ConsoleMessages.h"
#include "search/ConsoleProgressSink.h"
#include "search/SearchSession.h"

using namespace trawlex;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: bench_hash FILE [md5|sha256]\n");
        return 2;
    }
    TSearchSettings settings;
    TConsoleMessages messages;
    TSearchSession session(settings, std::make_unique<TConsoleProgressSink>(), messages);
    // Any second argument other than md5, sha256 included, selects SHA-2.
    const THashTypes type = argc == 3 && std::strcmp(argv[2], "md5") == 0 ? EHT_MD5 : EHT_SHA2;
    const QString hash = session.Hashes().HashFile(type, DecodeFileName(QByteArray(argv[1])));
    // The lower-case hash, two spaces and the name as given match the line layout of md5sum and
    // sha256sum.
    std::printf("%s  %s\n", hash.toLower().toLatin1().constData(), argv[1]);
    // An empty hash text is taken as failure.
    return hash.isEmpty() ? 1 : 0;
}

// Runs one complete duplicates-only search the way the main window does
// (folder walk, filter chain, hash pass, removal of the rows without a twin,
// final sort) over a folder and writes the remaining rows, one full name and
// its hash per line, to standard output.
// Usage: bench_dupes FOLDER [md5|sha256] [THREADS]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QCoreApplication>

#include "core/PathUtils.h"
#include "core/SearchSettings.h"
#include "platform/PathCodec.h"
#include "search/ConsoleMessages.h"
#include "search/ConsoleProgressSink.h"
#include "search/ResultRows.h"
#include "search/SearchRun.h"
#include "search/SearchSession.h"

using namespace trawlex;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: bench_dupes FOLDER [md5|sha256] [THREADS]\n");
        return 2;
    }
    TSearchSettings settings;
    settings.SearchPath = QStringList{IncludeTrailingPathDelimiter(DecodeFileName(QByteArray(argv[1])))};
    settings.IgnoreFolders = true;
    settings.HashType = argc >= 3 && std::strcmp(argv[2], "md5") == 0 ? EHT_MD5 : EHT_SHA2;
    settings.OnlyDupes = true;
    TConsoleMessages messages;
    TSearchSession session(settings, std::make_unique<TConsoleProgressSink>(), messages);
    TResultRows& list = session.Rows();
    list.SetResultSort(RC_Hash, Qt::AscendingOrder);
    if (argc == 4)
        session.Hashes().SetHashThreads(std::atoi(argv[3]));
    session.Run().RunSearch(true);
    for (int i = 0; i < list.RowCount(); ++i) {
        const TTreeData* data = list.RowData(i);
        std::printf("%s %s\n", data->Hash.toLatin1().constData(), EncodeFileName(data->Filename).constData());
    }
    std::fprintf(stderr, "%s\n", session.Sink().StatusText().toLocal8Bit().constData());
    return 0;
}

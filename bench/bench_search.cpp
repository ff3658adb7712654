// Runs one complete search the way the main window does (folder walk, filter
// chain, rows into the result list, final sort) over a folder with a name
// mask, and prints the summary line.
#include <cstdio>

#include <QCoreApplication>

#include "core/PathUtils.h"
#include "core/SearchSettings.h"
#include "platform/PathCodec.h"
#include "scanning/GrepFilename.h"
#include "search/ConsoleProgressSink.h"
#include "search/ResultRows.h"
#include "search/SearchRun.h"

using namespace trawlex;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_search FOLDER MASK\n");
        return 2;
    }
    TSearchSettings settings;
    settings.SearchPath = QStringList{IncludeTrailingPathDelimiter(DecodeFileName(QByteArray(argv[1])))};
    settings.FilenameFilters.Add(QString::fromLocal8Bit(argv[2]));
    TResultRows list;
    TGrepFilename grep(false);
    TConsoleProgressSink sink;
    TSearchRun run(settings, list, grep, sink);
    run.RunSearch(true);
    std::printf("%s\n", sink.StatusText().toLocal8Bit().constData());
    return 0;
}

// Runs one complete search the way the main window does (folder walk, filter
// chain, rows into the result list, final sort) over a folder with a name
// mask, and prints the summary line. With a script file, its entry points
// take part as the search window's script does.
#include <cstdio>

#include <QCoreApplication>
#include <QFile>

#include "core/PathUtils.h"
#include "core/SearchSettings.h"
#include "platform/PathCodec.h"
#include "scripting/DriveScriptRunners.h"
#include "scripting/ScrMemo.h"
#include "scripting/ScriptDetails.h"
#include "scripting/engine/ScriptEngine.h"
#include "search/ConsoleMessages.h"
#include "search/ConsoleProgressSink.h"
#include "search/SearchRun.h"
#include "search/SearchSession.h"

using namespace trawlex;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: bench_search FOLDER MASK [SCRIPT]\n");
        return 2;
    }
    TSearchSettings settings;
    settings.SearchPath = QStringList{IncludeTrailingPathDelimiter(DecodeFileName(QByteArray(argv[1])))};
    settings.FilenameFilters.Add(QString::fromLocal8Bit(argv[2]));
    TConsoleMessages messages;
    TSearchSession session(settings, std::make_unique<TConsoleProgressSink>(), messages);

    TScriptEngine engine;
    TScrMemo memo;
    TScriptDetails details(&engine, &memo);
    TDriveScriptRunners runners(details, [] { return true; });
    if (argc == 4) {
        QFile file(DecodeFileName(QByteArray(argv[3])));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[3]);
            return 2;
        }
        memo.SetLines(QString::fromUtf8(file.readAll()).split(u'\n'));
        engine.OnCompileError = [](const TScriptErrorInfo& aError) {
            std::fprintf(stderr, "%d:%d %s\n", aError.Row, aError.Column, qPrintable(aError.Message));
        };
        if (!details.Compile())
            return 2;
        session.SetScriptRunners(&runners);
    }
    session.Run().RunSearch(true);
    std::printf("%s\n", session.Sink().StatusText().toLocal8Bit().constData());
    return 0;
}

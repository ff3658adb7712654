// Searches files (folders are walked) for a text with the program's content
// search and prints how many files hold a match. Usage:
//   bench_grep [-i] [-e] [-d] [-p] [-s] PATTERN PATH...
//   -i case-blind, -e PATTERN is a regular expression (else plain text),
//   -d deep search, -p the plain DFA matcher without the literal scan (bytes
//   only: no byte-order mark detection, no deep search), -s asks every file's
//   search to stop at its first progress call
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QFileInfo>

#include "core/PathUtils.h"
#include "platform/FileOperations.h"
#include "platform/PathCodec.h"
#include "scanning/Grep.h"
#include "scanning/GrepStream.h"
#include "scanning/TreeScan.h"

using namespace trawlex;

int main(int argc, char** argv) {
    bool caseBlind = false, regExp = false, deep = false, plain = false, stop = false;
    int arg = 1;
    // Options are read while an argument starts with '-' and has more characters, so a lone '-'
    // ends them and becomes the pattern. Letters in one argument combine (-ie), and unknown
    // letters are ignored.
    for (; arg < argc && argv[arg][0] == '-' && argv[arg][1]; ++arg) {
        for (const char* o = argv[arg] + 1; *o; ++o) {
            if (*o == 'i')
                caseBlind = true;
            else if (*o == 'e')
                regExp = true;
            else if (*o == 'd')
                deep = true;
            else if (*o == 'p')
                plain = true;
            else if (*o == 's')
                stop = true;
        }
    }
    // At least the pattern and one path must remain: bench_grep -i foo leaves only one argument
    // and exits with 2.
    if (argc - arg < 2) {
        std::fprintf(stderr, "usage: bench_grep [-i] [-e] [-d] [-p] [-s] PATTERN PATH...\n");
        return 2;
    }
    const QString pattern = QString::fromLocal8Bit(argv[arg++]);
    std::vector<QString> files;
    for (; arg < argc; ++arg) {
        const QString path = DecodeFileName(QByteArray(argv[arg]));
        // Anything that is not a folder, including a name that does not exist, is kept as a file;
        // a failure to open it is counted later.
        if (!QFileInfo(path).isDir()) {
            files.push_back(path);
            continue;
        }
        const QString root = IncludeTrailingPathDelimiter(path);
        TTreeScan scan(
            [&](std::unique_ptr<TTreeData> data, const QString&, bool&) {
                if (!(data->Attr & FILE_ATTRIBUTE_DIRECTORY))
                    files.push_back(data->Filename);
                return false;
            },
            root);
        scan.ScanDirectory(root);
    }
    // These settings feed SearchFile in the default route; the -p route builds its own matcher
    // below.
    TGrep grep;
    grep.SetCaseSensitive(!caseBlind);
    grep.SetDeepSearch(deep);
    if (regExp)
        grep.SetRegExPattern(pattern);
    else
        grep.SetNotRegExPattern(pattern);
    long long matching = 0, failed = 0;
    QString message;
    if (plain) {
        // Plain text is quoted with \Q and \E so that each of its characters matches literally:
        // a.b matches only those three characters, not axb.
        const QString expression = regExp ? pattern : QStringLiteral("\\Q") + pattern + QStringLiteral("\\E");
        TGrepStreamSearch search(TGrepEncoding::Binary, !caseBlind);
        search.SetFastPaths(false);
        if (!search.Compile(expression, message)) {
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
            return 1;
        }
        for (const QString& file : files) {
            // A file that cannot be opened, or whose size fstat cannot read, counts as not
            // searchable; only the last such message is kept for the summary.
            const int fd = OpenRegularFileForReading(file);
            struct stat st;
            if (fd < 0 || fstat(fd, &st) != 0) {
                ++failed;
                message = QStringLiteral("cannot open ") + file;
            } else {
                TGrepFileSource source(fd);
                // An empty progress function lets the search run to the end.
                TGrepStreamSearch::TProgress stopAtOnce;
                if (stop)
                    stopAtOnce = [](qint64) { return true; };
                const auto result = search.Search(source, st.st_size, stopAtOnce, message);
                // Each comparison adds 0 or 1.
                matching += result == TGrepStreamSearch::SR_Found;
                failed += result == TGrepStreamSearch::SR_Error || result == TGrepStreamSearch::SR_ReadError;
            }
            // The descriptor is closed even when fstat failed after a successful open.
            if (fd >= 0)
                close(fd);
        }
    } else {
        TSearchCallback stopAtOnce;
        if (stop)
            stopAtOnce = [](const QString&, qint64, qint64) { return true; };
        for (const QString& file : files) {
            // A true result is a match; a false one with a message text counts as not searchable.
            if (grep.SearchFile(file, stopAtOnce, message))
                ++matching;
            else if (!message.isEmpty())
                ++failed;
        }
    }
    std::printf("%lld matching files (of %zu)", matching, files.size());
    if (failed)
        std::printf(", %lld not searchable: %s", failed, message.toLocal8Bit().constData());
    std::printf("\n");
    // Files that could not be searched do not change the exit status.
    return 0;
}

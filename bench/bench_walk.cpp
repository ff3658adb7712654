// Walks a folder tree with the program's own folder walk and prints how many
// entries, files and folders it reported; a second argument sets the workers
// that list folders ahead (none unless given).
#include <cstdio>

#include <QCoreApplication>

#include "core/PathUtils.h"
#include "platform/PathCodec.h"
#include "scanning/TreeScan.h"

using namespace trawlex;

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: bench_walk FOLDER [THREADS]\n");
        return 2;
    }
    const QString root = IncludeTrailingPathDelimiter(DecodeFileName(QByteArray(argv[1])));
    long long files = 0, folders = 0;
    TTreeScan scan(
        [&](std::unique_ptr<TTreeData> data, const QString&, bool&) {
            if (data->Attr & FILE_ATTRIBUTE_DIRECTORY)
                ++folders;
            else
                ++files;
            return false;
        },
        root);
    if (argc == 3)
        scan.SetReadAheadThreads(QByteArray(argv[2]).toInt());
    const QString result = scan.ScanDirectory(root);
    std::printf("%lld entries (%lld files, %lld folders)%s\n", files + folders, files, folders,
                result.isEmpty() ? "" : " aborted");
    return 0;
}

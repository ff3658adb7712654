// Reads one of the program's line files the way the program does, for
// measuring time and peak memory on hostile files (bench/linefiles.sh).
//   bench_linefiles lines FILE     the file as lines
//   bench_linefiles list FILE      into a sorted, case-blind list (a history)
//   bench_linefiles search FILE    as a saved search
// Prints what was read, so the work cannot be left out.
#include <cstdio>
#include <cstring>

#include <QDate>
#include <QString>
#include <QStringList>

#include "core/LineFiles.h"
#include "core/SavedSearch.h"
#include "core/StringList.h"

using namespace trawlex;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_linefiles lines|list|search FILE\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(argv[1], "lines") == 0) {
        QStringList lines;
        const bool ok = ReadLineFile(file, lines);
        std::printf("read %d, %lld lines\n", int(ok), static_cast<long long>(lines.size()));
        return ok ? 0 : 1;
    }
    if (std::strcmp(argv[1], "list") == 0) {
        TStringList list = TStringList::SortedList();
        const bool ok = LoadStringsFromFile(file, &list);
        std::printf("read %d, %d entries\n", int(ok), list.Count());
        return ok ? 0 : 1;
    }
    TSearchSettings s;
    s.ExtInc = TStringList::SortedList();
    s.ExtExc = TStringList::SortedList();
    s.TotalExtInc = TStringList::SortedList();
    s.TotalExtExc = TStringList::SortedList();
    const bool ok = LoadSearchSettings(file, s);
    std::printf("read %d, %lld kinds, %d extensions, %lld paths\n", int(ok),
                static_cast<long long>(s.ShowFileKinds.size()), s.ExtInc.Count(),
                static_cast<long long>(s.SearchPath.size()));
    return ok ? 0 : 1;
}

// Fills the result rows with generated rows (one million by default), then
// times sorting by Full Filename and by Size in both directions, the cell
// texts of one screen of rows, and reports the memory each row costs
// (from the peak resident size of the process). The logical name order
// follows the locale given as second argument ("C" by default: the
// code-unit order; e.g. "en_US" or "de_DE" for the linguistic one).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QStringList>

#include "search/ResultRows.h"

using namespace trawlex;

namespace {

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when unreadable.
long long StatusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Names shaped like a home folder's: a few levels of folders from a small
// vocabulary, numbered runs, a mix of extensions, some folder rows.
std::unique_ptr<TTreeData> MakeRow(std::mt19937_64& random) {
    static const char* const Folders[] = {"home",   "user",    "projects", "src",    "build", "docs",
                                          "photos", "2023",    "Archive",  "music",  "lib",   "include",
                                          "tests",  "Reports", "data",     "backup", "tmp",   "share"};
    static const char* const Extensions[] = {".txt", ".cpp", ".h", ".jpg",  ".png",
                                             ".pdf", ".mp3", ".o", ".json", ""};
    auto pick = [&random](std::size_t n) { return std::size_t(random() % n); };

    auto data = std::make_unique<TTreeData>();
    QString name = QStringLiteral("/home/user");
    const std::size_t depth = 2 + pick(4);
    for (std::size_t level = 0; level < depth; ++level) {
        name += u'/';
        name += QLatin1String(Folders[pick(std::size(Folders))]);
        if (pick(3) == 0)
            name += QString::number(pick(200));
    }
    name += u'/';
    const bool folder = pick(20) == 0;
    name += QStringLiteral("file_") + QString::number(pick(100000));
    if (folder) {
        name += u'/';
        data->Attr = FILE_ATTRIBUTE_DIRECTORY;
    } else {
        name += QLatin1String(Extensions[pick(std::size(Extensions))]);
        data->Attr = FILE_ATTRIBUTE_ARCHIVE;
        data->CachedSize = std::int64_t(random() % (std::uint64_t(1) << (10 + pick(20))));
    }
    data->Filename = name;
    data->TimeCreation = data->TimeLastWrite = data->TimeLastAccess =
        FILETIME(133000000000000000ULL + random() % 3000000000000000ULL);
    data->Streams = 1;
    return data;
}

void TimeSort(TResultRows& list, int column, Qt::SortOrder order, const char* label) {
    list.SetResultSort(column, order);
    const auto start = TClock::now();
    list.SortRows();
    std::printf("sort by %-14s %-10s %8.3f s\n", label,
                order == Qt::AscendingOrder ? "ascending" : "descending", SecondsSince(start));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    if (rows <= 0) {
        std::fprintf(stderr, "usage: bench_sort [ROWS] [LOCALE]\n");
        return 2;
    }
    const QLocale locale(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("C"));

    TResultRows list;
    list.SetSortLocale(locale);
    const long long baseKiB = StatusKiB("VmRSS");
    std::mt19937_64 random(20240601);
    auto start = TClock::now();
    list.BeginBulkUpdate();
    for (int i = 0; i < rows; ++i)
        list.AddRow(MakeRow(random));
    list.EndBulkUpdate();
    std::printf("rows                          %d\n", rows);
    std::printf("name order                    %s (%s)\n", qPrintable(locale.name()),
                list.LogicalOrder().Linguistic() ? "linguistic" : "code units");
    std::printf("fill (bulk update)            %8.3f s\n", SecondsSince(start));
    const long long filledKiB = StatusKiB("VmRSS");

    TimeSort(list, RC_FullFilename, Qt::AscendingOrder, "Full Filename");
    TimeSort(list, RC_FullFilename, Qt::DescendingOrder, "Full Filename");
    TimeSort(list, RC_Size, Qt::AscendingOrder, "Size");
    TimeSort(list, RC_Size, Qt::DescendingOrder, "Size");
    TimeSort(list, RC_Modified, Qt::AscendingOrder, "Modified");

    if (list.LogicalOrder().Linguistic()) {
        // For comparison: the same name sort asking the locale's comparison
        // on every step instead of comparing keys made once per text.
        std::vector<int> order(std::size_t(list.RowCount()));
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = int(order.size() - 1 - k);
        const TResultRows& rows = list;
        start = TClock::now();
        std::sort(order.begin(), order.end(), [&rows](int a, int b) {
            const int c = rows.CompareNodes(rows.RowData(a), rows.RowData(b), RC_FullFilename);
            return c < 0 || (c == 0 && a < b);
        });
        std::printf("same, comparing without keys  %8.3f s\n", SecondsSince(start));
    }

    // What one screen of 40 rows in 6 columns asks of the model.
    start = TClock::now();
    qsizetype characters = 0;
    for (int screen = 0; screen < 1000; ++screen)
        for (int row = 0; row < 40; ++row)
            for (int column : {0, 3, 4, 5, 6, 9})
                characters += list.GetText((screen * 997 + row) % rows, column).size();
    std::printf(
        "one screen of cells           %8.3f ms (40 rows x 6 columns; %lld characters in 1000 screens)\n",
        SecondsSince(start), (long long)characters);

    const long long peakKiB = StatusKiB("VmHWM");
    std::printf("resident after fill           %8.1f MiB (%.0f bytes per row)\n",
                (filledKiB - baseKiB) / 1024.0, (filledKiB - baseKiB) * 1024.0 / rows);
    std::printf("peak resident (with sorting)  %8.1f MiB (%.0f bytes per row)\n",
                (peakKiB - baseKiB) / 1024.0, (peakKiB - baseKiB) * 1024.0 / rows);

    start = TClock::now();
    list.Clear();
    std::printf("clear (frees every row)       %8.3f s\n", SecondsSince(start));
    return 0;
}

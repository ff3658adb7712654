// The cost of the CSV export itself, per row: generated rows (one million by
// default, dated across twenty years so both offsets of a zone with summer
// time occur), exported with the columns Full Filename, Path, Filename, Size,
// Created, Modified and Accessed to a file, timed without the search.
//   bench_export FILE [ROWS] [--export-only]
// For comparison it also times the same date texts made through a QDateTime
// in local time, which asks the C library's zone for every value (glibc
// looks at /etc/localtime each time when TZ is not set); --export-only leaves
// that out, so that a profile of the run shows the export alone.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include <QCoreApplication>

#include "core/LocaleFormats.h"
#include "core/SearchSettings.h"
#include "platform/FileTimes.h"
#include "search/ConsoleProgressSink.h"
#include "search/CsvExport.h"
#include "search/MessageSink.h"
#include "search/ResultRows.h"
#include "search/SearchSession.h"

using namespace trawlex;

namespace {

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// The processor time of the process (one thread here), which a busy machine
// does not inflate as it does the wall time.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

class TQuietMessages : public TMessageSink {
public:
    int AskUser(const QString&, TMsgDlgButtons, int aUnattendedAnswer, TMsgDlgType, int) override {
        return aUnattendedAnswer;
    }
    void ShowError(const QString& aText, const std::exception* aError) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(aText), aError ? aError->what() : "");
    }
    void ShowLibraryError(const QString& aText) override { ShowError(aText, nullptr); }
    void ShowWarning(const QString& aText) override { ShowError(aText, nullptr); }
    void ShowPrefixedWarning(const QString&, const QString& aText) override { ShowError(aText, nullptr); }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_export FILE [ROWS] [--export-only]\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString target = QString::fromLocal8Bit(argv[1]);
    const int count = argc > 2 ? std::atoi(argv[2]) : 1000000;
    const bool exportOnly = argc > 3 && std::strcmp(argv[3], "--export-only") == 0;

    TSearchSettings settings;
    TQuietMessages messages;
    TSearchSession session(settings, std::make_unique<TConsoleProgressSink>(), messages);
    TResultRows& rows = session.Rows();
    std::mt19937_64 random(42);
    // 2005 to 2025, in seconds.
    std::uniform_int_distribution<std::int64_t> when(1104537600, 1735689600);
    for (int i = 0; i < count; ++i) {
        auto data = std::make_unique<TTreeData>();
        data->Filename = QStringLiteral("/data/projects/folder%1/sub%2/file%3.txt").arg(i / 1000).arg(i % 7).arg(i);
        data->CachedSize = std::int64_t(i) * 37;
        data->TimeCreation = FileTimeFromUnix(when(random), 123456789);
        data->TimeLastWrite = FileTimeFromUnix(when(random), 0);
        data->TimeLastAccess = FileTimeFromUnix(when(random), 999999999);
        rows.AddRow(std::move(data));
    }

    TCsvExport& exporter = session.Export();
    const std::int32_t columns = 1 | 1 << 18 | 1 << 17 | 1 << 3 | 1 << 5 | 1 << 6 | 1 << 7;

    const auto start = TClock::now();
    const double cpuStart = CpuSeconds();
    const bool ok = exporter.ExportCsv(target, nullptr, true, columns, 0, QString());
    const double seconds = SecondsSince(start);
    const double cpu = CpuSeconds() - cpuStart;
    std::printf("export: %d rows, 7 columns (3 dates): %.3f s, %.2f us a row (processor time %.2f us a row)%s\n",
                count, seconds, seconds * 1e6 / count, cpu * 1e6 / count, ok ? "" : " (FAILED)");
    if (exportOnly)
        return ok ? 0 : 1;

    // The three dates of every row through a local-time QDateTime.
    const TDateTimeTextFormat format;
    qsizetype length = 0;
    const auto dates = TClock::now();
    for (int i = 0; i < count; ++i) {
        const TTreeData* data = rows.RowData(i);
        for (const FILETIME time : {data->TimeCreation, data->TimeLastWrite, data->TimeLastAccess}) {
            const qint64 msecs = qint64(time / 10000) - FileTimeUnixEpochSeconds * 1000;
            length += format.Format(QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime)).size();
        }
    }
    const double local = SecondsSince(dates);
    std::printf("dates through local-time QDateTime: %.3f s, %.2f us a row (%lld characters)\n", local,
                local * 1e6 / count, static_cast<long long>(length));
    return ok ? 0 : 1;
}

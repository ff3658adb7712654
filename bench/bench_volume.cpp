// The volume snapshot search against the folder walk: one complete search of
// a folder with a name mask, by either route, printing the summary line; and
// the library's memory per record.
//   bench_volume snapshot|walk FOLDER MASK [--min-size BYTES] [--max-mdate YYYY-MM-DD] [--image IMAGE]
//     (IMAGE: the snapshot reads this in place of FOLDER's volume)
//   bench_volume memory VOLUME [--names-only]   (mount folder or image)
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <QCoreApplication>
#include <QDateTime>

#include "core/DriveUtils.h"
#include "core/PathUtils.h"
#include "core/SearchSettings.h"
#include "platform/FileTimes.h"
#include "platform/PathCodec.h"
#include "platform/ProgramPath.h"
#include "search/ConsoleProgressSink.h"
#include "search/MessageSink.h"
#include "search/SearchRun.h"
#include "search/SearchSession.h"
#include "search/VolumeSnapshot.h"

using namespace trawlex;

namespace {

// Message sink for the console run: questions get their unattended answer, and every error or
// warning text goes to standard error on a line of its own, without any error object or prefix.
class TStderrMessages : public TMessageSink {
public:
    int AskUser(const QString&, TMsgDlgButtons, int aUnattendedAnswer, TMsgDlgType, int) override {
        return aUnattendedAnswer;
    }
    void ShowError(const QString& aText, const std::exception*) override { Print(aText); }
    void ShowLibraryError(const QString& aText) override { Print(aText); }
    void ShowWarning(const QString& aText) override { Print(aText); }
    void ShowPrefixedWarning(const QString&, const QString& aText) override { Print(aText); }

private:
    static void Print(const QString& aText) { std::fprintf(stderr, "%s\n", aText.toLocal8Bit().constData()); }
};

// The library lies beside the program, in the build's mainwindow folder.
QString LibraryFolder() {
    // A set TVX_LIBRARY_DIR wins; when it is unset or empty, the mainwindow folder next to the
    // program's folder is used.
    const QByteArray env = qgetenv("TVX_LIBRARY_DIR");
    return env.isEmpty() ? ProgramFolder() + QStringLiteral("/../mainwindow") : QString::fromLocal8Bit(env);
}

// Returns the number after the given prefix, in KiB. The prefix is passed with its colon, e.g.
// "VmRSS:", and std::stol skips the spaces and stops at " kB". Gives -1 when no line starts with
// the prefix, which includes a file that cannot be opened.
long ResidentKiB(const char* aField) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(aField, 0) == 0)
            return std::stol(line.substr(std::strlen(aField)));
    return -1;
}

// Counts every entry below a folder, descending into subfolders but not counting the folder
// itself: a folder with two files and one subfolder holding three entries gives 3 + 3 = 6.
std::size_t CountEntries(const TVX_ENTRY& aFolder) {
    std::size_t n = 0;
    for (std::int32_t i = 0; i < aFolder.NumItems; ++i) {
        ++n;
        if (aFolder.u.Items[i].Flags & TVX_ENTRY_FOLDER)
            n += CountEntries(aFolder.u.Items[i]);
    }
    return n;
}

int Memory(const QString& aVolume, bool aNamesOnly) {
    const QByteArray path = EncodeFileName(LibraryFolder() + QStringLiteral("/libtvx.so"));
    void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return 1;
    auto entry = reinterpret_cast<TUndeleteDLLEntryW>(dlsym(handle, TVX_ENTRY_NAME));
    PUNDELETE_EXPORT_TABLE t = entry();
    void* volume = t->NewVolume();
    // The library takes the volume path as UTF-16.
    if (!t->OpenVolume(volume, reinterpret_cast<const char16_t*>(aVolume.utf16()))) {
        std::fprintf(stderr, "OpenVolume failed: %s\n",
                     QString::fromUtf16(t->ErrorStr).toLocal8Bit().constData());
        return 1;
    }
    void* snapshot = t->NewSnapshot(volume);
    // Measured after the volume and snapshot objects exist, so the difference covers reading the
    // tree.
    const long before = ResidentKiB("VmRSS:");
    PTVX_ENTRY root = nullptr;
    const std::uint32_t flags = TVX_UPDATE_LIST | TVX_UPDATE_EMPTY_FILES | TVX_UPDATE_FOLDERS |
                                (aNamesOnly ? TVX_UPDATE_NAMES_ONLY : 0);
    // The compact snapshot, as the search reads it.
    if (!t->UpdateCompactSnapshot(snapshot, flags, &root, nullptr, nullptr))
        return 1;
    const long after = ResidentKiB("VmRSS:");
    // VmHWM is the peak of the whole process, so only its part above the start is divided by the
    // records.
    const long peak = ResidentKiB("VmHWM:");
    const std::size_t records = CountEntries(*root);
    std::printf(
        "%s: %zu records; tree %ld KiB (%.1f bytes per record); peak while reading %ld KiB (%.1f bytes per "
        "record above the start)\n",
        aNamesOnly ? "names only" : "whole records", records, after - before, (after - before) * 1024.0 / double(records), peak,
        (peak - before) * 1024.0 / double(records));
    // Released in the reverse order of creation; the library is unloaded only after all its
    // objects are gone.
    t->FreeSnapshot(snapshot);
    t->CloseVolume(volume);
    t->FreeVolume(volume);
    dlclose(handle);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // memory takes exactly a VOLUME, optionally followed by --names-only; any other form falls
    // through to the usage text.
    if (mode == QLatin1String("memory") && (argc == 3 || (argc == 4 && std::strcmp(argv[3], "--names-only") == 0)))
        return Memory(DecodeFileName(QByteArray(argv[2])), argc == 4);
    if ((mode != QLatin1String("snapshot") && mode != QLatin1String("walk")) || argc < 4) {
        std::fprintf(stderr,
                     "usage: bench_volume snapshot|walk FOLDER MASK [--min-size BYTES] [--max-mdate YYYY-MM-DD] "
                     "[--image IMAGE] | memory VOLUME [--names-only]\n");
        return 2;
    }
    TSearchSettings settings;
    const QString folder = IncludeTrailingPathDelimiter(DecodeFileName(QByteArray(argv[2])));
    settings.SearchPath = QStringList{folder};
    settings.FilenameFilters.Add(QString::fromLocal8Bit(argv[3]));
    QString image;
    // Options are read in pairs from the fourth argument on. An unknown name is skipped together
    // with its value, and a name left without a value is ignored.
    for (int i = 4; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--min-size") == 0) {
            settings.HaveMinSize = true;
            // std::atoll gives 0 for text that is not a number.
            settings.MinSizeBytes = std::atoll(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--max-mdate") == 0) {
            const QDate day = QDate::fromString(QString::fromLatin1(argv[i + 1]), Qt::ISODate);
            if (!day.isValid()) {
                std::fprintf(stderr, "bad date: %s\n", argv[i + 1]);
                return 2;
            }
            settings.HaveMaxMDate = true;
            // The limit is midnight at the start of that day, in local time.
            settings.MaxMDate = DateTimeToTDate(QDateTime(day, QTime(0, 0)));
        } else if (std::strcmp(argv[i], "--image") == 0) {
            image = DecodeFileName(QByteArray(argv[i + 1]));
        }
    }
    TStderrMessages messages;
    TSearchSession session(settings, std::make_unique<TConsoleProgressSink>(), messages);
    TVolumeSnapshot& snapshot = session.Volume();
    snapshot.SetLibraryFolder(LibraryFolder());
    // Both functions ignore their argument: one yields the search folder, the other the image
    // file.
    if (!image.isEmpty())
        snapshot.SetVolumeSource([folder](const QString&) { return folder; },
                                 [image](const QString&) { return image; });
    // true takes the folder walk; false lets the search go through the volume snapshot.
    session.Run().RunSearch(mode == QLatin1String("walk"));
    std::printf("%s\n", session.Sink().StatusText().toLocal8Bit().constData());
    return 0;
}

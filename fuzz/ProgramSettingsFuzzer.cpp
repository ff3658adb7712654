// The settings file with its companion files: whatever the files hold, the
// values and lists read from them write files that read back to values and
// lists writing the same bytes again. The input is split into the settings
// file, the kinds file, the five histories and the last search at each
// occurrence of the byte pair 0xFF 0x00.
#include <cstdint>

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QList>

#include "core/ProgramSettings.h"
#include "fuzz/FuzzFiles.h"
#include "platform/FileTimes.h"

using namespace trawlex;
using namespace trawlex::fuzz;

namespace {

const QString Suffixes[] = {
    QString(),         FileKindsSuffix,     FilenameHistorySuffix, ContentsHistorySuffix,
    PathHistorySuffix, ExtIncHistorySuffix, ExtExcHistorySuffix,   LastSearchSuffix};

struct TLists {
    TFileKindList Kinds;
    TStringList Histories[5];
    TSettingsCompanions Companions() { return TSettingsCompanions::Of(Kinds, Histories); }
};

void RemoveAll(const QString& name) {
    for (const QString& suffix : Suffixes)
        QFile::remove(name + suffix);
    // Files that did not read were kept aside under new names.
    const QFileInfo info(name);
    QDir folder = info.dir();
    for (const QString& kept : folder.entryList({info.fileName() + QStringLiteral("*.unreadable-*")}, QDir::Files))
        folder.remove(kept);
}

// Loads Name's files and writes them as Target's; the bytes of Target's files.
QList<QByteArray> LoadAndSave(QString name, const QString& target) {
    TProgramSettings values;
    TLists lists;
    TSearchSettings last = Fresh();
    LoadProgramSettings(name, values, lists.Companions(), last);
    RemoveAll(target);
    SaveProgramSettings(target, values, lists.Companions(), last, true);
    QList<QByteArray> files;
    for (const QString& suffix : Suffixes)
        files.append(ReadWhole(target + suffix));
    return files;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString input = ScratchFolder() + "input.tvx";
    RemoveAll(input);
    const QByteArray all(reinterpret_cast<const char*>(data), qsizetype(size));
    qsizetype from = 0;
    for (const QString& suffix : Suffixes) {
        if (from > all.size())
            break;
        qsizetype end = all.indexOf(QByteArrayView("\xFF\x00", 2), from);
        if (end < 0)
            end = all.size();
        WriteWhole(input + suffix, all.mid(from, end - from));
        from = end + 2;
    }
    const QList<QByteArray> first = LoadAndSave(input, ScratchFolder() + "first.tvx");
    const QList<QByteArray> second =
        LoadAndSave(ScratchFolder() + "first.tvx", ScratchFolder() + "second.tvx");
    // An empty kind list is written as an empty kinds file, which reads as
    // the defaults; those are written as no kinds file at all.
    QList<QByteArray> expected = first;
    if (first[1].isEmpty())
        expected[1] = QByteArrayLiteral("<missing>");
    Check(second == expected);
    return 0;
}

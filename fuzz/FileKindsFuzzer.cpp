// The kinds file: the kinds read from any file write to a file that reads
// back as the same kinds (an empty list comes back as the defaults, as no
// kinds file does), and writing those again gives the same bytes. A file
// that does not read is kept unchanged under another name.
#include <cstdint>

#include <QByteArray>

#include "core/FileKinds.h"
#include "fuzz/FuzzFiles.h"

using namespace trawlex;
using namespace trawlex::fuzz;

namespace {

bool SameKinds(const TFileKindList& a, const TFileKindList& b) {
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i)
        if (a[i]->Name() != b[i]->Name() || a[i]->Ext() != b[i]->Ext())
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString input = ScratchFolder() + "input.fk";
    const QString first = ScratchFolder() + "first.fk";
    const QString second = ScratchFolder() + "second.fk";
    WriteWhole(input, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    TFileKindList read;
    QString kept;
    Check(LoadFileKinds(input, &read, &kept));
    // A file that does not read as kinds is kept aside, and the defaults stand in.
    if (!kept.isEmpty()) {
        Check(read.Equal(DefaultFileKinds()));
        Check(ReadWhole(kept) == QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        QFile::remove(kept);
    }
    Check(SaveFileKinds(first, &read));
    TFileKindList back;
    Check(LoadFileKinds(first, &back));
    if (read.IsEmpty())
        Check(SameKinds(back, DefaultFileKinds()));
    else if (read.Equal(DefaultFileKinds()))
        Check(SameKinds(back, DefaultFileKinds())); // written as no file at all
    else
        Check(SameKinds(back, read));
    Check(SaveFileKinds(second, &back));
    // An empty list is written as an empty file, which reads as the defaults.
    Check(ReadWhole(second) == ReadWhole(first) || read.IsEmpty());
    QFile::remove(first);
    QFile::remove(second);
    return 0;
}

// The kinds file: the kinds read from any file write to a file that reads
// back as the same kinds (an empty list comes back as the defaults, as no
// kinds file does), and writing those again gives the same bytes.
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

// Unpaired surrogates other than the codec's escaped bytes (a UTF-16 file
// may hold them) are written as the replacement character.
bool HasForeignSurrogate(const TFileKindList& kinds) {
    for (int i = 0; i < kinds.Count(); ++i)
        for (const QString& text : {kinds[i]->Name(), kinds[i]->Ext()})
            for (qsizetype k = 0; k < text.size(); ++k) {
                const char16_t c = text[k].unicode();
                if (QChar::isHighSurrogate(c) && k + 1 < text.size() &&
                    QChar::isLowSurrogate(text[k + 1].unicode())) {
                    ++k;
                    continue;
                }
                if (QChar::isSurrogate(c) && !(c >= 0xDC80 && c <= 0xDCFF))
                    return true;
            }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString input = ScratchFolder() + "input.fk";
    const QString first = ScratchFolder() + "first.fk";
    const QString second = ScratchFolder() + "second.fk";
    WriteWhole(input, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    TFileKindList read;
    Check(LoadFileKinds(input, &read));
    Check(SaveFileKinds(first, &read));
    TFileKindList back;
    Check(LoadFileKinds(first, &back));
    if (read.IsEmpty())
        Check(SameKinds(back, DefaultFileKinds()));
    else if (read.Equal(DefaultFileKinds()))
        Check(SameKinds(back, DefaultFileKinds())); // written as no file at all
    else
        Check(SameKinds(back, read) || HasForeignSurrogate(read));
    Check(SaveFileKinds(second, &back));
    // An empty list is written as an empty file, which reads as the defaults.
    Check(ReadWhole(second) == ReadWhole(first) || read.IsEmpty());
    QFile::remove(first);
    QFile::remove(second);
    return 0;
}

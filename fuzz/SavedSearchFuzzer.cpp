// The saved-search file: whatever a file gives, writing the record and
// reading it back gives a record that writes the same bytes again.
#include <cstdint>

#include <QByteArray>
#include <QDate>

#include "core/SavedSearch.h"
#include "fuzz/FuzzFiles.h"
#include "platform/FileTimes.h"

using namespace trawlex;
using namespace trawlex::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString input = ScratchFolder() + "input.srch";
    const QString first = ScratchFolder() + "first.srch";
    const QString second = ScratchFolder() + "second.srch";
    WriteWhole(input, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    TSearchSettings read = Fresh();
    const bool loaded = LoadSearchSettings(input, read);
    Check(loaded || read == Fresh());
    Check(SaveSearchSettings(first, read));
    TSearchSettings back = Fresh();
    Check(LoadSearchSettings(first, back));
    Check(SaveSearchSettings(second, back));
    Check(ReadWhole(first) == ReadWhole(second));
    TSearchSettings again = Fresh();
    Check(LoadSearchSettings(second, again));
    Check(again == back);
    return 0;
}

// The command-line writer against the reader: a search record made of the
// input (texts of any UTF-16 code units or of any bytes as file names carry
// them, every option on or off, sizes and dates as the search window gives
// them) written as options reads back as the same search in two locales, and
// the options' text form splits back into the same arguments.
#include <cstdint>
#include <cstring>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include <QDate>
#include <QLocale>
#include <QString>

#include "criteria/logic/CommandLineWriter.h"
#include "fuzz/FuzzFiles.h"
#include "platform/FileTimes.h"
#include "platform/PathCodec.h"
#include "tests/common/CommandLineRoundTrip.h"

using namespace trawlex;
using trawlex::fuzz::Check;

namespace {

QString Text(FuzzedDataProvider& aData) {
    const bool codeUnits = aData.ConsumeBool();
    const std::string bytes = aData.ConsumeRandomLengthString(48);
    if (codeUnits) {
        std::u16string units(bytes.size() / 2, u'\0');
        std::memcpy(units.data(), bytes.data(), units.size() * 2);
        return QString::fromStdU16String(units);
    }
    return DecodeFileName(bytes.data(), qsizetype(bytes.size()));
}

// A picker's date: a whole day the reader takes as a bound (after 1899-12-30).
TDate Day(FuzzedDataProvider& aData) {
    static const QDate first(1899, 12, 31);
    static const int days = int(first.daysTo(QDate(9999, 12, 31)));
    return EncodeTDate(first.addDays(aData.ConsumeIntegralInRange(0, days)));
}

void Date(FuzzedDataProvider& aData, bool& aHave, TDate& aDate) {
    aHave = aData.ConsumeBool();
    if (aHave)
        aDate = Day(aData);
}

TSearchSettings Record(FuzzedDataProvider& aData) {
    TSearchSettings s = test::CommandLineStart();
    const int paths = aData.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < paths; ++i)
        s.SearchPath.append(Text(aData));
    s.SearchPathIsRegEx = aData.ConsumeBool();
    s.RegExDrives = Text(aData);
    s.FilenameFilter = Text(aData);
    s.PathFilter = Text(aData);
    s.SlowSearch = aData.ConsumeBool();
    s.DrivesAB = aData.ConsumeBool();
    // As the window sets them: a bound exists only with a byte count it can hold.
    s.HaveMaxSize = aData.ConsumeBool();
    s.MaxSizeBytes = s.HaveMaxSize ? aData.ConsumeIntegralInRange<std::int64_t>(0, INT64_MAX)
                                   : aData.ConsumeIntegral<std::int64_t>();
    s.HaveMinSize = aData.ConsumeBool();
    s.MinSizeBytes = s.HaveMinSize ? aData.ConsumeIntegralInRange<std::int64_t>(1, INT64_MAX)
                                   : aData.ConsumeIntegral<std::int64_t>();
    Date(aData, s.HaveMaxMDate, s.MaxMDate);
    Date(aData, s.HaveMinMDate, s.MinMDate);
    Date(aData, s.HaveMaxCDate, s.MaxCDate);
    Date(aData, s.HaveMinCDate, s.MinCDate);
    s.ExtInc.SetCommaText(Text(aData));
    const int excluded = aData.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < excluded; ++i)
        s.ExtExc.Add(Text(aData));
    // As the window and a saved search give it: one of the seven rules.
    s.AttribsChoice = EAttribsChoice(aData.ConsumeIntegralInRange(0, 6));
    s.Attribs = aData.ConsumeIntegral<std::int64_t>();
    s.IgnoreFolders = aData.ConsumeBool();
    s.IgnoreFiles = aData.ConsumeBool();
    s.HashType = THashTypes(aData.ConsumeIntegralInRange(0, 2));
    s.OnlyDupes = aData.ConsumeBool();
    s.CaseSensitive = aData.ConsumeBool();
    s.IsDeepSearch = aData.ConsumeBool();
    s.IsRegEx = aData.ConsumeBool();
    s.GetVersion = aData.ConsumeBool();
    s.GetMp3 = aData.ConsumeBool();
    s.SearchString = Text(aData);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    static const QLocale german(QLocale::German, QLocale::Germany);
    FuzzedDataProvider provider(data, size);
    const TSearchSettings record = Record(provider);
    Check(test::CommandLineRoundTripFailure(record, english).isEmpty());
    Check(test::CommandLineRoundTripFailure(record, german).isEmpty());
    return 0;
}

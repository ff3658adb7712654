// The command-line reader: the input is a list of tokens (separated by zero
// bytes, each decoded as a file name of any bytes). Reading is deterministic,
// and every description it gives, written back as options, reads back as
// the same description and run values without a complaint. A command line
// with a complaint is refused by the unattended run: one line for each
// complaint, the error status, and no export written.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QStringList>

#include "core/CommandLine.h"
#include "core/LocaleFormats.h"
#include "fuzz/FuzzFiles.h"
#include "mainwindow/unattended/UnattendedRun.h"
#include "core/LineFiles.h"
#include "platform/FileTimes.h"
#include "platform/PathCodec.h"

using namespace trawlex;
using trawlex::fuzz::Check;

namespace {

// One fixed day for every parse, so the two parses and the reparse all read dates against the same
// day rather than the clock.
const QDate Today(2026, 12, 13);

struct TParsed {
    TSearchSettings Settings;
    TCommandLineValues Values;
    TCommandLineResult Result;
};

// Each parse starts from reset settings with no search path, so only the paths in the options
// appear. The export column mask and sort column also start from fixed values.
TParsed Parse(const QStringList& aParams) {
    TParsed p;
    ResetSearchSettings(p.Settings);
    p.Settings.SearchPath.clear();
    p.Values.ExportColumnMask = 0x79;
    p.Values.SortColumn = 0;
    // The C locale matches the date format WriteOptions uses.
    p.Result = ParseCommandLine(aParams, p.Settings, p.Values, QLocale::c(), Today);
    return p;
}

// Dates are compared only where their bound is set, because an unset date is not written.
// Extension lists are compared by their strings.
bool SameSettings(const TSearchSettings& a, const TSearchSettings& b) {
    return a.SearchPath == b.SearchPath && a.SearchPathIsRegEx == b.SearchPathIsRegEx &&
           a.RegExDrives == b.RegExDrives && a.FilenameFilter == b.FilenameFilter &&
           a.PathFilter == b.PathFilter && a.SlowSearch == b.SlowSearch && a.DrivesAB == b.DrivesAB &&
           a.MinSizeBytes == b.MinSizeBytes && a.MaxSizeBytes == b.MaxSizeBytes &&
           a.HaveMinSize == b.HaveMinSize && a.HaveMaxSize == b.HaveMaxSize &&
           a.HaveMinMDate == b.HaveMinMDate && a.HaveMaxMDate == b.HaveMaxMDate &&
           a.HaveMinCDate == b.HaveMinCDate && a.HaveMaxCDate == b.HaveMaxCDate &&
           (!a.HaveMinMDate || a.MinMDate == b.MinMDate) && (!a.HaveMaxMDate || a.MaxMDate == b.MaxMDate) &&
           (!a.HaveMinCDate || a.MinCDate == b.MinCDate) && (!a.HaveMaxCDate || a.MaxCDate == b.MaxCDate) &&
           a.ExtInc.SameStrings(b.ExtInc) && a.ExtExc.SameStrings(b.ExtExc) && a.HashType == b.HashType &&
           a.OnlyDupes == b.OnlyDupes && a.Attribs == b.Attribs && a.AttribsChoice == b.AttribsChoice &&
           a.SearchString == b.SearchString && a.IsRegEx == b.IsRegEx && a.IsDeepSearch == b.IsDeepSearch &&
           a.CaseSensitive == b.CaseSensitive && a.GetVersion == b.GetVersion && a.GetMp3 == b.GetMp3 &&
           a.IgnoreFolders == b.IgnoreFolders && a.IgnoreFiles == b.IgnoreFiles;
}

bool SameValues(const TCommandLineValues& a, const TCommandLineValues& b) {
    return a.ExportFileName == b.ExportFileName && a.ExportColumnMask == b.ExportColumnMask &&
           a.RowsPerFile == b.RowsPerFile && a.ExportHeader == b.ExportHeader && a.StripBase == b.StripBase &&
           a.SortColumn == b.SortColumn && a.SortDescending == b.SortDescending &&
           a.ShowSearch == b.ShowSearch && a.StartMinimized == b.StartMinimized &&
           a.ExitWhenDone == b.ExitWhenDone;
}

// Every negative size bound means "no bound"; the writer leaves such a bound out.
TSearchSettings WithUnsetSizes(TSearchSettings s) {
    // Example: bounds of -5 and -1 both become -1, so a bound the writer left out compares equal
    // after the reparse.
    if (s.MinSizeBytes < 0)
        s.MinSizeBytes = -1;
    if (s.MaxSizeBytes < 0)
        s.MaxSizeBytes = -1;
    return s;
}

// The messages must match one by one and in order, in text, warning flag and unattended flag.
bool SameMessages(const TCommandLineResult& a, const TCommandLineResult& b) {
    if (a.Form != b.Form || a.DataName != b.DataName || a.Messages.size() != b.Messages.size())
        return false;
    for (std::size_t i = 0; i < a.Messages.size(); ++i)
        if (a.Messages[i].Text != b.Messages[i].Text || a.Messages[i].IsWarning != b.Messages[i].IsWarning ||
            a.Messages[i].Unattended != b.Messages[i].Unattended)
            return false;
    return true;
}

// A comma text survives the trimming of a token only when its ends are no
// blanks or control characters.
bool SurvivesTrim(const QString& aText) {
    // Example: " a" fails, because its first character is U+0020, not above it.
    return aText.isEmpty() || (aText.front().unicode() > u' ' && aText.back().unicode() > u' ');
}

// The options that describe a parsed search.
QStringList WriteOptions(const TSearchSettings& s, const TCommandLineValues& v, bool& aExact) {
    // Each option and its value are separate arguments, so a value with blanks or a leading dash
    // stays one value. Flags are written only when they are set.
    QStringList out;
    for (const QString& path : s.SearchPath)
        out << (s.SearchPathIsRegEx ? "-pathregex" : "-path") << path;
    out << "-pathregexdrives" << s.RegExDrives << "-fname" << s.FilenameFilter << "-pname" << s.PathFilter;
    if (!v.ExportFileName.isEmpty())
        out << "-export" << v.ExportFileName;
    out << "-exportcols" << QString::number(v.ExportColumnMask);
    out << "-exportsplit" << QString::number(v.RowsPerFile);
    const QString format = ShortDateFormat(QLocale::c());
    const auto date = [&](const char* aOption, bool aHave, TDate aDate) {
        if (aHave)
            out << aOption << QLocale::c().toString(TDateToDateTime(aDate).date(), format);
    };
    date("-minmdate", s.HaveMinMDate, s.MinMDate);
    date("-mincdate", s.HaveMinCDate, s.MinCDate);
    date("-maxmdate", s.HaveMaxMDate, s.MaxMDate);
    date("-maxcdate", s.HaveMaxCDate, s.MaxCDate);
    // An unset bound (-1) is left out: a negative size on the command line is refused.
    if (s.MinSizeBytes >= 0)
        out << "-minsize" << QString::number(s.MinSizeBytes);
    if (s.MaxSizeBytes >= 0)
        out << "-maxsize" << QString::number(s.MaxSizeBytes);
    // IsRegEx is carried by the choice of option rather than by a flag of its own.
    out << (s.IsRegEx ? "-regex" : "-search") << s.SearchString;
    const auto flag = [&](const char* aOption, bool aSet) {
        if (aSet)
            out << aOption;
    };
    flag("-case", s.CaseSensitive);
    flag("-deep", s.IsDeepSearch);
    flag("-showsearch", v.ShowSearch);
    flag("-min", v.StartMinimized);
    // HashType becomes -hash or -sha2; with no hash, neither is written.
    flag("-hash", s.HashType == EHT_MD5);
    flag("-sha2", s.HashType == EHT_SHA2);
    flag("-nofolders", s.IgnoreFolders);
    flag("-nofiles", s.IgnoreFiles);
    flag("-dupes", s.OnlyDupes);
    flag("-ver", s.GetVersion);
    flag("-mp3", s.GetMp3);
    flag("-winsearch", s.SlowSearch);
    flag("-drivesab", s.DrivesAB);
    out << "-stripbase" << v.StripBase << "-attrs" << QString::number(s.Attribs);
    out << "-attrshow" << QString::number(int(s.AttribsChoice));
    out << "-incext" << s.ExtInc.CommaText() << "-excext" << s.ExtExc.CommaText();
    // The reader trims a comma text whose ends are blanks or control characters, so the caller
    // then leaves the lists out of the comparison.
    aExact = SurvivesTrim(s.ExtInc.CommaText()) && SurvivesTrim(s.ExtExc.CommaText());
    out << "-sortcol" << QString::number(v.SortColumn) << (v.SortDescending ? "-sortdesc" : "-sortasc");
    flag("-noheader", !v.ExportHeader);
    flag("-exit", v.ExitWhenDone);
    return out;
}

// The lines the unattended run writes on standard error and its status.
int RefusedRun(const QStringList& aParams, int& aLines) {
    // Standard error goes to an anonymous memory file for the run. Flushing before each swap keeps
    // buffered output on the stream it was written for.
    const int capture = ::memfd_create("stderr", MFD_CLOEXEC);
    Check(capture >= 0);
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(capture, STDERR_FILENO);
    const int status = trawlex::TUnattendedRun(aParams).Execute();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // After the writes, the file offset is at the end. So the length comes from lseek, and the
    // text is read with pread from offset 0.
    const off_t size = ::lseek(capture, 0, SEEK_END);
    QByteArray text(qsizetype(size), '\0');
    Check(::pread(capture, text.data(), size_t(size), 0) == size);
    ::close(capture);
    aLines = int(text.count('\n'));
    return status;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QStringList params;
    // Without the size check, empty input would split into one empty argument instead of none.
    if (size > 0)
        for (const QByteArray& token :
             QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0'))
            params << DecodeFileName(token);

    // Parsing the same arguments twice checks that reading is deterministic.
    const TParsed first = Parse(params);
    const TParsed second = Parse(params);
    Check(SameSettings(first.Settings, second.Settings) && SameValues(first.Values, second.Values) &&
          SameMessages(first.Result, second.Result));
    // Only a refused command line that would run unattended is run here: it has a form, exits when
    // done, and shows no search window.
    if (!first.Result.Messages.empty() && first.Result.Form != TCommandLineForm::None &&
        first.Values.ExitWhenDone && !first.Values.ShowSearch) {
        // The export named, when it names one this run could write without a folder to make.
        const QString target = first.Values.ExportFileName;
        const bool there = !target.isEmpty() && FileExists(target);
        int lines = 0;
        // The run must end with status 255 and write one stderr line for each message. It must
        // leave the export file present or absent, as before.
        Check(RefusedRun(params, lines) == 255);
        Check(lines == int(first.Result.Messages.size()));
        Check(target.isEmpty() || FileExists(target) == there);
    }
    // Only a parsed option list is written back and read again.
    if (first.Result.Form != TCommandLineForm::Options)
        return 0;

    bool exact = true;
    const QStringList written = WriteOptions(first.Settings, first.Values, exact);
    const TParsed again = Parse(written);
    // The written options must read as options again. With an empty search path and no search
    // window shown, the only complaint is SNoSearchPath; otherwise there is none.
    Check(again.Result.Form == TCommandLineForm::Options);
    // A search of no folder is refused again; nothing else is.
    if (first.Settings.SearchPath.isEmpty() && !first.Values.ShowSearch)
        Check(again.Result.Messages.size() == 1 && again.Result.Messages[0].Text == SNoSearchPath);
    else
        Check(again.Result.Messages.empty());
    if (exact) {
        Check(SameSettings(WithUnsetSizes(first.Settings), WithUnsetSizes(again.Settings)));
    } else {
        // The reread extension lists are replaced by the first ones, so only they escape the
        // comparison.
        TSearchSettings withoutLists = again.Settings;
        withoutLists.ExtInc = first.Settings.ExtInc;
        withoutLists.ExtExc = first.Settings.ExtExc;
        Check(SameSettings(WithUnsetSizes(first.Settings), WithUnsetSizes(withoutLists)));
    }
    // The run values must come back exactly in both cases.
    Check(SameValues(first.Values, again.Values));
    return 0;
}

#include "scanning/GrepStreamPrivate.h"

#include <algorithm>

#include "scanning/GrepClassFolding.h"
#include "scanning/GrepLookahead.h"
#include "scanning/GrepPatternItems.h"
#include "scanning/GrepPatternTraits.h"
#include "scanning/GrepRepeats.h"

namespace trawlex {

namespace {

// Pattern with its possessive runs of one character written with look-aheads
// (after the blanks and comments of extended syntax and the quoting of text
// are undone, marks left out before: their names run to the first ")"), with
// atomic groups read as the standard matcher reads them; empty when that
// cannot be read.
QByteArray WithRunsAsLookAheads(const QByteArray& pattern, bool utf) {
    const qsizetype verbs = StartSettingsEnd(pattern);
    if (verbs == pattern.size())
        return {};
    const QByteArray plain = StripExtendedSyntax(WithoutMarks(pattern.mid(verbs)));
    const QByteArray unquoted = plain.isEmpty() ? QByteArray() : UnquoteText(plain, utf);
    const QByteArray rewritten = unquoted.isEmpty() ? QByteArray() : WithoutPossessiveRuns(unquoted, utf);
    return rewritten.isEmpty() ? QByteArray() : pattern.left(verbs) + rewritten;
}

// Whether the expression may hold a look-ahead (erring on the safe side): one
// that reaches the end of a subject is decided there as if the text ended.
bool MayLookAhead(const QByteArray& pattern) {
    std::vector<TPatternPiece> items;
    if (!ReadPlainItems(pattern, items))
        return true;
    return std::any_of(items.begin(), items.end(), [](const TPatternPiece& item) {
        if (item.Kind != TPatternItem::GroupOpen)
            return false;
        for (const char* open : {"(?=", "(?!", "(?*", "(*pla:", "(*nla:", "(*napla:", "(*positive_lookahead:",
                                 "(*negative_lookahead:", "(*non_atomic_positive_lookahead:"})
            if (item.Text == open)
                return true;
        return false;
    });
}

// Whether the expression holds a verb or a group by name ("(*pla:") after its
// start-of-pattern settings (erring on the safe side).
bool HoldsVerbs(const QByteArray& pattern) {
    std::vector<TPatternPiece> items;
    return !ReadPlainItems(pattern, items) ||
           std::any_of(items.begin(), items.end(), [](const TPatternPiece& item) {
               return item.Kind != TPatternItem::Setting && item.Text.startsWith("(*");
           });
}

// The fewest characters a match of the compiled expression takes, as PCRE2
// works it out; a setting that turns its start-up checks off does not change
// what matches, so the bound is worked out without it.
qint64 MinMatchLength(const TPcre2Code8& code, const QByteArray& pattern, std::uint32_t options) {
    std::uint32_t length = 0;
    pcre2_pattern_info_8(code.Code(), PCRE2_INFO_MINLENGTH, &length);
    const qsizetype settings = StartSettingsEnd(pattern);
    if (length == 0 && settings > 0 && pattern.left(settings).contains("(*NO_START_OPT)")) {
        QByteArray studied = pattern;
        studied.remove(studied.indexOf("(*NO_START_OPT)"), qsizetype(qstrlen("(*NO_START_OPT)")));
        TPcre2Code8 study;
        int errorCode = 0;
        if (study.Compile(studied, options, errorCode))
            pcre2_pattern_info_8(study.Code(), PCRE2_INFO_MINLENGTH, &length);
    }
    return qint64(length);
}

// Whether the expression repeats "\\C": each start of the DFA matcher then
// walks the rest of the text, where the standard matcher anchors a leading run.
bool RepeatsAnyCodeUnit(const QByteArray& pattern) {
    const std::vector<TPatternPiece> items = ReadPatternItems(pattern);
    for (std::size_t i = 0; i + 1 < items.size(); ++i)
        if (items[i].Kind == TPatternItem::Escape && items[i].Text == "\\C" &&
            items[i + 1].Kind == TPatternItem::Quantifier)
            return true;
    return false;
}

} // namespace

// The matcher gets Candidate, which matches the same texts as Current (the
// expression it has now), where that compiles with as many groups.
QByteArray TGrepStreamSearch::TPrivate::TakeForMatcher(const QByteArray& candidate,
                                                       const QByteArray& current) {
    if (candidate == current)
        return current;
    const QByteArray matchPattern = OpenEndOfText(candidate);
    TPcre2Code8 code;
    int errorCode = 0;
    if (!code.Compile(matchPattern, Options | PCRE2_USE_OFFSET_LIMIT, errorCode))
        return current;
    std::uint32_t captures = 0;
    std::uint32_t candidateCaptures = 0;
    pcre2_pattern_info_8(Code.Code(), PCRE2_INFO_CAPTURECOUNT, &captures);
    pcre2_pattern_info_8(code.Code(), PCRE2_INFO_CAPTURECOUNT, &candidateCaptures);
    if (candidateCaptures != captures ||
        !Code.Compile(matchPattern, Options | PCRE2_USE_OFFSET_LIMIT, errorCode))
        return current;
    MatchPattern = matchPattern;
    return candidate;
}

bool TGrepStreamSearch::Compile(const QString& aPattern, QString& errMsg) {
    const bool utfAttempt = D->Encoding != TGrepEncoding::Binary;
    // "\C" is one code unit of the file's encoding: in UTF-16 one unit, which
    // the text the matcher gets holds as one character.
    const bool utf16 = D->Encoding == TGrepEncoding::Utf16LE || D->Encoding == TGrepEncoding::Utf16BE;
    const QByteArray written = aPattern.toUtf8();
    const bool utfSetting = written.left(StartSettingsEnd(written)).contains("(*UTF)");
    const QString pattern = utf16                     ? QString::fromUtf8(CodeUnitAsCharacter(written))
                            : utfAttempt || utfSetting ? QString::fromUtf8(CodeUnitInGroup(written))
                                                       : aPattern;
    D->SpelledOutPattern.clear();
    D->SpelledOut.reset();
    D->SpelledOutTried = false;
    D->Pattern = TakeFinalLookaheads(PinStartOfText(utfAttempt ? pattern.toUtf8() : pattern.toLocal8Bit()));
    D->Needle = TGrepNeedle();
    D->Starts = TGrepStartFilter();
    // No first pass of an expression compiled before, nor one still to compile for it.
    D->Gate.Clear();
    D->GatePending = false;
    D->AnywhereTried = false;
    D->AnywhereAllReady = false;
    D->TickingReady = false;
    int errorCode = 0;
    // The expression as written decides what is an error ("$*" is one, its
    // rewritten form would not be).
    D->MatchPattern = OpenEndOfText(D->Pattern);
    if (D->MatchPattern != D->Pattern && !TPcre2Code8().Compile(D->Pattern, D->Options, errorCode)) {
        errMsg = Pcre2ErrorMessage(errorCode);
        return false;
    }
    // Every call of the matcher may be given a bound on its start positions.
    if (!D->Code.Compile(D->MatchPattern, D->Options | PCRE2_USE_OFFSET_LIMIT, errorCode)) {
        errMsg = Pcre2ErrorMessage(errorCode);
        return false;
    }
    // "(*UTF)" in the expression turns UTF mode on for the byte attempt too: its
    // text must then be valid UTF-8, cut only between characters.
    std::uint32_t allOptions = 0;
    pcre2_pattern_info_8(D->Code.Code(), PCRE2_INFO_ALLOPTIONS, &allOptions);
    D->Utf = utfAttempt || (allOptions & PCRE2_UTF) != 0;
    D->ReadEncoding = D->Utf && !utfAttempt ? TGrepEncoding::Utf8 : D->Encoding;
    // The expression as written, with no shortcut that passes over start positions.
    const QByteArray whole = utfAttempt ? pattern.toUtf8() : pattern.toLocal8Bit();
    D->WholeText = HoldsBacktrackingVerb(whole);
    // The escape's whole-text match needs no group around "\\C", which only
    // keeps partial matches at the end of a block right.
    D->WholeSource = utf16 ? CodeUnitAsCharacter(written, true) : utfAttempt ? written : aPattern.toLocal8Bit();
    D->WholeFirst = false;
    D->WholeCode.Clear();
    D->WholeTicks = false;
    if (D->WholeText) {
        if (!D->CompileWholeText(whole, errorCode)) {
            errMsg = Pcre2ErrorMessage(errorCode);
            return false;
        }
        D->Never = false;
        return true;
    }
    // The matcher gets possessive runs and atomic groups that match one way as
    // look-aheads, and no verb it cannot take where none changes the answer,
    // which lets it follow every start at once where nothing else keeps one
    // inner match.
    QByteArray matched = D->Pattern;
    const bool verbs = HoldsVerbs(D->Pattern);
    const QByteArray lookAheads =
        KeepsOneInnerMatch(D->Pattern) || verbs ? WithRunsAsLookAheads(D->Pattern, D->Utf) : QByteArray();
    if (!lookAheads.isEmpty() && !KeepsOneInnerMatch(lookAheads)) {
        std::uint32_t captures = 0;
        pcre2_pattern_info_8(D->Code.Code(), PCRE2_INFO_CAPTURECOUNT, &captures);
        const QByteArray candidate = OpenEndOfText(lookAheads);
        std::uint32_t candidateCaptures = 0;
        if (D->Code.Compile(candidate, D->Options | PCRE2_USE_OFFSET_LIMIT, errorCode))
            pcre2_pattern_info_8(D->Code.Code(), PCRE2_INFO_CAPTURECOUNT, &candidateCaptures);
        if (D->Code.IsCompiled() && candidateCaptures == captures) {
            matched = lookAheads;
            D->MatchPattern = candidate;
        } else if (!D->Code.Compile(D->MatchPattern, D->Options | PCRE2_USE_OFFSET_LIMIT, errorCode)) {
            errMsg = Pcre2ErrorMessage(errorCode);
            return false;
        }
    }
    matched = D->TakeForMatcher(LookaroundsAsClasses(matched), matched);
    D->Never = matched.mid(StartSettingsEnd(matched)) == "(?!)";
    D->Continuable = !RunsAhead(matched);
    D->ShortestSafe = !KeepsOneInnerMatch(matched);
    D->EndsWithinView = !MayLookAhead(matched);
    std::uint32_t backRefMax = 0;
    pcre2_pattern_info_8(D->Code.Code(), PCRE2_INFO_BACKREFMAX, &backRefMax);
    D->NeedsStandard = backRefMax > 0 || HoldsAtomicGroup(matched);
    D->WholeFirst = D->NeedsStandard || RepeatsAnyCodeUnit(written);
    if (FFastPaths && D->Utf == utfAttempt)
        D->Needle = FindRequiredLiteral(D->Pattern, (D->Options & PCRE2_CASELESS) != 0, D->Utf);
    // A long required literal is found faster by the literal scan than by the
    // first pass, and rare enough that the matcher runs seldom; a short one
    // may occur everywhere.
    D->Gate.Clear();
    D->GatePending = FFastPaths && D->FirstPass != TGrepFirstPass::Never &&
                     D->Needle.Bytes.size() < MinLiteralBeforeFirstPass;
    D->LazyLeft = D->LazyBudget;
    if (D->LazyBudget.count() < 0 || D->FirstPass == TGrepFirstPass::Always)
        D->ReadyGate();
    std::uint32_t hasCrOrLf = 0;
    std::uint32_t newline = 0;
    pcre2_pattern_info_8(D->Code.Code(), PCRE2_INFO_HASCRORLF, &hasCrOrLf);
    pcre2_pattern_info_8(D->Code.Code(), PCRE2_INFO_NEWLINE, &newline);
    D->SkipsLfAfterCr = hasCrOrLf == 0 && (newline == PCRE2_NEWLINE_CRLF || newline == PCRE2_NEWLINE_ANY ||
                                           newline == PCRE2_NEWLINE_ANYCRLF);
    switch (newline) {
    case PCRE2_NEWLINE_CR:
        D->LineEnds = TGrepLineEnds::Cr;
        break;
    case PCRE2_NEWLINE_LF:
        D->LineEnds = TGrepLineEnds::Lf;
        break;
    case PCRE2_NEWLINE_ANYCRLF:
        D->LineEnds = TGrepLineEnds::AnyCrLf;
        break;
    case PCRE2_NEWLINE_ANY:
        D->LineEnds = TGrepLineEnds::Any;
        break;
    case PCRE2_NEWLINE_NUL:
        D->LineEnds = TGrepLineEnds::Nul;
        break;
    default:
        D->LineEnds = TGrepLineEnds::CrLf;
        break;
    }
    if (D->LineEnds == TGrepLineEnds::CrLf) {
        const QString spelled = QString::fromUtf8(SpellOutAnyCharacter(pattern.toUtf8()));
        if (spelled != pattern)
            D->SpelledOutPattern = spelled;
    }
    D->MinLength = MinMatchLength(D->Code, D->MatchPattern, D->Options);
    const int lookbehind = D->Code.MaxLookbehind();
    D->Lookbehind = lookbehind < 0 ? 32 : qint64(lookbehind) * (D->Utf ? 4 : 1);
    D->Starts = MakeGrepStartFilter(D->MatchPattern, D->Code, D->Options, D->Utf, D->SkipsLfAfterCr);
    return true;
}

} // namespace trawlex

/*
 * Builds, before each search, the lists the search run reads from what the user typed.
 * TokenizeFilter splits a name or path filter into wildcard masks. FillTotal merges the typed
 * extensions with those of the named file kinds into a sorted list that ignores repeats.
 * PostProcessSearchSettings first gives both total lists fresh empty lists and tokenizes the name
 * filter. In the easy layout it then fills at most the include total, from the documents kind, and
 * stops; in the expert layout it also tokenizes the path filter and fills both totals.
 */
#include "criteria/logic/DerivedLists.h"

namespace trawlex {

// Walks the text once with the index i. Trace of a OR "b c" 'd': "a" ends at a blank and becomes
// "*a*", OR is skipped, "b c" becomes "*b c*", and the single-quoted d stays "d".
void TokenizeFilter(const QString& aFilter, TStringList& aList) {
    aList.Clear();
    const qsizetype n = aFilter.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && aFilter[i] == u' ')
            ++i;
        if (i >= n)
            break;
        // OR is filler only in capitals and only when a blank or the end follows it, so "ORB" and
        // "or" are masks.
        if (i + 1 < n && aFilter[i] == u'O' && aFilter[i + 1] == u'R' &&
            (i + 2 == n || aFilter[i + 2] == u' ')) {
            i += 2;
            if (i < n)
                ++i;
            continue;
        }
        QString token;
        bool exact = false;
        const QChar c = aFilter[i];
        if (c == u'"' || c == u'\'') {
            exact = c == u'\'';
            // An unclosed quote takes the rest of the text as its mask.
            const qsizetype close = aFilter.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? n : close;
            token = aFilter.mid(i + 1, end - i - 1);
            i = close < 0 ? n : close + 1;
        } else {
            const qsizetype blank = aFilter.indexOf(u' ', i);
            const qsizetype end = blank < 0 ? n : blank;
            token = aFilter.mid(i, end - i);
            i = blank < 0 ? n : blank + 1;
        }
        // A mask that already has * or ? stays as typed; empty double quotes give "**".
        if (!exact && !token.contains(u'*') && !token.contains(u'?'))
            token = u'*' + token + u'*';
        aList.Add(token);
    }
}

namespace {

// Typed extensions, then those of each named kind, as one comma text; the
// list's own sorting and duplicate rules make it the union.
void FillTotal(TStringList& aTotal, const TStringList& aTyped, const QStringList& aKindNames,
               const TFileKindList& aKinds) {
    aTotal.SetCommaText(aTyped.CommaText());
    for (const QString& name : aKindNames) {
        const QString ext = aKinds.GetExtByName(name);
        const QString current = aTotal.CommaText();
        aTotal.SetCommaText(current.isEmpty() ? ext : current + u',' + ext);
    }
}

TStringList TotalList() {
    TStringList list = TStringList::SortedList(false);
    list.SetDuplicates(TDuplicates::dupIgnore);
    return list;
}

} // namespace

void PostProcessSearchSettings(TSearchSettings& aSettings, bool aEasyMode, const TFileKindList& aKinds) {
    // Each call starts from empty totals, so totals from an earlier search never carry over. The
    // easy path leaves PathFilters as they were.
    aSettings.TotalExtInc = TotalList();
    aSettings.TotalExtExc = TotalList();
    TokenizeFilter(aSettings.FilenameFilter, aSettings.FilenameFilters);
    if (aEasyMode) {
        if (!aSettings.SearchString.isEmpty())
            aSettings.TotalExtInc.SetCommaText(aKinds.GetExtByName(DocumentsKindName()));
        return;
    }
    TokenizeFilter(aSettings.PathFilter, aSettings.PathFilters);
    FillTotal(aSettings.TotalExtInc, aSettings.ExtInc, aSettings.ShowFileKinds, aKinds);
    FillTotal(aSettings.TotalExtExc, aSettings.ExtExc, aSettings.DontShowFileKinds, aKinds);
}

} // namespace trawlex

#include "scanning/PathMatchSpec.h"

#include <QChar>

#include "core/StringList.h"

namespace trawlex {

namespace {

// One character of a UTF-16 text; P moves past it.
inline char32_t NextChar(const char16_t*& p, const char16_t* end) {
    const char16_t c = *p++;
    if (QChar::isHighSurrogate(c) && p != end && QChar::isLowSurrogate(*p))
        return QChar::surrogateToUcs4(c, *p++);
    return c;
}

inline char32_t Folded(char32_t c) {
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c;
    return QChar::toCaseFolded(c);
}

} // namespace

bool PathMatchSpec(QStringView aText, QStringView aMask) {
    while (!aMask.isEmpty() && aMask.front() == u' ')
        aMask = aMask.sliced(1);
    if (aMask.endsWith(u"*.*"))
        aMask.chop(2);

    const char16_t* t = aText.utf16();
    const char16_t* const tEnd = t + aText.size();
    const char16_t* m = aMask.utf16();
    const char16_t* const mEnd = m + aMask.size();
    // Where to resume after the last "*": the mask after it and the text position it is tried at.
    const char16_t* starMask = nullptr;
    const char16_t* starText = nullptr;

    while (t != tEnd) {
        if (m != mEnd && *m == u'*') {
            while (m != mEnd && *m == u'*')
                ++m;
            if (m == mEnd)
                return true;
            starMask = m;
            starText = t;
            continue;
        }
        if (m != mEnd) {
            const char16_t* tNext = t;
            const char32_t tc = NextChar(tNext, tEnd);
            const char16_t* mNext = m;
            const char32_t mc = NextChar(mNext, mEnd);
            if (mc == u'?' || mc == tc || Folded(mc) == Folded(tc)) {
                t = tNext;
                m = mNext;
                continue;
            }
        }
        if (!starMask)
            return false;
        // Let the last "*" take one more character and try again from there.
        NextChar(starText, tEnd);
        t = starText;
        m = starMask;
    }
    while (m != mEnd && *m == u'*')
        ++m;
    return m == mEnd;
}

bool MatchesAnySpec(QStringView aText, const TStringList& aMasks) {
    for (int i = 0, n = aMasks.Count(); i < n; ++i)
        if (PathMatchSpec(aText, aMasks[i]))
            return true;
    return false;
}

} // namespace trawlex

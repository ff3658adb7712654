#include "scanning/GrepRepeats.h"

namespace trawlex {

namespace {

bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHex(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// How a backslash item at I reads: its length, and whether it stands for one
// character; 0 for an item this does not read.
struct TEscape {
    qsizetype Length = 0;
    bool OneCharacter = false;
};

TEscape ReadEscape(const QByteArray& p, qsizetype i, bool utf) {
    const qsizetype n = p.size();
    if (i + 1 >= n)
        return {};
    const char e = p[i + 1];
    auto at = [&](qsizetype k) { return k < n ? p[k] : '\0'; };
    // An item in braces runs to the closing brace.
    auto braced = [&](qsizetype open) -> TEscape {
        const qsizetype close = p.indexOf('}', open);
        return close < 0 ? TEscape{} : TEscape{close + 1 - i, true};
    };
    switch (e) {
    case 'd':
    case 'D':
    case 'w':
    case 'W':
    case 's':
    case 'S':
    case 'h':
    case 'H':
    case 'v':
    case 'V':
    case 'R':
    case 'X':
    case 'C':
    case 'a':
    case 'e':
    case 'f':
    case 'n':
    case 'r':
    case 't':
        return {2, true};
    case 'N':
        return at(i + 2) == '{' ? TEscape{} : TEscape{2, true};
    case 'p':
    case 'P':
        return at(i + 2) == '{' ? braced(i + 2) : TEscape{3, at(i + 2) != '\0'};
    case 'x': {
        if (at(i + 2) == '{')
            return braced(i + 2);
        qsizetype k = i + 2;
        while (k < i + 4 && IsHex(at(k)))
            ++k;
        return {k - i, true};
    }
    case 'o':
        return at(i + 2) == '{' ? braced(i + 2) : TEscape{};
    case '0': {
        qsizetype k = i + 2;
        while (k < i + 4 && at(k) >= '0' && at(k) <= '7')
            ++k;
        return {k - i, true};
    }
    case 'c':
        return at(i + 2) == '\0' ? TEscape{} : TEscape{3, true};
    case 'b':
    case 'B':
    case 'A':
    case 'z':
    case 'Z':
    case 'G':
    case 'K':
    case 'E':
        // Assertions and the end of a quotation: no character.
        return {2, false};
    default:
        break;
    }
    // Any other letter or digit is a back reference, a quotation or unknown;
    // other characters stand for themselves (in UTF mode all their bytes).
    const auto lead = static_cast<unsigned char>(e);
    if (IsAlnum(e) || (utf && lead >= 0x80 && lead < 0xC0))
        return {};
    if (utf && lead >= 0xC0) {
        const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        return i + 1 + length <= n ? TEscape{1 + length, true} : TEscape{};
    }
    return {2, true};
}

// The end of the class opened at I, or -1.
qsizetype ClassEnd(const QByteArray& p, qsizetype i) {
    const qsizetype n = p.size();
    qsizetype j = i + 1;
    if (j < n && p[j] == '^')
        ++j;
    if (j < n && p[j] == ']')
        ++j;
    while (j < n) {
        const char c = p[j];
        if (c == '\\') {
            if (j + 1 < n && (p[j + 1] == 'Q' || p[j + 1] == 'E'))
                return -1;
            j += 2;
        } else if (c == '[' && j + 1 < n && (p[j + 1] == ':' || p[j + 1] == '.' || p[j + 1] == '=')) {
            const char kind[3] = {p[j + 1], ']', '\0'};
            const qsizetype end = p.indexOf(kind, j + 2);
            if (end < 0)
                return -1;
            j = end + 2;
        } else if (c == ']') {
            return j + 1;
        } else {
            ++j;
        }
    }
    return -1;
}

// The end of a counted quantifier "{n}", "{n,}" or "{n,m}" at I, or -1 when the
// brace is a literal; Min and Unbounded describe it.
qsizetype QuantifierEnd(const QByteArray& p, qsizetype i, QByteArray& min, bool& unbounded) {
    const qsizetype n = p.size();
    qsizetype j = i + 1;
    while (j < n && IsDigit(p[j]))
        ++j;
    if (j == i + 1)
        return -1;
    min = p.mid(i + 1, j - i - 1);
    unbounded = false;
    if (j < n && p[j] == '}')
        return j + 1;
    if (j >= n || p[j] != ',')
        return -1;
    ++j;
    const qsizetype maxFrom = j;
    while (j < n && IsDigit(p[j]))
        ++j;
    if (j >= n || p[j] != '}')
        return -1;
    unbounded = j == maxFrom;
    return j + 1;
}

} // namespace

QByteArray CountFreeRepeats(const QByteArray& p, bool utf) {
    const qsizetype n = p.size();
    QByteArray out;
    out.reserve(n + n / 2 + 8);
    // The last item when it is one character, as it stands in the pattern.
    qsizetype atomFrom = -1;
    qsizetype atomTo = -1;
    auto oneCharacter = [&](qsizetype from, qsizetype to) {
        out += p.mid(from, to - from);
        atomFrom = from;
        atomTo = to;
    };
    auto other = [&](qsizetype from, qsizetype to) {
        out += p.mid(from, to - from);
        atomFrom = atomTo = -1;
    };
    for (qsizetype i = 0; i < n;) {
        const char c = p[i];
        if (c == '\\') {
            const TEscape e = ReadEscape(p, i, utf);
            if (e.Length == 0 || i + e.Length > n)
                return {};
            if (e.OneCharacter)
                oneCharacter(i, i + e.Length);
            else
                other(i, i + e.Length);
            i += e.Length;
        } else if (c == '[') {
            const qsizetype end = ClassEnd(p, i);
            if (end < 0)
                return {};
            oneCharacter(i, end);
            i = end;
        } else if (c == '(') {
            if (p.mid(i, 3) == "(?#") {
                const qsizetype end = p.indexOf(')', i);
                if (end < 0)
                    return {};
                other(i, end + 1);
                i = end + 1;
                continue;
            }
            // Callouts, verbs and named references are left alone.
            if (p.mid(i, 3) == "(?C" || p.mid(i, 4) == "(?P=" || p.mid(i, 2) == "(*")
                return {};
            // Option settings: extended syntax changes what every character means.
            if (i + 1 < n && p[i + 1] == '?') {
                qsizetype k = i + 2;
                while (k < n && ((p[k] >= 'a' && p[k] <= 'z') || (p[k] >= 'A' && p[k] <= 'Z') ||
                                 p[k] == '-' || p[k] == '^')) {
                    if (p[k] == 'x')
                        return {};
                    ++k;
                }
            }
            other(i, i + 1);
            ++i;
        } else if (c == '+' || c == '{') {
            QByteArray min = "1";
            bool unbounded = true;
            const qsizetype end = c == '+' ? i + 1 : QuantifierEnd(p, i, min, unbounded);
            if (end < 0) {
                // A brace that is not a quantifier is a literal.
                oneCharacter(i, i + 1);
                ++i;
                continue;
            }
            const qsizetype suffixEnd = end < n && (p[end] == '+' || p[end] == '?') ? end + 1 : end;
            if (atomFrom >= 0 && unbounded) {
                // X{n,} as X{n}X*: the count of X{n} is bounded by n.
                if (min != "1")
                    out += "{" + min + "}";
                out += p.mid(atomFrom, atomTo - atomFrom) + "*" + p.mid(end, suffixEnd - end);
                atomFrom = atomTo = -1;
            } else {
                other(i, suffixEnd);
            }
            i = suffixEnd;
        } else if (c == '*' || c == '?') {
            const qsizetype end = i + 1 < n && (p[i + 1] == '+' || p[i + 1] == '?') ? i + 2 : i + 1;
            other(i, end);
            i = end;
        } else if (c == ')' || c == '|' || c == '^' || c == '$') {
            other(i, i + 1);
            ++i;
        } else {
            // A literal character (all its bytes in UTF mode) or ".".
            qsizetype length = 1;
            const auto lead = static_cast<unsigned char>(c);
            if (utf && lead >= 0xC0)
                length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            if (i + length > n)
                return {};
            oneCharacter(i, i + length);
            i += length;
        }
    }
    return out;
}

} // namespace trawlex

#include "search/TextWrap.h"

#include <vector>

#include <QStringList>

#include "platform/WinTypes.h"

namespace trawlex {

namespace {

constexpr int DescriptionHintColumns = 90;

bool IsLineEnd(QChar c) {
    return c == u'\n' || c == u'\r';
}

bool IsQuote(QChar c) {
    return c == u'"' || c == u'\'';
}

// For each quote of aText that can open a quoted run, the index of the quote
// that closes it; -1 elsewhere.
std::vector<qsizetype> QuoteRuns(const QString& aText) {
    const qsizetype n = aText.size();
    std::vector<qsizetype> closing(std::size_t(n), -1);
    qsizetype nextDouble = -1;
    qsizetype nextSingle = -1;
    for (qsizetype i = n - 1; i >= 0; --i) {
        const QChar c = aText[i];
        if (IsLineEnd(c)) {
            nextDouble = -1;
            nextSingle = -1;
        } else if (IsQuote(c)) {
            qsizetype& next = c == u'"' ? nextDouble : nextSingle;
            const bool afterWord = i > 0 && aText[i - 1].isLetterOrNumber();
            if (!afterWord)
                closing[std::size_t(i)] = next;
            next = i;
        }
    }
    return closing;
}

} // namespace

QString WrapText(const QString& aText, const QString& aBreakStr, QStringView aBreakChars, int aMaxCol) {
    QString result;
    const qsizetype n = aText.size();
    const std::vector<qsizetype> closing = QuoteRuns(aText);
    qsizetype lineStart = 0;
    qsizetype breakAfter = -1; // the line may end before this index
    qsizetype quoteEnd = -1;   // inside a quoted run up to this index
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = aText[i];
        if (IsLineEnd(c)) {
            breakAfter = -1;
            quoteEnd = -1;
            if (c == u'\r' && i + 1 < n && aText[i + 1] == u'\n')
                ++i;
            result += QStringView(aText).sliced(lineStart, i + 1 - lineStart);
            lineStart = i + 1;
            continue;
        }
        if (i > quoteEnd) {
            if (closing[std::size_t(i)] > i)
                quoteEnd = closing[std::size_t(i)];
            else if (aBreakChars.contains(c))
                breakAfter = i + 1;
        }
        if (i + 1 - lineStart > aMaxCol && breakAfter > lineStart) {
            qsizetype next = breakAfter;
            while (next < n && aText[next] == u' ')
                ++next;
            result += QStringView(aText).sliced(lineStart, breakAfter - lineStart);
            if (next < n)
                result += aBreakStr;
            lineStart = next;
            breakAfter = -1;
            quoteEnd = -1; // a break lies outside any quoted run
            i = next - 1;  // the new line's break characters are looked at afresh
        }
    }
    result += QStringView(aText).sliced(lineStart);
    return result;
}

QString WrapDescriptionHint(const QString& aText) {
    static const QString breakChars = QStringLiteral(" ,:") + PathDelim;
    return WrapText(aText, QStringLiteral("\r\n"), breakChars, DescriptionHintColumns);
}

QString OneLine(const QString& aText) {
    QString text = aText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    const QString joined = text.split(u'\n', Qt::SkipEmptyParts).join(QStringLiteral(" - "));
    // Any other control character (a name may hold ESC, BS or the 8-bit CSI)
    // is shown as an escape, never sent raw to a terminal.
    QString line;
    line.reserve(joined.size());
    for (const QChar c : joined) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            line += QStringLiteral("\\x%1").arg(unsigned(u), 2, 16, QChar(u'0'));
        else
            line += c;
    }
    return line;
}

} // namespace trawlex

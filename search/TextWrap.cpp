#include "search/TextWrap.h"

#include <QStringList>

namespace trawlex {

QString WrapText(const QString& aText, const QString& aBreakStr, QStringView aBreakChars, int aMaxCol) {
    QString result;
    const qsizetype n = aText.size();
    qsizetype lineStart = 0;
    qsizetype breakAfter = -1; // the line may end before this index
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = aText[i];
        if (c == u'\n' || c == u'\r') {
            breakAfter = -1;
            if (c == u'\r' && i + 1 < n && aText[i + 1] == u'\n')
                ++i;
            result += QStringView(aText).sliced(lineStart, i + 1 - lineStart);
            lineStart = i + 1;
            continue;
        }
        if (aBreakChars.contains(c))
            breakAfter = i + 1;
        if (i + 1 - lineStart > aMaxCol && breakAfter > lineStart) {
            qsizetype next = breakAfter;
            while (next < n && aText[next] == u' ')
                ++next;
            result += QStringView(aText).sliced(lineStart, breakAfter - lineStart);
            if (next < n)
                result += aBreakStr;
            lineStart = next;
            breakAfter = -1;
            i = next - 1; // the new line's break characters are looked at afresh
        }
    }
    result += QStringView(aText).sliced(lineStart);
    return result;
}

QString OneLine(const QString& aText) {
    QString text = aText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text.split(u'\n', Qt::SkipEmptyParts).join(QStringLiteral(" - "));
}

} // namespace trawlex

/*
 * Quotes arguments for desktop-entry Exec lines and splits such lines back into arguments.
 * QuoteExecArgument scans every character with NeedsQuotes and, if any one needs it (or the
 * argument is empty), wraps the argument in double quotes, backslash-escaping the EscapedInQuotes
 * set. JoinExecArguments quotes each argument that way. SplitExecLine walks the line one character
 * at a time and honours the same escape set inside quotes, so a joined list splits back into the
 * same arguments.
 */
#include "platform/ExecLine.h"

namespace trawlex {

namespace {

bool NeedsQuotes(QChar c) {
    switch (c.unicode()) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\r':
    case u'"':
    case u'\'':
    case u'\\':
    case u'>':
    case u'<':
    case u'~':
    case u'|':
    case u'&':
    case u';':
    case u'$':
    case u'*':
    case u'?':
    case u'#':
    case u'(':
    case u')':
    case u'`':
        return true;
    default:
        return false;
    }
}

bool EscapedInQuotes(QChar c) {
    return c == u'"' || c == u'`' || c == u'$' || c == u'\\';
}

} // namespace

QString QuoteExecArgument(const QString& argument) {
    // An empty argument is quoted so that it stays visible as "" and splits back as an empty
    // argument instead of vanishing.
    bool quote = argument.isEmpty();
    for (QChar c : argument)
        quote = quote || NeedsQuotes(c);
    if (!quote)
        return argument;
    QString result;
    result.reserve(argument.size() + 8);
    result += u'"';
    for (QChar c : argument) {
        if (EscapedInQuotes(c))
            result += u'\\';
        result += c;
    }
    result += u'"';
    return result;
}

QString JoinExecArguments(const QStringList& arguments) {
    QStringList quoted;
    quoted.reserve(arguments.size());
    for (const QString& argument : arguments)
        quoted.append(QuoteExecArgument(argument));
    return quoted.join(u' ');
}

bool SplitExecLine(const QString& line, QStringList& arguments) {
    arguments.clear();
    QString current;
    bool inArgument = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // Entering quotes marks an argument even when nothing follows, so "" yields an empty
        // argument. Quoted and unquoted pieces that touch form one argument: a"b c"d gives ab cd.
        if (c == u'"') {
            inArgument = true;
            bool closed = false;
            for (++i; i < line.size(); ++i) {
                const QChar q = line[i];
                // A backslash is consumed only before one of the four escaped characters. Before
                // any other character it is kept, so "\x" gives \x.
                if (q == u'\\' && i + 1 < line.size() && EscapedInQuotes(line[i + 1])) {
                    current += line[++i];
                } else if (q == u'"') {
                    closed = true;
                    break;
                } else {
                    current += q;
                }
            }
            if (!closed) {
                arguments.clear();
                return false;
            }
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.append(current);
    return true;
}

} // namespace trawlex

/*
 * Converts between values and the text of a desktop entry. It escapes a value, turns an argument
 * list into an Exec line with literal percent signs and parses such a line back, and builds a
 * whole [Desktop Entry] group as UTF-8 bytes.
 */
#include "platform/DesktopEntryText.h"

#include "platform/ExecLine.h"

namespace trawlex {

QString EscapeDesktopValue(const QString& value) {
    QString out;
    out.reserve(value.size() + 4);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        switch (c.unicode()) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u' ':
            // Readers trim the value, so a leading blank must be spelled out.
            out += i == 0 ? QStringLiteral("\\s") : QStringLiteral(" ");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString ExecLineOf(const QStringList& arguments) {
    QString line = JoinExecArguments(arguments);
    // Every '%' is doubled after joining, so the argument "50%" is written as "50%%".
    // ArgumentsOfExecLine reads it back as "50%" rather than as a field code.
    line.replace(u'%', QStringLiteral("%%"));
    return line;
}

bool ArgumentsOfExecLine(const QString& line, QStringList& arguments) {
    QStringList split;
    if (!SplitExecLine(line, split)) {
        arguments.clear();
        return false;
    }
    for (QString& argument : split) {
        QString plain;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            if (argument[i] != u'%') {
                plain += argument[i];
                continue;
            }
            // Any '%' not followed by a second '%' is a field code such as "%f", and the whole
            // line fails. arguments is cleared on every failure, so it never holds a partial
            // result.
            if (i + 1 >= argument.size() || argument[i + 1] != u'%') {
                arguments.clear();
                return false;
            }
            plain += u'%';
            ++i;
        }
        argument = plain;
    }
    arguments = split;
    return true;
}

bool DesktopEntryBytes(const TDesktopEntryKeys& keys, QByteArray& bytes) {
    QString text = QStringLiteral("[Desktop Entry]\n");
    // Keys are written as given, in the order of keys; only the values are escaped.
    for (const auto& [key, value] : keys)
        text += key + u'=' + EscapeDesktopValue(value) + u'\n';
    // A lone surrogate (an escaped byte of a file name) has no UTF-8 form.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A high surrogate followed by a low one is a valid pair and is skipped. Any other
        // surrogate fails the whole group and clears bytes.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate()) {
            bytes.clear();
            return false;
        }
    }
    bytes = text.toUtf8();
    return true;
}

} // namespace trawlex

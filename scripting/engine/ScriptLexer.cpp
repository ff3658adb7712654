/*
 * Turns a script text into a flat token list that ends with one EndOfText token, each token
 * carrying the row and column of its first character. TLexer walks the text with a single cursor,
 * and Advance updates the row and line start so every column is measured the same way. Run
 * alternates between skipping blanks and comments and reading one token, and turns the first
 * TScriptSyntaxError thrown by Fail into a false result. After an identifier is read, its
 * lowercased text is looked up in one keyword table, and DescribeTokenKind searches that same
 * table to name keyword kinds in messages.
 */
#include "scripting/engine/ScriptLexer.h"

#include <cmath>

#include <QHash>

namespace trawlex {

namespace {

// Keys are lowercase and ReadToken lowercases each identifier before the lookup, which is what
// makes keywords case-blind; the table is built once, on first use.
const QHash<QString, TTokenKind>& Keywords() {
    static const QHash<QString, TTokenKind> keywords = {
        {QStringLiteral("and"), TTokenKind::KwAnd},
        {QStringLiteral("array"), TTokenKind::KwArray},
        {QStringLiteral("begin"), TTokenKind::KwBegin},
        {QStringLiteral("case"), TTokenKind::KwCase},
        {QStringLiteral("const"), TTokenKind::KwConst},
        {QStringLiteral("div"), TTokenKind::KwDiv},
        {QStringLiteral("do"), TTokenKind::KwDo},
        {QStringLiteral("downto"), TTokenKind::KwDownto},
        {QStringLiteral("else"), TTokenKind::KwElse},
        {QStringLiteral("end"), TTokenKind::KwEnd},
        {QStringLiteral("except"), TTokenKind::KwExcept},
        {QStringLiteral("finally"), TTokenKind::KwFinally},
        {QStringLiteral("for"), TTokenKind::KwFor},
        {QStringLiteral("function"), TTokenKind::KwFunction},
        {QStringLiteral("if"), TTokenKind::KwIf},
        {QStringLiteral("mod"), TTokenKind::KwMod},
        {QStringLiteral("nil"), TTokenKind::KwNil},
        {QStringLiteral("not"), TTokenKind::KwNot},
        {QStringLiteral("of"), TTokenKind::KwOf},
        {QStringLiteral("on"), TTokenKind::KwOn},
        {QStringLiteral("or"), TTokenKind::KwOr},
        {QStringLiteral("out"), TTokenKind::KwOut},
        {QStringLiteral("procedure"), TTokenKind::KwProcedure},
        {QStringLiteral("program"), TTokenKind::KwProgram},
        {QStringLiteral("raise"), TTokenKind::KwRaise},
        {QStringLiteral("repeat"), TTokenKind::KwRepeat},
        {QStringLiteral("shl"), TTokenKind::KwShl},
        {QStringLiteral("shr"), TTokenKind::KwShr},
        {QStringLiteral("then"), TTokenKind::KwThen},
        {QStringLiteral("to"), TTokenKind::KwTo},
        {QStringLiteral("try"), TTokenKind::KwTry},
        {QStringLiteral("until"), TTokenKind::KwUntil},
        {QStringLiteral("uses"), TTokenKind::KwUses},
        {QStringLiteral("var"), TTokenKind::KwVar},
        {QStringLiteral("while"), TTokenKind::KwWhile},
        {QStringLiteral("xor"), TTokenKind::KwXor},
    };
    return keywords;
}

// ASCII letters and underscore, plus any non-ASCII character Qt counts as a letter; digits are
// left to IsIdentPart, so a name cannot begin with one.
bool IsIdentStart(QChar c) {
    return c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
           (c.unicode() > 127 && c.isLetter());
}

// Non-ASCII digits also count, but only after the first character.
bool IsIdentPart(QChar c) {
    return IsIdentStart(c) || (c >= u'0' && c <= u'9') || (c.unicode() > 127 && c.isDigit());
}

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool IsHexDigit(QChar c) {
    return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

class TLexer {
public:
    explicit TLexer(const QString& aText) : FText(aText) {}

    // The EndOfText token takes the position reached after the trailing blanks, so an error at the
    // end points past the last real text. On failure, the tokens read so far stay in aTokens; only
    // the false result tells the caller to ignore them.
    bool Run(std::vector<TToken>& aTokens, TScriptSyntaxError& aError) {
        try {
            for (;;) {
                SkipBlanksAndComments();
                TToken token;
                // Row and column are taken before ReadToken advances, so they mark the token's
                // first character.
                token.Row = FRow;
                token.Column = Column();
                if (FPos >= FText.size()) {
                    aTokens.push_back(token);
                    return true;
                }
                ReadToken(token);
                aTokens.push_back(std::move(token));
            }
        } catch (const TScriptSyntaxError& e) {
            aError = e;
            return false;
        }
    }

private:
    // Columns count from 1, so the first character after a line break is column 1.
    int Column() const { return int(FPos - FLineStart) + 1; }
    // Past the end this returns a null QChar, which matches none of the digit, hex or quote tests,
    // so those scanning loops stop at the end without their own bound check.
    QChar Peek(qsizetype aAhead = 0) const {
        return FPos + aAhead < FText.size() ? FText[FPos + aAhead] : QChar();
    }
    // The caller must make sure FPos is inside the text. For CR LF the row is counted on the LF,
    // not on the CR, so the pair ends only one line.
    void Advance() {
        const QChar c = FText[FPos++];
        // CR LF, LF and a lone CR each end a line.
        if (c == u'\n' || (c == u'\r' && Peek() != u'\n')) {
            ++FRow;
            FLineStart = FPos;
        }
    }
    [[noreturn]] void Fail(const QString& aMessage, int aRow, int aColumn) {
        throw TScriptSyntaxError{aMessage, aRow, aColumn};
    }

    // Every character with code 32 or below counts as blank, control characters included. Comments
    // do not nest: a { comment ends at the first }, so in { { } } the second } is read as a token
    // and fails as an illegal character.
    void SkipBlanksAndComments() {
        while (FPos < FText.size()) {
            const QChar c = Peek();
            if (c.unicode() <= 32) {
                Advance();
            } else if (c == u'/' && Peek(1) == u'/') {
                // A // comment stops before the line break, and the next pass takes the break as a
                // blank, so Advance still counts the row.
                while (FPos < FText.size() && Peek() != u'\n' && Peek() != u'\r')
                    Advance();
            } else if (c == u'{') {
                // The position of the opening brace is kept so that an unterminated comment is
                // reported where it began, not at the end of the text.
                const int row = FRow, col = Column();
                while (FPos < FText.size() && Peek() != u'}')
                    Advance();
                if (FPos >= FText.size())
                    Fail(QStringLiteral("Unterminated comment"), row, col);
                // Steps over the closing brace.
                Advance();
            } else if (c == u'(' && Peek(1) == u'*') {
                const int row = FRow, col = Column();
                Advance();
                Advance();
                // At the very end Peek(1) returns null, so a final '*' with nothing after it does
                // not close the comment.
                while (FPos < FText.size() && !(Peek() == u'*' && Peek(1) == u')'))
                    Advance();
                if (FPos >= FText.size())
                    Fail(QStringLiteral("Unterminated comment"), row, col);
                Advance();
                Advance();
            } else {
                return;
            }
        }
    }

    void ReadToken(TToken& aToken) {
        const QChar c = Peek();
        if (IsIdentStart(c)) {
            const qsizetype start = FPos;
            while (FPos < FText.size() && IsIdentPart(Peek()))
                Advance();
            aToken.Text = FText.mid(start, FPos - start);
            // Text keeps the spelling as written and only the lookup is lowercased, so 'Begin'
            // becomes KwBegin with Text still 'Begin'.
            aToken.Kind = Keywords().value(aToken.Text.toLower(), TTokenKind::Identifier);
            return;
        }
        // '$' starts a number only when a hex digit follows it; a bare '$' falls through to the
        // illegal-character error.
        if (IsDigit(c) || (c == u'$' && IsHexDigit(Peek(1)))) {
            ReadNumber(aToken);
            return;
        }
        // A string literal may begin with either a quoted part or a # character code.
        if (c == u'\'' || c == u'#') {
            ReadString(aToken);
            return;
        }
        // The first character is consumed here, so the two-character symbols only need to Peek at
        // their second character.
        Advance();
        switch (c.unicode()) {
        case u'+':
            aToken.Kind = TTokenKind::Plus;
            return;
        case u'-':
            aToken.Kind = TTokenKind::Minus;
            return;
        case u'*':
            aToken.Kind = TTokenKind::Star;
            return;
        case u'/':
            aToken.Kind = TTokenKind::Slash;
            return;
        case u'=':
            aToken.Kind = TTokenKind::Equal;
            return;
        case u'<':
            if (Peek() == u'>') {
                Advance();
                aToken.Kind = TTokenKind::NotEqual;
            } else if (Peek() == u'=') {
                Advance();
                aToken.Kind = TTokenKind::LessEqual;
            } else {
                aToken.Kind = TTokenKind::Less;
            }
            return;
        case u'>':
            if (Peek() == u'=') {
                Advance();
                aToken.Kind = TTokenKind::GreaterEqual;
            } else {
                aToken.Kind = TTokenKind::Greater;
            }
            return;
        case u':':
            if (Peek() == u'=') {
                Advance();
                aToken.Kind = TTokenKind::Assign;
            } else {
                aToken.Kind = TTokenKind::Colon;
            }
            return;
        case u'(':
            aToken.Kind = TTokenKind::LParen;
            return;
        case u')':
            aToken.Kind = TTokenKind::RParen;
            return;
        case u'[':
            aToken.Kind = TTokenKind::LBracket;
            return;
        case u']':
            aToken.Kind = TTokenKind::RBracket;
            return;
        case u',':
            aToken.Kind = TTokenKind::Comma;
            return;
        case u';':
            aToken.Kind = TTokenKind::Semicolon;
            return;
        case u'.':
            if (Peek() == u'.') {
                Advance();
                aToken.Kind = TTokenKind::DotDot;
            } else {
                aToken.Kind = TTokenKind::Dot;
            }
            return;
        default:
            break;
        }
        // Printable characters are shown as themselves, while control characters and surrogate
        // halves are shown by their code, e.g. a tab as #9. The error points at the token's start.
        Fail(c.unicode() >= 32 && !c.isSurrogate()
                 ? QStringLiteral("Illegal character '%1' in the script").arg(c)
                 : QStringLiteral("Illegal character #%1 in the script").arg(c.unicode()),
             aToken.Row, aToken.Column);
    }

    void ReadNumber(TToken& aToken) {
        if (Peek() == u'$') {
            Advance();
            std::uint64_t value = 0;
            while (IsHexDigit(Peek())) {
                // If any of the top four bits is set, shifting in another digit would lose bits,
                // so a 17th significant hex digit fails here. Values that fit in 64 bits but
                // exceed INT64_MAX, such as $8000000000000000, are refused after the loop.
                if (value >> 60)
                    Fail(QStringLiteral("Number out of range"), aToken.Row, aToken.Column);
                // Converts one hex digit to its value 0..15.
                value = value * 16 + std::uint64_t(QString(Peek()).toInt(nullptr, 16));
                Advance();
            }
            if (value > std::uint64_t(INT64_MAX))
                Fail(QStringLiteral("Number out of range"), aToken.Row, aToken.Column);
            aToken.Kind = TTokenKind::IntegerLiteral;
            aToken.IntValue = std::int64_t(value);
            return;
        }
        const qsizetype start = FPos;
        while (IsDigit(Peek()))
            Advance();
        bool isReal = false;
        // "1..5" is a range, not a real.
        if (Peek() == u'.' && IsDigit(Peek(1))) {
            isReal = true;
            Advance();
            while (IsDigit(Peek()))
                Advance();
        }
        // An exponent counts only when a digit follows the e or its sign, so '2e' lexes as the
        // integer 2 followed by the identifier 'e'.
        if ((Peek() == u'e' || Peek() == u'E') &&
            (IsDigit(Peek(1)) || ((Peek(1) == u'+' || Peek(1) == u'-') && IsDigit(Peek(2))))) {
            isReal = true;
            Advance();
            if (Peek() == u'+' || Peek() == u'-')
                Advance();
            while (IsDigit(Peek()))
                Advance();
        }
        // The text runs from the first digit, so for example '1.5e3' parses to 1500.
        const QString text = FText.mid(start, FPos - start);
        if (isReal) {
            bool ok = false;
            aToken.RealValue = text.toDouble(&ok);
            if (!ok || !std::isfinite(aToken.RealValue))
                Fail(QStringLiteral("Number out of range"), aToken.Row, aToken.Column);
            aToken.Kind = TTokenKind::RealLiteral;
        } else {
            bool ok = false;
            // A decimal integer above INT64_MAX, e.g. 9223372036854775808, fails toLongLong and is
            // reported; there is no unsigned range.
            aToken.IntValue = text.toLongLong(&ok);
            if (!ok)
                Fail(QStringLiteral("Number out of range"), aToken.Row, aToken.Column);
            aToken.Kind = TTokenKind::IntegerLiteral;
        }
    }

    // 'text' with '' for a quote, #13 and #$0D character codes, all joined.
    void ReadString(TToken& aToken) {
        // Parts are joined into one token until the next character is neither a quote nor '#', so
        // 'a'#13#10'b' is a single literal, while a blank between parts ends it.
        aToken.Kind = TTokenKind::StringLiteral;
        for (;;) {
            if (Peek() == u'\'') {
                // A quoted part may not span lines; the error points at its opening quote.
                const int row = FRow, col = Column();
                Advance();
                for (;;) {
                    if (FPos >= FText.size() || Peek() == u'\n' || Peek() == u'\r')
                        Fail(QStringLiteral("Unterminated string"), row, col);
                    if (Peek() == u'\'') {
                        // Two quotes inside a quoted part give one quote character, so 'it''s'
                        // yields it's.
                        if (Peek(1) == u'\'') {
                            aToken.Text += u'\'';
                            Advance();
                            Advance();
                            continue;
                        }
                        Advance();
                        break;
                    }
                    aToken.Text += Peek();
                    Advance();
                }
            } else if (Peek() == u'#') {
                // Only the column of the '#' is saved; FRow is still its row because code digits
                // never cross a line.
                const int col = Column();
                Advance();
                std::uint32_t code = 0;
                bool any = false;
                if (Peek() == u'$') {
                    Advance();
                    while (IsHexDigit(Peek())) {
                        code = code * 16 + std::uint32_t(QString(Peek()).toInt(nullptr, 16));
                        any = true;
                        Advance();
                        // The range is checked after each digit, so code never exceeds 0xFFFF by
                        // more than one digit and cannot overflow 32 bits; #65536 fails on its
                        // last digit.
                        if (code > 0xFFFF)
                            Fail(QStringLiteral("Character code out of range"), FRow, col);
                    }
                } else {
                    while (IsDigit(Peek())) {
                        code = code * 10 + std::uint32_t(Peek().unicode() - u'0');
                        any = true;
                        Advance();
                        if (code > 0xFFFF)
                            Fail(QStringLiteral("Character code out of range"), FRow, col);
                    }
                }
                // A '#' or '#$' with no digits after it is an error.
                if (!any)
                    Fail(QStringLiteral("Character code expected after '#'"), FRow, col);
                // Each code becomes one UTF-16 unit, so #65 and #$41 both add 'A'.
                aToken.Text += QChar(char16_t(code));
            } else {
                return;
            }
        }
    }

    // Held by reference: the text passed to the constructor must outlive the lexer, as it does
    // inside TokenizeScript.
    const QString& FText;
    qsizetype FPos = 0;
    qsizetype FLineStart = 0;
    // Rows count from 1, matching the defaults in TToken and TScriptSyntaxError.
    int FRow = 1;
};

} // namespace

// Keyword kinds are not in the switch; they fall through to a reverse search of the keyword table,
// which yields the lowercase spelling, e.g. KwBegin reads 'begin'. A kind found in neither place
// gives an empty string.
QString DescribeTokenKind(TTokenKind aKind) {
    switch (aKind) {
    case TTokenKind::EndOfText:
        return QStringLiteral("end of script");
    case TTokenKind::Identifier:
        return QStringLiteral("identifier");
    case TTokenKind::IntegerLiteral:
    case TTokenKind::RealLiteral:
        return QStringLiteral("number");
    case TTokenKind::StringLiteral:
        return QStringLiteral("string");
    case TTokenKind::Plus:
        return QStringLiteral("'+'");
    case TTokenKind::Minus:
        return QStringLiteral("'-'");
    case TTokenKind::Star:
        return QStringLiteral("'*'");
    case TTokenKind::Slash:
        return QStringLiteral("'/'");
    case TTokenKind::Equal:
        return QStringLiteral("'='");
    case TTokenKind::NotEqual:
        return QStringLiteral("'<>'");
    case TTokenKind::Less:
        return QStringLiteral("'<'");
    case TTokenKind::LessEqual:
        return QStringLiteral("'<='");
    case TTokenKind::Greater:
        return QStringLiteral("'>'");
    case TTokenKind::GreaterEqual:
        return QStringLiteral("'>='");
    case TTokenKind::Assign:
        return QStringLiteral("':='");
    case TTokenKind::LParen:
        return QStringLiteral("'('");
    case TTokenKind::RParen:
        return QStringLiteral("')'");
    case TTokenKind::LBracket:
        return QStringLiteral("'['");
    case TTokenKind::RBracket:
        return QStringLiteral("']'");
    case TTokenKind::Comma:
        return QStringLiteral("','");
    case TTokenKind::Semicolon:
        return QStringLiteral("';'");
    case TTokenKind::Colon:
        return QStringLiteral("':'");
    case TTokenKind::Dot:
        return QStringLiteral("'.'");
    case TTokenKind::DotDot:
        return QStringLiteral("'..'");
    default:
        break;
    }
    for (auto it = Keywords().cbegin(); it != Keywords().cend(); ++it)
        if (it.value() == aKind)
            return QStringLiteral("'%1'").arg(it.key());
    return QString();
}

// Only identifiers show their own text; literals are described by kind, so any string token reads
// simply as string.
QString DescribeToken(const TToken& aToken) {
    if (aToken.Kind == TTokenKind::Identifier)
        return QStringLiteral("'%1'").arg(aToken.Text);
    return DescribeTokenKind(aToken.Kind);
}

// The vector is cleared first so that a reused vector holds only this text's tokens.
bool TokenizeScript(const QString& aText, std::vector<TToken>& aTokens, TScriptSyntaxError& aError) {
    aTokens.clear();
    return TLexer(aText).Run(aTokens, aError);
}

} // namespace trawlex

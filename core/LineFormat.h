#pragma once
// The description of a line file's layout: one entry per line, saying how the
// line is written from a record and how it is read back into it. Writer and
// reader of each format are driven by its one table, so a line is never known
// to one direction only.

#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/LineFiles.h"

namespace trawlex {

template <typename TRecord> struct TLineField {
    // The line's text from the record.
    std::function<QString(const TRecord&)> Write;
    // Reads a line that is there; False ends the reading of the file (a
    // Boolean that must parse and does not). Empty: the line is not read.
    std::function<bool(const QString&, TRecord&)> Read;
    // What a line that is not there gives; empty: the field keeps its value.
    std::function<void(TRecord&)> Missing;
    // Whether a line holds what the writer puts there (empty: any text
    // does). A line that does not is read all the same, but tells of a
    // damaged file, such as one whose lines have shifted.
    std::function<bool(const QString&)> Valid;
};

template <typename TRecord> using TLineLayout = std::vector<TLineField<TRecord>>;

// Appends the layout's lines for Record.
template <typename TRecord>
void WriteLayout(const TLineLayout<TRecord>& layout, const TRecord& record, QStringList& lines) {
    for (const TLineField<TRecord>& field : layout)
        lines.append(field.Write(record));
}

// Reads the layout from Lines, its first entry at line First, in line order.
// False at the first line whose reading ends the file; the fields after it
// are then left as they are.
template <typename TRecord>
bool ReadLayout(const TLineLayout<TRecord>& layout, const QStringList& lines, qsizetype first,
                TRecord& record) {
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const TLineField<TRecord>& field = layout[i];
        const qsizetype index = first + qsizetype(i);
        if (index >= 0 && index < lines.size()) {
            if (field.Read && !field.Read(lines[index], record))
                return false;
        } else if (field.Missing) {
            field.Missing(record);
        }
    }
    return true;
}

// False when a line that is there does not hold what the writer puts there.
template <typename TRecord>
bool LayoutIntact(const TLineLayout<TRecord>& layout, const QStringList& lines, qsizetype first) {
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const qsizetype index = first + qsizetype(i);
        if (index >= 0 && index < lines.size() && layout[i].Valid && !layout[i].Valid(lines[index]))
            return false;
    }
    return true;
}

// The kinds of lines the program's files hold. Member is a pointer to the
// record's field; Missing, where given, is what a line that is not there
// gives (none: the field keeps its value).
namespace Lines {

// A line written as it stands and never read.
template <typename TRecord> TLineField<TRecord> Constant(QString text) {
    return {[text](const TRecord&) { return text; }, {}, {}, [text](const QString& line) { return line == text; }};
}

template <typename TRecord, typename TValue>
std::function<void(TRecord&)> SetTo(TValue TRecord::*member, std::optional<TValue> missing) {
    if (!missing)
        return {};
    return [member, value = *missing](TRecord& r) { r.*member = value; };
}

// A decimal integer; text that is not one gives Default.
template <typename TRecord, typename TInt>
TLineField<TRecord> Integer(TInt TRecord::*member, std::type_identity_t<TInt> defaultValue,
                            std::optional<std::type_identity_t<TInt>> missing = {}) {
    return {[member](const TRecord& r) { return QString::number(r.*member); },
            [member, defaultValue](const QString& text, TRecord& r) {
                if constexpr (sizeof(TInt) > sizeof(int))
                    r.*member = StrToInt64Def(text, defaultValue);
                else
                    r.*member = TInt(StrToIntDef(text, defaultValue));
                return true;
            },
            SetTo(member, missing),
            [](const QString& text) {
                if constexpr (sizeof(TInt) > sizeof(int))
                    return StrToInt64Def(text, 0) == StrToInt64Def(text, 1);
                else
                    return StrToIntDef(text, 0) == StrToIntDef(text, 1);
            }};
}

// "-1" or "0"; text that does not parse gives Default.
template <typename TRecord>
TLineField<TRecord> Boolean(bool TRecord::*member, bool defaultValue, std::optional<bool> missing = {}) {
    return {[member](const TRecord& r) { return BoolToLineText(r.*member); },
            [member, defaultValue](const QString& text, TRecord& r) {
                r.*member = StrToBoolDef(text, defaultValue);
                return true;
            },
            SetTo(member, missing),
            [](const QString& text) {
                bool value = false;
                return TryStrToBool(text, value);
            }};
}

// "-1" or "0"; text that does not parse ends the reading of the file.
template <typename TRecord> TLineField<TRecord> StrictBoolean(bool TRecord::*member) {
    return {[member](const TRecord& r) { return BoolToLineText(r.*member); },
            [member](const QString& text, TRecord& r) { return TryStrToBool(text, r.*member); },
            {},
            [](const QString& text) {
                bool value = false;
                return TryStrToBool(text, value);
            }};
}

// The line as it stands.
template <typename TRecord>
TLineField<TRecord> Text(QString TRecord::*member, std::optional<QString> missing = {}) {
    return {[member](const TRecord& r) { return r.*member; },
            [member](const QString& text, TRecord& r) {
                r.*member = text;
                return true;
            },
            SetTo(member, std::move(missing)),
            {}};
}

} // namespace Lines

} // namespace trawlex

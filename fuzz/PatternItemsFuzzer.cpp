// The content search's reader of expressions: any text reads as items that
// write back to the same text, none empty; a quantifier item is a whole
// quantifier and a setting is closed by its parenthesis; a class's members
// write back to the class, and every escape reads.
#include <cstdint>
#include <vector>

#include <QByteArray>

#include "fuzz/FuzzFiles.h"
#include "scanning/GrepPatternItems.h"

using namespace trawlex;
using trawlex::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray pattern(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::vector<TPatternPiece> items = ReadPatternItems(pattern);
    Check(WritePatternItems(items) == pattern);
    for (const TPatternPiece& item : items) {
        Check(!item.Text.isEmpty());
        if (item.Kind == TPatternItem::Quantifier) {
            TQuantifier q;
            Check(ReadQuantifier(item.Text, 0, q) == item.Text.size());
        }
        if (item.Kind == TPatternItem::Setting)
            Check(item.Text.startsWith('(') && item.Text.endsWith(')'));
        if (item.Kind == TPatternItem::Class) {
            const std::vector<TPatternPiece> members = ReadClassMembers(item.Text);
            Check(WritePatternItems(members) == item.Text);
            for (const TPatternPiece& member : members)
                Check(!member.Text.isEmpty());
        }
        if (item.Kind == TPatternItem::Escape) {
            const TEscapeMeaning meaning = ReadEscapeMeaning(item.Text);
            Check(meaning.Code < 0 || meaning.Kind == TEscapeKind::Character);
        }
    }
    return 0;
}

// The comma text: the items a text splits into join to a text that splits
// into the same items again, and joining is stable from there on.
#include <cstdint>

#include <QString>
#include <QStringList>

#include "core/StringList.h"
#include "fuzz/FuzzFiles.h"

using namespace trawlex;
using trawlex::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList items = SplitCommaText(text);
    const QString joined = JoinCommaText(items);
    Check(SplitCommaText(joined) == items);
    Check(JoinCommaText(SplitCommaText(joined)) == joined);

    // Items of any content (split at the byte 0x01) survive join and split.
    QStringList own = text.split(QChar(1));
    if (own.size() == 1 && own.front().isEmpty())
        own.clear();
    bool representable = true;
    for (const QString& item : own)
        representable = representable && !item.contains(QChar(0));
    if (representable)
        Check(SplitCommaText(JoinCommaText(own)) == own);

    TStringList list;
    list.SetCommaText(text);
    Check(list.ToQStringList() == items);
    Check(list.CommaText() == joined);
    return 0;
}

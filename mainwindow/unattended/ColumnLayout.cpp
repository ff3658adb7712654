/*
 * Turns a result-column layout into three comma texts (visibility, widths, positions) and back,
 * item i standing for column i. RestoredColumnLayout starts from each column's defaults and lays
 * the stored texts over them. It then renumbers the positions into a permutation of
 * 0..ColumnCount-1 and puts back default widths where a stored width is not positive.
 */
#include "mainwindow/unattended/ColumnLayout.h"

#include <algorithm>
#include <vector>

#include "core/LineFiles.h"
#include "core/StringList.h"
#include "search/ResultRows.h"

namespace trawlex {

void ApplyColumnTexts(const QString& aVisibility, const QString& aWidths, const QString& aPositions,
                      TColumnLayout& aLayout) {
    // An empty stored visibility means the first-start defaults.
    const QStringList visible = SplitCommaText(aVisibility.isEmpty() ? DefaultColumnVisibility : aVisibility);
    const QStringList widths = SplitCommaText(aWidths);
    const QStringList positions = SplitCommaText(aPositions);
    for (int i = 0; i < ColumnCount; ++i) {
        bool value = false;
        // Only the program's own "-1" and "0" (and other Boolean texts) count;
        // anything else keeps the column as it is.
        if (i < visible.size() && TryStrToBool(visible[i], value))
            aLayout.Visible[i] = value;
        if (i < widths.size())
            aLayout.Width[i] = StrToIntDef(widths[i], aLayout.Width[i]);
        if (i < positions.size())
            aLayout.Position[i] = StrToIntDef(positions[i], aLayout.Position[i]);
    }
}

void BuildColumnTexts(const TColumnLayout& aLayout, QString& aVisibility, QString& aWidths,
                      QString& aPositions) {
    QStringList visible;
    QStringList widths;
    QStringList positions;
    // Always writes ColumnCount items, so ApplyColumnTexts reads each back at the same index.
    for (int i = 0; i < ColumnCount; ++i) {
        visible << BoolToLineText(aLayout.Visible[i]);
        widths << QString::number(aLayout.Width[i]);
        positions << QString::number(aLayout.Position[i]);
    }
    aVisibility = visible.join(u',');
    aWidths = widths.join(u',');
    aPositions = positions.join(u',');
}

TColumnLayout RestoredColumnLayout(const QString& aVisibility, const QString& aWidths, const QString& aPositions) {
    TColumnLayout layout;
    for (int i = 0; i < ColumnCount; ++i) {
        layout.Visible[i] = ResultColumnInfo(i).VisibleAtFirstStart;
        layout.Width[i] = ResultColumnInfo(i).Width;
        // Column order is the fallback for positions the texts leave out.
        layout.Position[i] = i;
    }
    ApplyColumnTexts(aVisibility, aWidths, aPositions, layout);
    std::vector<int> order(ColumnCount);
    for (int i = 0; i < ColumnCount; ++i)
        order[std::size_t(i)] = i;
    // Gaps and duplicates become places. With stored positions {5,2,2}, the stable sort gives
    // order {1,2,0}, so the positions become {2,0,1}.
    std::stable_sort(order.begin(), order.end(),
                     [&layout](int a, int b) { return layout.Position[a] < layout.Position[b]; });
    for (int place = 0; place < ColumnCount; ++place)
        layout.Position[order[std::size_t(place)]] = place;
    for (int i = 0; i < ColumnCount; ++i)
        if (layout.Width[i] <= 0)
            layout.Width[i] = ResultColumnInfo(i).Width;
    return layout;
}

} // namespace trawlex

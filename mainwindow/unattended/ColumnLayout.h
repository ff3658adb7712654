#pragma once
// The column layout of the result list as the settings file writes it:
// shared by the window, whose list header shows it, and the unattended run,
// which has no list and keeps what the file held.

#include <QString>

namespace trawlex {

inline constexpr int ColumnCount = 19;

// The visibility, width and position of every result column.
struct TColumnLayout {
    bool Visible[ColumnCount] = {};
    int Width[ColumnCount] = {};
    int Position[ColumnCount] = {};
};

// The visibility of the first start: Full Filename, Size, Attributes, Created, Modified.
inline const QString DefaultColumnVisibility = QStringLiteral("-1,0,0,-1,-1,-1,-1,0,0,0,0,0,0,0,0,0,0,0,0");

// Applies the stored comma texts over aLayout: an empty visibility text is
// the default one; item i sets column i (visibility "-1" or "0"; widths and
// positions as integers); an item that does not read keeps the current
// value; items beyond the columns are ignored.
void ApplyColumnTexts(const QString& aVisibility, const QString& aWidths, const QString& aPositions,
                      TColumnLayout& aLayout);
// The three comma texts of a layout.
void BuildColumnTexts(const TColumnLayout& aLayout, QString& aVisibility, QString& aWidths,
                      QString& aPositions);

// The layout a list takes on from the stored texts: every column at its
// stored width (the default one where none is stored; a list header gives a
// hidden column's width as 0), places in the order of the stored positions,
// ties in column order.
TColumnLayout RestoredColumnLayout(const QString& aVisibility, const QString& aWidths, const QString& aPositions);

} // namespace trawlex

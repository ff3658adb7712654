#pragma once
// A combo box whose drop-down list is the history of what was typed into it,
// newest first. It never inserts anything by itself (no completer, no insert
// on Enter); AddToHistory records the current text.

#include <QComboBox>
#include <QStringList>

namespace trawlex {

inline constexpr int HistoryCapacity = 8; // the box's drop-down count

class THistoryComboBox : public QComboBox {
    Q_OBJECT

public:
    // aSorted: entries loaded with SetHistory take their case-blind sorted
    // place; AddToHistory always inserts at the top.
    explicit THistoryComboBox(bool aSorted, QWidget* aParent = nullptr);

    bool IsSorted() const { return FSorted; }
    QStringList History() const;
    // Replaces the entries (a loaded history file); longer lists are kept whole.
    void SetHistory(const QStringList& aEntries);
    // Records the current text, trimmed, at the top (see TrimmedHistoryEntry).
    void AddToHistory();
    // Empties the list, then the text.
    void ClearHistory();

private:
    bool FSorted;
};

} // namespace trawlex

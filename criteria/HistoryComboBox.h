#pragma once
// A combo box whose drop-down list is the history of what was typed into it,
// newest first. It never inserts anything by itself (no completer, no insert
// on Enter); AddToHistory records the current text.
//
// Typing opens the list (auto drop-down) while the typing stays in the edit
// box: the open list would take the keyboard, so the keys that edit text are
// handed on to the edit box, and only the keys that move in the list or close
// it stay with the list. Enter with no entry chosen closes the list and acts
// as Enter in the edit box (the dialog's default button), so typing a text and
// pressing Enter never swaps in a history entry.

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
    // Records the current text, trimmed, at the top (see trawlex::AddToHistory).
    void AddToHistory();
    // Empties the list, then the text.
    void ClearHistory();

    void showPopup() override;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void TextEdited();
    // What a key pressed in the open list is for.
    enum class TListKey { List, Edit, CloseAndEdit };
    TListKey ListKey(const QKeyEvent& aEvent) const;

    bool FSorted;
    bool FOpenedByTyping = false;
};

} // namespace trawlex

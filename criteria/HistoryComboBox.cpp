#include "criteria/HistoryComboBox.h"

#include <QLineEdit>

#include "criteria/SearchHistory.h"

namespace trawlex {

THistoryComboBox::THistoryComboBox(bool aSorted, QWidget* aParent) : QComboBox(aParent), FSorted(aSorted) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setMaxVisibleItems(HistoryCapacity);
}

QStringList THistoryComboBox::History() const {
    QStringList entries;
    entries.reserve(count());
    for (int i = 0; i < count(); ++i)
        entries.append(itemText(i));
    return entries;
}

void THistoryComboBox::SetHistory(const QStringList& aEntries) {
    const QString text = currentText();
    clear();
    addItems(FSorted ? SortedHistory(aEntries) : aEntries);
    setEditText(text);
}

void THistoryComboBox::AddToHistory() {
    QStringList entries = History();
    const QString text = trawlex::AddToHistory(entries, currentText(), HistoryCapacity);
    clear();
    addItems(entries);
    setEditText(text);
}

void THistoryComboBox::ClearHistory() {
    clear();
    setEditText(QString());
}

} // namespace trawlex

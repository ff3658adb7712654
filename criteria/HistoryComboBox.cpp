/*
 * An editable combo box that keeps its entries as a history. Its list is read and replaced as a
 * whole, AddToHistory leaves the ordering to trawlex::AddToHistory, and typing opens the
 * drop-down. An event filter on the drop-down view sends editing keys back to the box while the
 * list is open, and showPopup clears the list's current entry when typing opened it.
 */
#include "criteria/HistoryComboBox.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "criteria/logic/SearchHistory.h"

namespace trawlex {

THistoryComboBox::THistoryComboBox(bool aSorted, QWidget* aParent) : QComboBox(aParent), FSorted(aSorted) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setMaxVisibleItems(HistoryCapacity);
    // textEdited fires only for user typing, not for setEditText, so loading or adding history
    // never opens the list.
    connect(lineEdit(), &QLineEdit::textEdited, this, &THistoryComboBox::TextEdited);
    view()->installEventFilter(this);
}

QStringList THistoryComboBox::History() const {
    QStringList entries;
    entries.reserve(count());
    for (int i = 0; i < count(); ++i)
        entries.append(itemText(i));
    return entries;
}

void THistoryComboBox::SetHistory(const QStringList& aEntries) {
    // clear also empties the edit text, so the text is saved first and put back.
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

void THistoryComboBox::TextEdited() {
    // Nothing opens when there are no entries or the list is already open.
    if (count() == 0 || view()->isVisible())
        return;
    FOpenedByTyping = true;
    showPopup();
}

void THistoryComboBox::showPopup() {
    const bool byTyping = FOpenedByTyping;
    // The flag is reset before the base call, so a later open by mouse or F4 keeps the base
    // behaviour.
    FOpenedByTyping = false;
    QComboBox::showPopup();
    // Opened by typing, no entry is chosen until the user moves to one.
    if (byTyping)
        view()->setCurrentIndex(QModelIndex());
}

THistoryComboBox::TListKey THistoryComboBox::ListKey(const QKeyEvent& aEvent) const {
    switch (aEvent.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
    case Qt::Key_F4:
        return TListKey::List;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return view()->currentIndex().isValid() ? TListKey::List : TListKey::CloseAndEdit;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return TListKey::CloseAndEdit;
    default:
        return TListKey::Edit;
    }
}

bool THistoryComboBox::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aWatched != view() || !lineEdit())
        return QComboBox::eventFilter(aWatched, aEvent);
    switch (aEvent->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: {
        const TListKey use = ListKey(*static_cast<QKeyEvent*>(aEvent));
        if (use == TListKey::List)
            break;
        if (use == TListKey::CloseAndEdit) {
            // The list closes only on the real key press, not on the shortcut-override pass for
            // that key.
            if (aEvent->type() == QEvent::ShortcutOverride)
                break;
            hidePopup();
        }
        // To the box, as the key would go with the list closed: the box hands
        // it to its edit box, and what that leaves (Enter) goes on to the dialog.
        QCoreApplication::sendEvent(this, aEvent);
        // A key press is always consumed here; a shortcut override is consumed only if the box
        // accepted it.
        return aEvent->type() == QEvent::KeyPress || aEvent->isAccepted();
    }
    case QEvent::InputMethod:
        // Input-method text also goes to the box, so composed characters reach the edit box.
        QCoreApplication::sendEvent(this, aEvent);
        return true;
    default:
        break;
    }
    return QComboBox::eventFilter(aWatched, aEvent);
}

} // namespace trawlex

/*
 * Builds the two halves of the kind filter, each a group holding an extension history box, a label
 * with a "Manage File Kinds" link and a tickable list of kinds. It moves their state to and from
 * TSearchSettings and TDescriptionInput. Both lists are filled from the same kind list in the same
 * sorted order, so row i names the same kind in each, and the documents-kind methods pair rows by
 * index. Only user ticks run the exclusion rules, through itemChanged; every change made by code
 * happens under a QSignalBlocker. Each rule and each extension-box exit ends by asking the host to
 * rebuild the description.
 */
#include "criteria/FileKindPanel.h"

#include <utility>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/FileKinds.h"
#include "core/SearchSettings.h"
#include "core/StringList.h"
#include "criteria/ContentsGroup.h"
#include "criteria/ControlExit.h"
#include "criteria/DriveFormHost.h"
#include "criteria/HistoryComboBox.h"
#include "criteria/LinkLabel.h"
#include "criteria/logic/SearchDescription.h"

namespace trawlex {

namespace {

// Compared case-blind with the documents kind's name, so a differently cased item still counts.
bool IsDocumentsKind(const QListWidgetItem* aItem) {
    return aItem->text().compare(DocumentsKindName(), Qt::CaseInsensitive) == 0;
}

bool IsTicked(const QListWidgetItem* aItem) {
    return aItem->checkState() == Qt::Checked;
}

void SetTicked(QListWidgetItem* aItem, bool aTicked) {
    aItem->setCheckState(aTicked ? Qt::Checked : Qt::Unchecked);
}

void SetItemEnabled(QListWidgetItem* aItem, bool aEnabled) {
    // Only the enabled flag changes; the selectable and checkable flags stay, so a greyed item
    // keeps its tick box.
    aItem->setFlags(aEnabled ? aItem->flags() | Qt::ItemIsEnabled : aItem->flags() & ~Qt::ItemIsEnabled);
}

// The item at a position of a list, or none when the list is shorter.
QListWidgetItem* ItemAt(QListWidget* aList, int aRow) {
    // Only the upper end is checked; callers pass row indexes taken from a loop over the other
    // list.
    return aRow < aList->count() ? aList->item(aRow) : nullptr;
}

// Adds an unticked, usable item at its sorted place (case-blind, the
// user's order); equal names go after the ones already there.
void AddSorted(QListWidget* aList, const QString& aName) {
    // Binary search for the first item that sorts after aName. For example, with Audio, Documents,
    // Video and aName Images: mid 1 (Documents <= Images) gives lo 2, then mid 2 (Video > Images)
    // gives hi 2, so Images is inserted at row 2.
    int lo = 0;
    int hi = aList->count();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (AnsiCompareText(aList->item(mid)->text(), aName) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    auto* item = new QListWidgetItem(aName);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    aList->insertItem(lo, item);
}

// The first item of aList named exactly aName: unticked first when it is
// to be greyed, then greyed or made usable. Nothing when there is none.
void SyncFileKindItem(QListWidget* aList, const QString& aName, bool aEnable) {
    for (int i = 0; i < aList->count(); ++i) {
        QListWidgetItem* item = aList->item(i);
        if (item->text() != aName)
            continue;
        // Blocks the target list, so changing its item does not fire that list's rule, which would
        // in turn resync this list.
        const QSignalBlocker blocker(aList);
        // Unticked before it is greyed, so a greyed item is never left ticked.
        if (!aEnable)
            SetTicked(item, false);
        SetItemEnabled(item, aEnable);
        return;
    }
}

// Ticks, without running a rule, the items named (case-blind) in aNames.
void TickKindItems(QListWidget* aList, const QStringList& aNames) {
    // No rule runs, so ticks set here do not grey the matching item in the other list. Each name
    // ticks only the first matching item, and names with no item are skipped.
    const QSignalBlocker blocker(aList);
    for (const QString& name : aNames) {
        for (int i = 0; i < aList->count(); ++i) {
            if (AnsiCompareText(aList->item(i)->text(), name) == 0) {
                SetTicked(aList->item(i), true);
                break;
            }
        }
    }
}

// The names of the ticked items in list order.
QStringList TickedKindNames(const QListWidget* aList) {
    QStringList names;
    for (int i = 0; i < aList->count(); ++i)
        if (IsTicked(aList->item(i)))
            names.append(aList->item(i)->text());
    return names;
}

QGroupBox* NewKindGroup(const QString& aTitle, THistoryComboBox* aExtensions, QLabel* aKindsLabel,
                        TLinkLabel* aManage, QListWidget* aKinds, QWidget* aParent) {
    auto* group = new QGroupBox(aTitle, aParent);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(aExtensions);
    // The link shares the label's row, so the lists keep their height.
    auto* labelRow = new QHBoxLayout;
    labelRow->addWidget(aKindsLabel);
    labelRow->addStretch(1);
    labelRow->addWidget(aManage);
    layout->addLayout(labelRow);
    layout->addWidget(aKinds, 1);
    aKindsLabel->setBuddy(aKinds);
    aExtensions->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Six text lines plus the top and bottom frame; a 16-pixel line spacing and a 1-pixel frame,
    // for example, give 98 pixels.
    aKinds->setMinimumHeight(aKinds->fontMetrics().lineSpacing() * KindListRows + 2 * aKinds->frameWidth());
    // A scroll bar would take one of the few rows; a long kind name is cut
    // at the list's edge and the window can be made wider.
    aKinds->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return group;
}

} // namespace

TFileKindPanel::TFileKindPanel(TDriveFormHost& aHost, QWidget* aParent) : QWidget(aParent), FHost(aHost) {
    eExtInc = new THistoryComboBox(true, this);
    eExtInc->setToolTip(QStringLiteral("For example: .txt, .doc, .html"));
    lShowFileKinds = new QLabel(QStringLiteral("Also show these file kinds:"), this);
    lbShowFileKinds = new QListWidget(this);
    lbShowFileKinds->setToolTip(QStringLiteral("Only the ticked items are searched"));
    lManageFileKinds1 = new TLinkLabel(QStringLiteral("Manage File Kinds"), this);
    gbShowFileKinds = NewKindGroup(QStringLiteral("Only show files with these extensions:"), eExtInc,
                                   lShowFileKinds, lManageFileKinds1, lbShowFileKinds, this);

    eExtExc = new THistoryComboBox(true, this);
    eExtExc->setToolTip(QStringLiteral("For example: .tmp, .temp"));
    lDontShowFileKinds = new QLabel(QStringLiteral("Do not show these file kinds:"), this);
    lbDontShowFileKinds = new QListWidget(this);
    lbDontShowFileKinds->setToolTip(QStringLiteral("All items are searched except the ticked items"));
    lManageFileKinds2 = new TLinkLabel(QStringLiteral("Manage File Kinds"), this);
    gbDontShowFileKinds = NewKindGroup(QStringLiteral("Do not show files with these extensions:"), eExtExc,
                                       lDontShowFileKinds, lManageFileKinds2, lbDontShowFileKinds, this);

    const std::pair<QObject*, const char*> controls[] = {
        {gbShowFileKinds, "gbShowFileKinds"},         {eExtInc, "eExtInc"},
        {lShowFileKinds, "lShowFileKinds"},           {lbShowFileKinds, "lbShowFileKinds"},
        {gbDontShowFileKinds, "gbDontShowFileKinds"}, {eExtExc, "eExtExc"},
        {lDontShowFileKinds, "lDontShowFileKinds"},   {lbDontShowFileKinds, "lbDontShowFileKinds"},
        {lManageFileKinds1, "lManageFileKinds1"},     {lManageFileKinds2, "lManageFileKinds2"}};
    // Each control's object name matches its field name, so findChild can reach it by that name.
    for (const auto& [control, name] : controls)
        control->setObjectName(QLatin1String(name));

    // Both groups share the panel's width.
    auto* panel = new QHBoxLayout(this);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(gbShowFileKinds, 1);
    panel->addWidget(gbDontShowFileKinds, 1);

    // Tab moves through the two boxes and two lists in the same order FocusChain reports.
    setTabOrder(eExtInc, lbShowFileKinds);
    setTabOrder(lbShowFileKinds, eExtExc);
    setTabOrder(eExtExc, lbDontShowFileKinds);

    // Only the user's ticks run the rules; code changes items under a signal blocker.
    connect(lbShowFileKinds, &QListWidget::itemChanged, this, [this] { lbShowFileKindsClickCheck(); });
    connect(lbDontShowFileKinds, &QListWidget::itemChanged, this,
            [this] { lbDontShowFileKindsClickCheck(); });
    ConnectExit(eExtInc, [this] { eExtIncExit(); });
    ConnectExit(eExtExc, [this] { eExtExcExit(); });
    // Both links emit the same ManageFileKindsClicked signal, so the owner handles them alike.
    for (TLinkLabel* link : {lManageFileKinds1, lManageFileKinds2})
        connect(link, &TLinkLabel::clicked, this, &TFileKindPanel::ManageFileKindsClicked);
}

void TFileKindPanel::ShowSettings(const TSearchSettings& aSettings, const TFileKindList& aKinds) {
    // The record's extension lists are shown as comma text; GrabSettings parses the box text back
    // with SetCommaText.
    eExtInc->setEditText(aSettings.ExtInc.CommaText());
    eExtExc->setEditText(aSettings.ExtExc.CommaText());
    // Filling clears the old ticks, so the record's ticks must come after it.
    FillFileKindLists(aKinds);
    TickKindItems(lbShowFileKinds, aSettings.ShowFileKinds);
    TickKindItems(lbDontShowFileKinds, aSettings.DontShowFileKinds);
}

void TFileKindPanel::GrabSettings(TSearchSettings& aSettings, bool aEasy) const {
    // The easy layout reads no kind controls. Only ShowFileKinds may change: it becomes the
    // documents kind alone when there is a search text and keeps its stored value otherwise.
    // DontShowFileKinds and both extension lists keep the record's values.
    if (aEasy) {
        if (!aSettings.SearchString.isEmpty())
            aSettings.ShowFileKinds = QStringList{DocumentsKindName()};
        return;
    }
    aSettings.ShowFileKinds = TickedKindNames(lbShowFileKinds);
    aSettings.DontShowFileKinds = TickedKindNames(lbDontShowFileKinds);
    aSettings.ExtInc.SetCommaText(eExtInc->currentText());
    aSettings.ExtExc.SetCommaText(eExtExc->currentText());
}

void TFileKindPanel::DescribeSettings(TDescriptionInput& aInput) const {
    // The box texts are passed as typed; they take their normalised form only once the boxes' exit
    // handlers have run.
    aInput.ShowFileKinds = TickedKindNames(lbShowFileKinds);
    aInput.DontShowFileKinds = TickedKindNames(lbDontShowFileKinds);
    aInput.ExtIncText = eExtInc->currentText();
    aInput.ExtExcText = eExtExc->currentText();
}

THistoryComboBox* TFileKindPanel::IncludedExtensionsHistory() const {
    return eExtInc;
}

THistoryComboBox* TFileKindPanel::ExcludedExtensionsHistory() const {
    return eExtExc;
}

QList<QWidget*> TFileKindPanel::FocusChain() const {
    return {eExtInc, lbShowFileKinds, eExtExc, lbDontShowFileKinds};
}

void TFileKindPanel::SelectDocumentsKind() {
    // Both lists are blocked, so neither rule and no description update runs for these changes.
    const QSignalBlocker showBlocker(lbShowFileKinds);
    const QSignalBlocker dontShowBlocker(lbDontShowFileKinds);
    // First, a documents kind ticked for hiding is unticked, and its partner in the show list (row
    // i, by the shared order) is made usable again.
    for (int i = 0; i < lbDontShowFileKinds->count(); ++i) {
        QListWidgetItem* item = lbDontShowFileKinds->item(i);
        if (IsDocumentsKind(item) && IsTicked(item)) {
            if (QListWidgetItem* shown = ItemAt(lbShowFileKinds, i))
                SetItemEnabled(shown, true);
            SetTicked(item, false);
        }
    }
    // Then the documents kind is ticked for showing and its don't-show partner is greyed, keeping
    // the two lists exclusive.
    for (int i = 0; i < lbShowFileKinds->count(); ++i) {
        QListWidgetItem* item = lbShowFileKinds->item(i);
        if (IsDocumentsKind(item)) {
            SetTicked(item, true);
            if (QListWidgetItem* hidden = ItemAt(lbDontShowFileKinds, i))
                SetItemEnabled(hidden, false);
        }
    }
}

bool TFileKindPanel::DocumentsKindTicked() const {
    for (int i = 0; i < lbShowFileKinds->count(); ++i)
        if (IsDocumentsKind(lbShowFileKinds->item(i)) && IsTicked(lbShowFileKinds->item(i)))
            return true;
    return false;
}

void TFileKindPanel::ReleaseDocumentsKind() {
    const QSignalBlocker showBlocker(lbShowFileKinds);
    const QSignalBlocker dontShowBlocker(lbDontShowFileKinds);
    // Only the show list's documents item and its don't-show partner change; every other tick
    // stays.
    for (int i = 0; i < lbShowFileKinds->count(); ++i) {
        QListWidgetItem* item = lbShowFileKinds->item(i);
        if (IsDocumentsKind(item)) {
            SetTicked(item, false);
            if (QListWidgetItem* hidden = ItemAt(lbDontShowFileKinds, i))
                SetItemEnabled(hidden, true);
        }
    }
}

void TFileKindPanel::FillFileKindLists(const TFileKindList& aKinds) {
    for (QListWidget* list : {lbShowFileKinds, lbDontShowFileKinds}) {
        // Each list is blocked while it is cleared and refilled. Every item ends unticked and
        // usable, so earlier greying is lost as well.
        const QSignalBlocker blocker(list);
        list->clear();
        for (int i = 0; i < aKinds.Count(); ++i)
            AddSorted(list, aKinds[i]->Name());
    }
}

void TFileKindPanel::lbShowFileKindsClickCheck() {
    int ticked = 0;
    bool documentsTicked = false;
    // The whole other list is resynced from every show item, because the signal does not say which
    // item changed. Ticked here greys and unticks the item there; unticked here makes it usable
    // there.
    for (int i = 0; i < lbShowFileKinds->count(); ++i) {
        const QListWidgetItem* item = lbShowFileKinds->item(i);
        SyncFileKindItem(lbDontShowFileKinds, item->text(), !IsTicked(item));
    }
    for (int i = 0; i < lbShowFileKinds->count(); ++i) {
        const QListWidgetItem* item = lbShowFileKinds->item(i);
        if (IsTicked(item)) {
            ++ticked;
            documentsTicked = documentsTicked || item->text() == DocumentsKindName();
        }
    }
    // Nothing ticked means no kind limits the search, so "Scan all" is set, and a ticked documents
    // kind clears it. Any other ticked set leaves the box as it was; for example, ticking only
    // Images changes nothing.
    if (FContents) {
        if (ticked == 0)
            FContents->SetScanAll(true);
        else if (documentsTicked)
            FContents->SetScanAll(false);
    }
    FHost.UpdateDescription();
}

void TFileKindPanel::lbDontShowFileKindsClickCheck() {
    // The same resync in the other direction; the don't-show list never touches the contents
    // group.
    for (int i = 0; i < lbDontShowFileKinds->count(); ++i) {
        const QListWidgetItem* item = lbDontShowFileKinds->item(i);
        SyncFileKindItem(lbShowFileKinds, item->text(), !IsTicked(item));
    }
    FHost.UpdateDescription();
}

void TFileKindPanel::eExtIncExit() {
    // The normalised text replaces what was typed before the description is rebuilt, so the
    // description shows the stored form.
    eExtInc->setEditText(NormalizeExtensionList(eExtInc->currentText()));
    FHost.UpdateDescription();
}

void TFileKindPanel::eExtExcExit() {
    eExtExc->setEditText(NormalizeExtensionList(eExtExc->currentText()));
    FHost.UpdateDescription();
}

} // namespace trawlex

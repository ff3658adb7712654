#pragma once
// The file kinds and extensions on the search window's Main page: extensions
// and kinds to show, and extensions and kinds to hide. A kind ticked in one
// list is unticked and greyed in the other; the documents kind follows the
// content search.

#include <QStringList>
#include <QWidget>

#include "criteria/HistoryComboBox.h"

class QGroupBox;
class QLabel;
class QListWidget;

namespace trawlex {

class TContentsGroup;
class TDriveFormHost;
struct TDescriptionInput;
struct TSearchSettings;
class TFileKindList;
class TLinkLabel;

// The kind lists show at least this many rows, however small the window.
inline constexpr int KindListRows = 6;

class TFileKindPanel : public QWidget {
    Q_OBJECT

public:
    TFileKindPanel(TDriveFormHost& aHost, QWidget* aParent);

    // The group whose "Scan all file kinds" box follows the show list; may be none.
    void SetContentsGroup(TContentsGroup* aGroup) { FContents = aGroup; }

    // The record's extensions and kinds: the lists refilled from aKinds, the
    // record's kinds ticked (a name no kind has ticks nothing).
    void ShowSettings(const TSearchSettings& aSettings, const TFileKindList& aKinds);
    // The expert layout reads the boxes and the ticked kinds; in the easy
    // layout a search for text looks into documents only (aSettings'
    // SearchString is read already).
    void GrabSettings(TSearchSettings& aSettings, bool aEasy) const;
    void DescribeSettings(TDescriptionInput& aInput) const;

    // The extension boxes, whose histories the window keeps.
    THistoryComboBox* IncludedExtensionsHistory() const;
    THistoryComboBox* ExcludedExtensionsHistory() const;
    // The controls in the order Tab reaches them.
    QList<QWidget*> FocusChain() const;

    // The content search looks into documents: the documents kind is ticked
    // for showing and greyed in the don't-show list.
    void SelectDocumentsKind();
    // The documents kind is unticked for showing and usable in the don't-show list.
    void ReleaseDocumentsKind();
    // The documents kind is ticked among the kinds to show.
    bool DocumentsKindTicked() const;
    // Both lists hold the kinds' names, sorted, unticked and usable.
    void FillFileKindLists(const TFileKindList& aKinds);

    // The user ticked or unticked a kind.
    void lbShowFileKindsClickCheck();
    void lbDontShowFileKindsClickCheck();
    // The extension boxes were left: their texts take the stored form.
    void eExtIncExit();
    void eExtExcExit();

Q_SIGNALS:
    // Either "Manage File Kinds" link was clicked.
    void ManageFileKindsClicked();

private:
    // The part's controls, each named as its object.
    QGroupBox* gbShowFileKinds;
    THistoryComboBox* eExtInc;
    QLabel* lShowFileKinds;
    QListWidget* lbShowFileKinds;
    QGroupBox* gbDontShowFileKinds;
    THistoryComboBox* eExtExc;
    QLabel* lDontShowFileKinds;
    QListWidget* lbDontShowFileKinds;
    TLinkLabel* lManageFileKinds1;
    TLinkLabel* lManageFileKinds2;

    TDriveFormHost& FHost;
    TContentsGroup* FContents = nullptr;
};

} // namespace trawlex

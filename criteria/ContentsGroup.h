#pragma once
// The content search on the search window's Main page: the text to look for
// (with its history), its options, and the link to the help on regular
// expressions. A search for text looks into documents only, unless "Scan all
// file kinds" is ticked; the file-kind panel shows that choice.

#include <QGroupBox>

#include "criteria/HistoryComboBox.h"
#include "criteria/LinkLabel.h"

class QCheckBox;

namespace trawlex {

class TDriveFormHost;
struct TDescriptionInput;
struct TSearchSettings;
class TFileKindPanel;

class TContentsGroup : public QGroupBox {
    Q_OBJECT

public:
    TContentsGroup(TDriveFormHost& aHost, QWidget* aParent);

    // The panel whose documents kind follows the content search; may be none.
    void SetFileKindPanel(TFileKindPanel* aPanel) { FFileKinds = aPanel; }


    // The record's search text and its options. "Scan all file kinds" is set
    // first: its rule works on the kind lists, which are refilled after it.
    void ShowSettings(const TSearchSettings& aSettings);
    // The text in both layouts; its options only in the expert layout.
    void GrabSettings(TSearchSettings& aSettings, bool aEasy) const;
    void DescribeSettings(TDescriptionInput& aInput) const;
    QString SearchText() const;
    // The search text box, whose history the window keeps.
    THistoryComboBox* SearchTextHistory() const;
    // The controls in the order Tab reaches them.
    QList<QWidget*> FocusChain() const;
    // The text as typed, set from code (no rule runs but the options' states).
    void SetSearchText(const QString& aText);
    // The options are hidden in the easy layout and shown in the expert one.
    void SetEasyLayout(bool aEasy);

    // The search text changed: the options are usable only with a text, and
    // the documents kind follows the text and "Scan all file kinds".
    void eRegExChange();
    // The search text box was left: an invalid text is reported (once per exit).
    void eRegExExit();
    void cbCaseSensitiveClick();
    void cbRegExpClick();
    void cbDeepSearchClick();
    void cbScanAllClick();
    void lRegExHelpClick();

    // Ticks or unticks "Scan all file kinds" (its rule runs when the tick changes).
    void SetScanAll(bool aTicked);

    // The message for a search text that does not compile.
    static QString InvalidSearchTextMessage(const QString& aError, int aOffset);
    // That message for the text in the box; empty when it is usable.
    QString SearchTextError() const;
    // Puts the focus on the search text, all of it selected.
    void FocusSearchText();

    // The search text's hint: which files a search for text looks into, as
    // the layout and "Scan all file kinds" decide now.
    QString SearchedKindsHint() const;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    // The part's controls, each named as its object.
    THistoryComboBox* eRegEx;
    QCheckBox* cbCaseSensitive;
    QCheckBox* cbScanAll;
    QCheckBox* cbRegExp;
    QCheckBox* cbDeepSearch;
    TLinkLabel* lRegExHelp;

    void SelectDocumentsKind();
    void ReleaseDocumentsKind();
    // The options are usable only with a search text.
    void UpdateOptionStates();

    TDriveFormHost& FHost;
    TFileKindPanel* FFileKinds = nullptr;
    bool FChecking = false;
    // The documents kind was ticked by typing a search text (not by the
    // user): clearing the text unticks it again.
    bool FDocumentsTickedByText = false;
};

} // namespace trawlex

/*
 * Builds the content-search group and keeps its options, and the file-kind panel's documents kind,
 * in step with the search text. User edits and picks run eRegExChange. It enables the options only
 * when there is text, and ticks or releases the documents kind according to "Scan all file kinds"
 * and the layout. FDocumentsTickedByText records when typing caused a tick, so clearing the text
 * undoes only that tick. Leaving the box checks the text through TGrepFilename::CheckSearchString
 * and reports errors through FHost, and settings move between the controls and TSearchSettings or
 * TDescriptionInput.
 */
#include "criteria/ContentsGroup.h"

#include <utility>

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/FileKinds.h"
#include "core/SearchSettings.h"
#include "criteria/ControlExit.h"
#include "criteria/DriveFormHost.h"
#include "criteria/FileKindPanel.h"
#include "criteria/HistoryComboBox.h"
#include "criteria/LinkLabel.h"
#include "criteria/logic/SearchDescription.h"
#include "scanning/GrepFilename.h"

namespace trawlex {

namespace {

// Help context number that the (?) link passes to FHost.ShowHelpContext.
constexpr int RegExHelpContext = 390;

} // namespace

TContentsGroup::TContentsGroup(TDriveFormHost& aHost, QWidget* aParent)
    : QGroupBox(QStringLiteral("Only show files that contain the following &text:"), aParent), FHost(aHost) {
    eRegEx = new THistoryComboBox(false, this);
    eRegEx->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    cbCaseSensitive = new QCheckBox(QStringLiteral("Case &sensitive, e.g. ABC does not match abc"), this);
    cbScanAll = new QCheckBox(QStringLiteral("Scan &all file kinds (not only Documents)"), this);
    cbRegExp = new QCheckBox(QStringLiteral("The search text is a &Regular Expression"), this);
    cbDeepSearch = new QCheckBox(QStringLiteral("Deep search"), this);
    lRegExHelp = new TLinkLabel(QStringLiteral("(?)"), this);
    const std::pair<QObject*, const char*> controls[] = {
        {eRegEx, "eRegEx"},     {cbCaseSensitive, "cbCaseSensitive"}, {cbScanAll, "cbScanAll"},
        {cbRegExp, "cbRegExp"}, {cbDeepSearch, "cbDeepSearch"},       {lRegExHelp, "lRegExHelp"}};
    for (const auto& [control, name] : controls)
        control->setObjectName(QLatin1String(name));

    auto* regExpRow = new QHBoxLayout;
    regExpRow->setSpacing(4);
    regExpRow->addWidget(cbRegExp);
    regExpRow->addWidget(lRegExHelp);
    regExpRow->addStretch(1);

    auto* group = new QVBoxLayout(this);
    group->addWidget(eRegEx);
    group->addWidget(cbCaseSensitive);
    group->addWidget(cbScanAll);
    group->addLayout(regExpRow);
    group->addWidget(cbDeepSearch);

    setTabOrder(eRegEx, cbCaseSensitive);
    setTabOrder(cbCaseSensitive, cbScanAll);
    setTabOrder(cbScanAll, cbRegExp);
    setTabOrder(cbRegExp, lRegExHelp);
    setTabOrder(lRegExHelp, cbDeepSearch);

    // Options and the documents kind follow what the user types or picks;
    // a text set by code (a history being refilled) only updates the options'
    // states, since the list is briefly empty while it is refilled.
    connect(eRegEx->lineEdit(), &QLineEdit::textEdited, this, [this] { eRegExChange(); });
    connect(eRegEx, &QComboBox::activated, this, [this] { eRegExChange(); });
    // editTextChanged also fires for setEditText from code, e.g. in ShowSettings, which therefore
    // leaves the kinds alone.
    connect(eRegEx, &QComboBox::editTextChanged, this, [this] { UpdateOptionStates(); });
    // Runs eRegExExit when the box is left, so the text is checked there.
    ConnectExit(eRegEx, [this] { eRegExExit(); });
    connect(cbCaseSensitive, &QCheckBox::toggled, this, [this] { cbCaseSensitiveClick(); });
    connect(cbRegExp, &QCheckBox::toggled, this, [this] { cbRegExpClick(); });
    connect(cbDeepSearch, &QCheckBox::toggled, this, [this] { cbDeepSearchClick(); });
    connect(cbScanAll, &QCheckBox::toggled, this, [this] { cbScanAllClick(); });
    connect(lRegExHelp, &TLinkLabel::clicked, this, [this] { lRegExHelpClick(); });

    // The hint is made when asked for, so it follows the layout too.
    eRegEx->installEventFilter(this);

    UpdateOptionStates();
}

void TContentsGroup::ShowSettings(const TSearchSettings& aSettings) {
    cbScanAll->setChecked(aSettings.ScanAllFileKinds);
    eRegEx->setEditText(aSettings.SearchString);
    cbRegExp->setChecked(aSettings.IsRegEx);
    cbDeepSearch->setChecked(aSettings.IsDeepSearch);
    cbCaseSensitive->setChecked(aSettings.CaseSensitive);
    // A loaded record's documents tick is not treated as made by typing, so clearing the text
    // later does not release it.
    FDocumentsTickedByText = false;
}

void TContentsGroup::GrabSettings(TSearchSettings& aSettings, bool aEasy) const {
    aSettings.SearchString = eRegEx->currentText();
    // In the easy layout the hidden options are not read, so aSettings keeps whatever values it
    // already holds for them.
    if (aEasy)
        return;
    aSettings.ScanAllFileKinds = cbScanAll->isChecked();
    aSettings.CaseSensitive = cbCaseSensitive->isChecked();
    aSettings.IsRegEx = cbRegExp->isChecked();
    aSettings.IsDeepSearch = cbDeepSearch->isChecked();
}

void TContentsGroup::DescribeSettings(TDescriptionInput& aInput) const {
    aInput.SearchText = eRegEx->currentText();
    aInput.RegExp = cbRegExp->isChecked();
}

THistoryComboBox* TContentsGroup::SearchTextHistory() const {
    return eRegEx;
}

QList<QWidget*> TContentsGroup::FocusChain() const {
    return {eRegEx, cbCaseSensitive, cbScanAll, cbRegExp, lRegExHelp, cbDeepSearch};
}

QString TContentsGroup::SearchText() const {
    return eRegEx->currentText();
}

void TContentsGroup::SetSearchText(const QString& aText) {
    eRegEx->setEditText(aText);
}

void TContentsGroup::SetEasyLayout(bool aEasy) {
    for (QWidget* box : {cbCaseSensitive, cbRegExp, cbDeepSearch}) {
        // Hidden options count for nothing, so they are never usable either.
        if (aEasy) {
            box->setEnabled(false);
            box->hide();
        } else {
            box->show();
            box->setEnabled(true);
        }
    }
    // Scan all is only hidden here; its enabled state stays with UpdateOptionStates.
    cbScanAll->setHidden(aEasy);
    lRegExHelp->setHidden(aEasy);
}

QString TContentsGroup::SearchedKindsHint() const {
    // E.g. the expert layout with Scan all ticked gives the every-file hint; the easy layout
    // ignores the tick and points to the expert layout.
    if (!FHost.EasyMode() && cbScanAll->isChecked())
        return QStringLiteral("Every file is searched for the text, whatever its kind");
    const QString only =
        QStringLiteral("Only files of the kind \"%1\" are searched for the text; ").arg(DocumentsKindName());
    if (FHost.EasyMode())
        return only + QStringLiteral("the expert layout can search every file");
    return only + QStringLiteral("tick \"Scan all file kinds\" to search every file");
}

bool TContentsGroup::eventFilter(QObject* aWatched, QEvent* aEvent) {
    // The tip is rebuilt on each tooltip event, and the event still goes on to the base handler,
    // so the new text is shown.
    if (aWatched == eRegEx && aEvent->type() == QEvent::ToolTip)
        eRegEx->setToolTip(SearchedKindsHint());
    return QGroupBox::eventFilter(aWatched, aEvent);
}

QString TContentsGroup::InvalidSearchTextMessage(const QString& aError, int aOffset) {
    // E.g. error "x" at offset 5 gives "The search string is not valid: x", a CR LF, then "The
    // error is at position 5".
    return QStringLiteral("The search string is not valid") + QStringLiteral(": ") + aError +
           QStringLiteral("\r\n") + QStringLiteral("The error is at position %1").arg(aOffset);
}

void TContentsGroup::SelectDocumentsKind() {
    // With no panel set, the documents kind is left alone.
    if (FFileKinds)
        FFileKinds->SelectDocumentsKind();
}

void TContentsGroup::ReleaseDocumentsKind() {
    if (FFileKinds)
        FFileKinds->ReleaseDocumentsKind();
}

void TContentsGroup::UpdateOptionStates() {
    const bool haveText = !eRegEx->currentText().isEmpty();
    cbCaseSensitive->setEnabled(haveText);
    cbRegExp->setEnabled(haveText);
    cbDeepSearch->setEnabled(haveText);
    cbScanAll->setEnabled(haveText);
    // The help link follows Scan all, so it too is usable only when there is text.
    lRegExHelp->setEnabled(cbScanAll->isEnabled());
}

void TContentsGroup::eRegExChange() {
    UpdateOptionStates();
    if (!eRegEx->currentText().isEmpty()) {
        // Marked only when this change is about to tick a documents kind that was unticked, so a
        // tick the user made is never released by clearing the text.
        if (!cbScanAll->isChecked() && FFileKinds && !FFileKinds->DocumentsKindTicked())
            FDocumentsTickedByText = true;
        if (cbScanAll->isChecked())
            ReleaseDocumentsKind();
        else
            SelectDocumentsKind();
        // In the easy layout Scan all is hidden, so documents are ticked even if Scan all was left
        // ticked.
        if (FHost.EasyMode())
            SelectDocumentsKind();
    } else {
        // Unticking fires cbScanAllClick, which does nothing now that the text is empty.
        cbScanAll->setChecked(false);
        // Trace: typing "abc" in the expert layout with documents unticked sets the flag and ticks
        // them; erasing it unticks Scan all, releases documents, then clears the flag.
        if (FHost.EasyMode() || FDocumentsTickedByText)
            ReleaseDocumentsKind();
        FDocumentsTickedByText = false;
    }
    // The slowdown warning is refreshed after the kinds change.
    FHost.UpdateSlowdownWarning();
}

QString TContentsGroup::SearchTextError() const {
    const QString text = eRegEx->currentText();
    // An empty text means no content search, so it is never an error.
    if (text.isEmpty())
        return QString();
    int offset = -1;
    const QString error = TGrepFilename::CheckSearchString(text, cbRegExp->isChecked(), offset, true);
    return error.isEmpty() ? QString() : InvalidSearchTextMessage(error, offset);
}

void TContentsGroup::FocusSearchText() {
    eRegEx->setFocus(Qt::OtherFocusReason);
    eRegEx->lineEdit()->selectAll();
}

void TContentsGroup::eRegExExit() {
    // The error box takes the focus; its return must not check again.
    if (FChecking)
        return;
    if (const QString error = SearchTextError(); !error.isEmpty()) {
        FChecking = true;
        FHost.ShowErrorMessage(error);
        FChecking = false;
    }
    // The kinds rule and the description still run after an error, so they follow the text as it
    // was left.
    eRegExChange();
    FHost.UpdateDescription();
}

void TContentsGroup::cbCaseSensitiveClick() {
    FHost.UpdateDescription();
}

void TContentsGroup::cbRegExpClick() {
    FHost.UpdateDescription();
}

void TContentsGroup::cbDeepSearchClick() {
    FHost.UpdateDescription();
}

void TContentsGroup::cbScanAllClick() {
    // With no text, Scan all does not move the kinds and the description is not refreshed here.
    if (eRegEx->currentText().isEmpty())
        return;
    if (cbScanAll->isChecked())
        ReleaseDocumentsKind();
    else
        SelectDocumentsKind();
    FHost.UpdateDescription();
}

void TContentsGroup::SetScanAll(bool aTicked) {
    // setChecked emits toggled only when the tick changes, and only then does cbScanAllClick run.
    cbScanAll->setChecked(aTicked);
}

void TContentsGroup::lRegExHelpClick() {
    FHost.ShowHelpContext(RegExHelpContext);
}

} // namespace trawlex

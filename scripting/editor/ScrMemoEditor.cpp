/*
 * Wraps a Scintilla Pascal editor as the script memo and adds the find and replace dialogs that
 * drive it. The constructor sets the styling, a symbol margin for changed-line marks and
 * completion from a QsciAPIs word list. It then routes Scintilla's modification and character
 * notifications to MarkChange and CharAdded. RefreshCompletion rebuilds that word list from a
 * script engine, but only when its content changes. Each find dialog keeps an FSearching flag: the
 * first Find Next starts a search at the caret with findFirst, later presses continue it with
 * findNext, and editing the search text or options resets the flag.
 */
#include "scripting/editor/ScrMemoEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>


#include "scripting/engine/ScriptEngine.h"

namespace trawlex {

namespace {

// Scintilla's change kinds.
constexpr int ModInsertText = 0x1;
constexpr int ModDeleteText = 0x2;

// Courier New is requested first; if the font actually found is not fixed-pitch, the system's
// fixed font is used instead.
QFont EditorFont() {
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    if (!QFontInfo(font).fixedPitch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    return font;
}

} // namespace

TScrMemoEditor::TScrMemoEditor(QWidget* aParent) : QsciScintilla(aParent) {
    FLexer = new QsciLexerPascal(this);
    // Both the default font and the font for all styles are set, so every Pascal style uses the
    // fixed font, not only unstyled text.
    FLexer->setDefaultFont(EditorFont());
    FLexer->setFont(EditorFont());
    setLexer(FLexer);
    // The APIs object takes the lexer as its parent and holds the words for completion and call
    // tips.
    FApis = new QsciAPIs(FLexer);
    setUtf8(true);
    setTabWidth(2);
    setIndentationsUseTabs(false);
    setAutoIndent(true);
    setWrapMode(WrapNone);
    setFolding(NoFoldStyle);
    setEdgeMode(EdgeNone);
    setMarginLineNumbers(0, true);
    // The margin is made as wide as five digits.
    setMarginWidth(0, QStringLiteral("00000"));
    // Margin 1 holds the marks of changed lines.
    FModifiedMarker = markerDefine(QsciScintilla::LeftRectangle);
    // markerDefine returns the marker number; it is kept because the margin masks and MarkChange
    // refer to it as a bit.
    setMarkerBackgroundColor(QColor(0x33, 0x99, 0x33), FModifiedMarker);
    setMarginType(1, SymbolMargin);
    setMarginWidth(1, 6);
    // Margin 1 shows only the change marker, and margin 0 (the line numbers) shows no markers, so
    // the marks never cover the numbers.
    setMarginMarkerMask(1, 1 << FModifiedMarker);
    setMarginMarkerMask(0, 0);
    setAutoCompletionSource(AcsAPIs);
    // A threshold of -1 turns off automatic pop-ups: the list opens only when CharAdded asks for
    // it after a dot.
    setAutoCompletionThreshold(-1);
    setAutoCompletionCaseSensitivity(false);
    setCallTipsStyle(CallTipsNoContext);
    // A value of 0 lets every matching call tip show, not just one at a time.
    setCallTipsVisible(0);
    setAcceptDrops(true);
    ApplyColours();
    // SCN_MODIFIED carries many arguments; only the position, the change kind and the lines added
    // are passed on.
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int aPosition, int aType, const char*, int, int aLinesAdded, int, int, int, int, int) {
                MarkChange(aPosition, aType, aLinesAdded);
            });
    connect(this, &QsciScintillaBase::SCN_CHARADDED, this, [this](int aChar) { CharAdded(aChar); });
}

// The word list is prepared on a thread of its own: it must end first.
TScrMemoEditor::~TScrMemoEditor() {
    FApis->cancelPreparation();
}

// Sets the fixed look again on each call; paper is set for every style (-1). The gutter colour is
// read from the application palette at call time, so a later call picks up a changed palette.
void TScrMemoEditor::ApplyColours() {
    FLexer->setDefaultPaper(Qt::white);
    FLexer->setPaper(Qt::white, -1);
    FLexer->setDefaultColor(Qt::black);
    setPaper(Qt::white);
    setColor(Qt::black);
    setSelectionBackgroundColor(Qt::black);
    setSelectionForegroundColor(Qt::white);
    const QColor gutter = QApplication::palette().color(QPalette::Button);
    setMarginsBackgroundColor(gutter);
    setFoldMarginColors(gutter, gutter);
    setMarginsForegroundColor(Qt::black);
    setTabWidth(2);
}

// Splits on LF and drops a CR left from a CRLF ending, then trims spaces and tabs at each line's
// end; for example "x := 1; \t\r" becomes "x := 1;". A text ending in a line break yields a final
// empty string, so SetLines gives back the same line count.
QStringList TScrMemoEditor::Lines() const {
    QStringList lines = text().split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        qsizetype end = line.size();
        while (end > 0 && (line[end - 1] == u' ' || line[end - 1] == u'\t'))
            --end;
        line.truncate(end);
    }
    return lines;
}

void TScrMemoEditor::SetLines(const QStringList& aLines) {
    setText(aLines.join(u'\n'));
}

void TScrMemoEditor::ClearModified() {
    setModified(false);
    markerDeleteAll(FModifiedMarker);
}

void TScrMemoEditor::MarkChange(int aPosition, int aType, int aLinesAdded) {
    // Only text inserts and deletions mark lines; style, marker and other changes also arrive as
    // SCN_MODIFIED and are ignored here.
    if (!(aType & (ModInsertText | ModDeleteText)))
        return;
    int line = 0, index = 0;
    lineIndexFromPosition(aPosition, &line, &index);
    const int last = line + std::max(0, aLinesAdded);
    // The lines() bound keeps marks inside the document, and the mask test avoids adding a second
    // marker to a line already marked.
    for (int l = line; l <= last && l < lines(); ++l)
        if (!(markersAtLine(l) & (1u << FModifiedMarker)))
            markerAdd(l, FModifiedMarker);
}

// A typed '(' shows call tips and a typed '.' opens the completion list; these are the only ways
// the list appears, since the automatic threshold is off.
void TScrMemoEditor::CharAdded(int aChar) {
    if (aChar == '(')
        callTip();
    else if (aChar == '.')
        autoCompleteFromAPIs();
}

// Each entry is written as name(hints) when the engine has a call tip for the name, so the APIs
// object can show the hints after '('; otherwise the plain name is used.
void TScrMemoEditor::RefreshCompletion(const TScriptEngine& aEngine) {
    QStringList entries;
    for (const QString& name : aEngine.WordList()) {
        const QString hints = aEngine.CallTip(name);
        entries << (hints.isEmpty() ? name : name + u'(' + hints + u')');
    }
    // The constants' words are handed over at every compile: each counts once.
    AutoCompletion().removeDuplicates();
    entries << AutoCompletion();
    for (const char* cls : {"TFileList", "TEnumVariant", "Exception"})
        if (const TScriptClass* c = aEngine.FindClass(QString::fromLatin1(cls)))
            entries << c->MemberNames();
    // Removing duplicates and sorting case-insensitively gives a fixed order, so an unchanged
    // engine yields an equal list and no new preparation.
    entries.removeDuplicates();
    entries.sort(Qt::CaseInsensitive);
    if (entries == FCompletionWords)
        return;
    FCompletionWords = entries;
    // Any preparation still running on the old list is stopped before the list is cleared and
    // refilled; prepare then starts over on the new words.
    FApis->cancelPreparation();
    FApis->clear();
    for (const QString& e : entries)
        FApis->add(e);
    FApis->prepare();
}

void TScrMemoEditor::SelectLine(int aLine) {
    if (aLine < 0 || aLine >= lines())
        return;
    // Positions, not character indexes: right for any text of the line.
    const long start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(aLine));
    // SCI_GETLINEENDPOSITION stops before the line break, so the selection covers only the line's
    // text.
    const long end = SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(aLine));
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(start), end);
    setFocus();
}

void TScrMemoEditor::keyPressEvent(QKeyEvent* aEvent) {
    // The signal goes out before the base handler switches the mode, so overwriteMode() still
    // reports the old mode.
    if (aEvent->key() == Qt::Key_Insert && aEvent->modifiers() == Qt::NoModifier)
        Q_EMIT OverwriteToggle(overwriteMode());
    // The find shortcut is handled here and not passed on, so Scintilla never handles it itself.
    if (aEvent->matches(QKeySequence::Find)) {
        Q_EMIT FindRequested();
        return;
    }
    QsciScintilla::keyPressEvent(aEvent);
}

// Accepting URL drags is what lets the drop reach dropEvent; other drags keep Scintilla's own text
// drag behaviour.
void TScrMemoEditor::dragEnterEvent(QDragEnterEvent* aEvent) {
    if (aEvent->mimeData()->hasUrls())
        aEvent->acceptProposedAction();
    else
        QsciScintilla::dragEnterEvent(aEvent);
}

void TScrMemoEditor::dragMoveEvent(QDragMoveEvent* aEvent) {
    if (aEvent->mimeData()->hasUrls())
        aEvent->acceptProposedAction();
    else
        QsciScintilla::dragMoveEvent(aEvent);
}

// A dropped file is loaded as Load loads it, never pasted as text: the
// editor's file name must stay the file its text came from.
void TScrMemoEditor::dropEvent(QDropEvent* aEvent) {
    if (!aEvent->mimeData()->hasUrls()) {
        QsciScintilla::dropEvent(aEvent);
        return;
    }
    aEvent->acceptProposedAction();
    // Only the first local file is reported and remote URLs are skipped; if no URL is local, the
    // drop is accepted with no effect.
    for (const QUrl& url : aEvent->mimeData()->urls())
        if (url.isLocalFile()) {
            Q_EMIT FileDropped(url.toLocalFile());
            return;
        }
}

// ---------------------------------------------------------------- find and replace

const QString TScrMemoFindDialog::SNotFound =
    QStringLiteral("Finished searching the document. The search item was not found.");
const QString TScrMemoFindDialog::STextNotFound = QStringLiteral("Text not found");

// The replace row and the Replace and Replace All buttons exist only when aReplace is true; in a
// Find dialog, eReplace, bReplace and bReplaceAll stay null.
TScrMemoFindDialog::TScrMemoFindDialog(TScrMemoEditor& aEditor, bool aReplace, QWidget* aParent)
    : QDialog(aParent), FEditor(aEditor) {
    setWindowTitle(aReplace ? QStringLiteral("Replace") : QStringLiteral("Find"));
    auto* grid = new QGridLayout;
    eFind = new QLineEdit(this);
    auto* lFind = new QLabel(QStringLiteral("Fi&nd what:"), this);
    lFind->setBuddy(eFind);
    grid->addWidget(lFind, 0, 0);
    grid->addWidget(eFind, 0, 1);
    if (aReplace) {
        eReplace = new QLineEdit(this);
        auto* lReplace = new QLabel(QStringLiteral("Re&place with:"), this);
        lReplace->setBuddy(eReplace);
        grid->addWidget(lReplace, 1, 0);
        grid->addWidget(eReplace, 1, 1);
    }
    cbCase = new QCheckBox(QStringLiteral("Match &case"), this);
    cbWholeWord = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    grid->addWidget(cbWholeWord, 2, 0, 1, 2);
    grid->addWidget(cbCase, 3, 0, 1, 2);
    grid->setColumnMinimumWidth(1, 220);

    auto* buttons = new QVBoxLayout;
    bFindNext = new QPushButton(QStringLiteral("&Find Next"), this);
    bFindNext->setDefault(true);
    buttons->addWidget(bFindNext);
    connect(bFindNext, &QPushButton::clicked, this, [this] { FindNext(); });
    if (aReplace) {
        bReplace = new QPushButton(QStringLiteral("&Replace"), this);
        bReplaceAll = new QPushButton(QStringLiteral("Replace &All"), this);
        buttons->addWidget(bReplace);
        buttons->addWidget(bReplaceAll);
        connect(bReplace, &QPushButton::clicked, this, [this] { ReplaceOne(); });
        connect(bReplaceAll, &QPushButton::clicked, this, [this] { ReplaceAll(); });
    }
    auto* bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(bCancel);
    buttons->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);
    // Any change to the search text or options ends the current search, so the next Find Next
    // starts afresh at the caret with findFirst rather than repeating the old search with
    // findNext.
    connect(eFind, &QLineEdit::textChanged, this, [this] { FSearching = false; });
    connect(cbCase, &QCheckBox::toggled, this, [this] { FSearching = false; });
    connect(cbWholeWord, &QCheckBox::toggled, this, [this] { FSearching = false; });
}

// An OnNotFound handler, when set, replaces the message box.
void TScrMemoFindDialog::NotFound(const QString& aText) {
    if (OnNotFound)
        OnNotFound(aText);
    else
        QMessageBox::information(this, windowTitle(), aText);
}

bool TScrMemoFindDialog::FindNext() {
    // An empty search text does nothing and shows no message.
    if (eFind->text().isEmpty())
        return false;
    bool found = false;
    if (FSearching) {
        found = FEditor.findNext();
    } else {
        int line = 0, index = 0;
        FEditor.getCursorPosition(&line, &index);
        // The flags are: no regular expression, no wrap, forward from the caret, hit shown.
        // Without wrap, a search that reaches the end reports not found instead of starting again
        // at the top.
        found = FEditor.findFirst(eFind->text(), false, cbCase->isChecked(), cbWholeWord->isChecked(), false,
                                  true, line, index, true);
        FSearching = found;
    }
    if (!found) {
        // Clearing the flag means the next press starts a new findFirst from wherever the caret
        // now is.
        FSearching = false;
        NotFound(SNotFound);
    }
    return found;
}

// Replaces only when the selection is the current hit: a search is running and the selected text
// equals the search text under the case setting. So the first click only finds, and the second
// replaces that hit and moves on to the next one.
void TScrMemoFindDialog::ReplaceOne() {
    if (FSearching && FEditor.hasSelectedText() &&
        FEditor.selectedText().compare(eFind->text(), cbCase->isChecked() ? Qt::CaseSensitive
                                                                           : Qt::CaseInsensitive) == 0)
        FEditor.replace(eReplace->text());
    FindNext();
}

int TScrMemoFindDialog::ReplaceAll() {
    if (eFind->text().isEmpty())
        return 0;
    int count = 0;
    // The undo group lets one Undo revert every replacement together.
    FEditor.beginUndoAction();
    bool found = FEditor.findFirst(eFind->text(), false, cbCase->isChecked(), cbWholeWord->isChecked(), false,
                                   true, 0, 0, false);
    while (found) {
        FEditor.replace(eReplace->text());
        ++count;
        found = FEditor.findNext();
    }
    FEditor.endUndoAction();
    // The replacements moved the selection, so a later Find Next starts a new search.
    FSearching = false;
    if (count == 0)
        NotFound(STextNotFound);
    return count;
}

} // namespace trawlex

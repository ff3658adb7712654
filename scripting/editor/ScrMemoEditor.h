#pragma once
// The script editor: a Pascal code editor whose lines are the script source,
// with the settings of the search window's Script page (colours, tab size 2,
// marks for changed lines in the gutter, call tips and completion after "("
// and "."), and the find and replace dialogs bound to it.

#include <functional>

#include <QDialog>
#include <QStringList>

#include "scripting/editor/QsciHeaders.h"

#include "scripting/ScrMemo.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QsciAPIs;
class QsciLexerPascal;

namespace trawlex {

class TScriptEngine;

class TScrMemoEditor : public QsciScintilla, public TScrMemo {
    Q_OBJECT

public:
    explicit TScrMemoEditor(QWidget* aParent = nullptr);
    ~TScrMemoEditor() override;

    // The script source: the editor's lines with trailing blanks trimmed.
    QStringList Lines() const override;
    void SetLines(const QStringList& aLines) override;

    // White paper, black text, white on black selection, gutter in the
    // scroll-bar colour, black line numbers, tab size 2.
    void ApplyColours();
    // Not modified; the gutter marks of changed lines go.
    void ClearModified();
    int ModifiedMarker() const { return FModifiedMarker; }
    // The completion list and call tips: routines of the engine's libraries
    // with their hints, the constants of the word list, the classes' members.
    void RefreshCompletion(const TScriptEngine& aEngine);
    QStringList CompletionWords() const { return FCompletionWords; }
    // Selects the whole line (0-based) and takes the focus.
    void SelectLine(int aLine);

Q_SIGNALS:
    // The Insert key is about to switch between insert and overwrite mode;
    // aOverwriteBefore is the mode before the switch.
    void OverwriteToggle(bool aOverwriteBefore);
    // Files were dropped: the first local file is offered for loading.
    void FileDropped(const QString& aFileName);
    // Ctrl+F in the editor.
    void FindRequested();

protected:
    void keyPressEvent(QKeyEvent* aEvent) override;
    void dragEnterEvent(QDragEnterEvent* aEvent) override;
    void dragMoveEvent(QDragMoveEvent* aEvent) override;
    void dropEvent(QDropEvent* aEvent) override;

private:
    void MarkChange(int aPosition, int aModificationType, int aLinesAdded);
    void CharAdded(int aChar);

    QsciLexerPascal* FLexer = nullptr;
    QsciAPIs* FApis = nullptr;
    QStringList FCompletionWords;
    int FModifiedMarker = 0;
};

// "Find" and "Replace": search down from the caret, hits selected.
class TScrMemoFindDialog : public QDialog {
    Q_OBJECT

public:
    TScrMemoFindDialog(TScrMemoEditor& aEditor, bool aReplace, QWidget* aParent = nullptr);

    QLineEdit* eFind = nullptr;
    QLineEdit* eReplace = nullptr;
    QCheckBox* cbCase = nullptr;
    QCheckBox* cbWholeWord = nullptr;
    QPushButton* bFindNext = nullptr;
    QPushButton* bReplace = nullptr;
    QPushButton* bReplaceAll = nullptr;

    // The not-found texts.
    static const QString SNotFound;
    static const QString STextNotFound;
    // Where a not-found text goes (a box by default).
    std::function<void(const QString&)> OnNotFound;

    bool FindNext();
    void ReplaceOne();
    int ReplaceAll();

private:
    void NotFound(const QString& aText);

    TScrMemoEditor& FEditor;
    bool FSearching = false;
};

} // namespace trawlex

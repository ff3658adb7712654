#pragma once
// The file menu of one file or folder, shown by a long right press on a row
// (and the Menu key, Shift+F10): Linux has no shell menu to borrow, so the
// menu is our own: Open, Open With, Open Containing Folder, Cut, Copy, Paste
// (folders only), Move to Trash, Delete and Properties. Renaming is never
// offered.

#include <functional>
#include <memory>

#include <QDialog>
#include <QPoint>
#include <QString>

class QMenu;
class QWidget;

namespace trawlex {

// Verbs of the menu's commands, as ShowFileContextMenu reports them.
inline const QString VerbOpen = QStringLiteral("open");
inline const QString VerbOpenWith = QStringLiteral("openwith");
inline const QString VerbOpenFolder = QStringLiteral("opencontaining");
inline const QString VerbCut = QStringLiteral("cut");
inline const QString VerbCopy = QStringLiteral("copy");
inline const QString VerbPaste = QStringLiteral("paste");
inline const QString VerbTrash = QStringLiteral("trash");
inline const QString VerbDelete = QStringLiteral("delete");
inline const QString VerbProperties = QStringLiteral("properties");

inline const QString SMenuOpen = QStringLiteral("&Open");
inline const QString SMenuOpenWith = QStringLiteral("Open &With");
inline const QString SMenuOtherApp = QStringLiteral("&Other Application...");
inline const QString SMenuOpenFolder = QStringLiteral("Open Containing &Folder");
inline const QString SMenuCut = QStringLiteral("Cu&t");
inline const QString SMenuCopy = QStringLiteral("&Copy");
inline const QString SMenuPaste = QStringLiteral("&Paste");
inline const QString SMenuTrash = QStringLiteral("Move to T&rash");
inline const QString SMenuDelete = QStringLiteral("&Delete");
inline const QString SMenuProperties = QStringLiteral("Propert&ies");
inline const QString SDeleteItemQuestion =
    QStringLiteral("Are you sure you want to permanently delete \"%1\"?");
inline const QString SDeleteFolderQuestion =
    QStringLiteral("Are you sure you want to permanently delete the folder \"%1\" and everything in it?");
inline const QString SActionFailed = QStringLiteral("\"%1\" could not be %2: %3");
inline const QString SReplaceQuestion =
    QStringLiteral("\"%1\" already exists. Do you want to replace it?");
inline const QString SPasting = QStringLiteral("Pasting %1 ...");
inline const QString SPasteCaption = QStringLiteral("Paste");

// What the menu's commands do; tests replace the parts that reach outside
// the program (starting programs, the clipboard, boxes, the file manager).
struct TFileMenuActions {
    std::function<void(const QString& aFileName)> Open;
    // The application entry chosen in the Open With submenu (its id).
    std::function<void(const QString& aEntryId, const QString& aFileName)> OpenWithEntry;
    std::function<void(const QString& aFileName)> OpenWithDialog;
    std::function<void(const QString& aFolder)> OpenFolder;
    std::function<void(const QString& aFileName, bool aCut)> ToClipboard;
    // Whether the clipboard holds files to paste.
    std::function<bool()> CanPaste;
    std::function<void(const QString& aFolder)> Paste;
    std::function<void(const QString& aFileName)> Trash;
    std::function<void(const QString& aFileName)> Delete;
    std::function<void(const QString& aFileName)> Properties;
};

// The commands as the program runs them, for a file found below aBase (the
// search path), with aOwner as the parent of boxes and dialogs.
TFileMenuActions DefaultFileMenuActions(QWidget* aOwner, const QString& aBase);

// Fills aMenu for the file or folder; AllowPaste offers Paste on folders.
void BuildFileMenu(QMenu& aMenu, const QString& aFileName, bool AllowPaste, const TFileMenuActions& aActions);

// Shows the menu of the file at aPoint (screen) and runs the chosen command;
// aVerb is the chosen verb, empty when the menu was dismissed. AllowRename
// changes nothing: no rename is offered.
void ShowFileContextMenu(QWidget* aOwner, const QPoint& aPoint, const QString& aFileName, bool AllowRename,
                         QString& aVerb, bool AllowPaste, const TFileMenuActions& aActions);

// The properties of a file as the file manager shows them
// (org.freedesktop.FileManager1 on the session bus); False when none answers.
bool ShowFileManagerProperties(const QString& aFileName);

// Our own small properties window, where no file manager answers.
class TPropertiesDialog : public QDialog {
    Q_OBJECT

public:
    explicit TPropertiesDialog(const QString& aFileName, QWidget* aParent = nullptr);
};

} // namespace trawlex

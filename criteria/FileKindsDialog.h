#pragma once
// The file-kind manager ("File kinds"), which lists, adds, modifies, deletes,
// resets and restores the user's kinds and saves the kinds file, and its
// editor ("File Kind Properties") for the title and extensions of one kind.
// Both are made once and reused; the manager keeps its own copy of the list
// it was given, so a Cancel leaves the caller's kinds as they were.

#include <functional>

#include <QDialog>

#include "core/FileKinds.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace trawlex {

class TMessageSink;

inline const QString SFileKindExists = QStringLiteral("File kind %1 already exists!");
inline const QString SFileKindsResetQuestion =
    QStringLiteral("Your current editings will be void. Are you sure you want to continue?");
inline const QString SFileKindsDefaultsQuestion =
    QStringLiteral("Are you sure you want to restore the installation default file kinds settings?");
inline const QString SFileKindsDefaultsFailed =
    QStringLiteral("Failed to restore the installation default file kinds settings!");
inline const QString SNewFileKind = QStringLiteral("New file kind");

// Shows the help of a context (the owner's help).
using THelpRequest = std::function<void(int aContext)>;

class TfFileKindProperties : public QDialog {
    Q_OBJECT

public:
    TfFileKindProperties(TMessageSink& aBoxes, THelpRequest aHelp, QWidget* aParent = nullptr);

    // The manager's list whose titles a new title must not repeat; none: no check.
    QTreeWidget* lvFileKinds() const { return FlvFileKinds; }
    void SetlvFileKinds(QTreeWidget* aList) { FlvFileKinds = aList; }
    // The title shown names an installation-default kind.
    bool IsDefault() const { return isdefault; }

    // A row of lvFileKinds is titled so (case-blind).
    bool TitleExists(const QString& aTitle) const;

    void FormShow();
    void eTitleChange();
    void bSaveClick();
    void bDefaultsClick();
    void bHelpClick();

    QLineEdit* eTitle;
    QLineEdit* eExtentions;
    QPushButton* bSave;
    QPushButton* bCancel;
    QPushButton* bDefaults;
    QPushButton* bHelp;

protected:
    void showEvent(QShowEvent* aEvent) override;

private:
    TMessageSink& FBoxes;
    THelpRequest FHelp;
    QTreeWidget* FlvFileKinds = nullptr;
    bool isdefault = false;
};

class TfFileKinds : public QDialog {
    Q_OBJECT

public:
    TfFileKinds(TfFileKindProperties& aEditor, TMessageSink& aBoxes, THelpRequest aHelp,
                QWidget* aParent = nullptr);

    // The held list (the dialog's own; callers copy it).
    const TFileKindList& FileKindList() const { return FFileKindList; }
    // Holds a copy of aList and shows one row per kind.
    void SetFileKindList(const TFileKindList& aList);
    void SetFileKindsSettingsFilename(const QString& aFileName) { FFileKindsSettingsFilename = aFileName; }
    const QString& FileKindsSettingsFilename() const { return FFileKindsSettingsFilename; }
    // No rows; the held list becomes the installation defaults.
    void Initialize();
    // The held list becomes the rows, in row order.
    void CollectFileKinds();

    void bAddClick();
    void bModifyClick();
    void bDeleteClick();
    void bResetClick();
    void bDefaultsClick();
    void bSaveClick();
    void bHelpClick();
    void lvFileKindsEnter();
    void lvFileKindsExit();
    void lvFileKindsSelectItem();

    QTreeWidget* lvFileKinds;
    QPushButton* bAdd;
    QPushButton* bModify;
    QPushButton* bDelete;
    QPushButton* bReset;
    QPushButton* bDefaults;
    QPushButton* bHelp;
    QPushButton* bSave;
    QPushButton* bCancel;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void AddRow(const QString& aName, const QString& aExt);
    void FitColumns();

    TfFileKindProperties& FEditor;
    TMessageSink& FBoxes;
    THelpRequest FHelp;
    TFileKindList FFileKindList;
    QString FFileKindsSettingsFilename;
};

} // namespace trawlex

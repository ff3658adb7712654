#pragma once
// What the search window needs of the main window that owns the search: the
// live search record, the file kinds, the session's script, the result
// list's columns, two menu entries, the help and the message boxes. The main window implements it;
// the window's tests use a fake.

#include <QString>

#include "core/FileKinds.h"
#include "core/SearchSettings.h"
#include "search/MessageSink.h"

namespace trawlex {

class TScriptSession;

class TDriveFormOwner {
public:
    virtual ~TDriveFormOwner() = default;

    // The one search description the window edits (no private copy).
    virtual TSearchSettings& SearchSettings() = 0;
    virtual const TFileKindList& FileKindList() const = 0;
    // The user's script: the Script page edits it, the session runs it.
    virtual TScriptSession& Scripts() = 0;

    // The result list's columns, by index.
    virtual int ResultColumns() const = 0;
    virtual QString ResultColumnCaption(int aColumn) const = 0;
    virtual bool IsResultColumnVisible(int aColumn) const = 0;
    virtual void SetResultColumnVisible(int aColumn, bool aVisible) = 0;

    // The "Show file icons" menu entry is ticked.
    virtual bool ShowFileIcons() const = 0;
    // The "Remember last search values" menu entry is ticked and enabled.
    virtual bool RememberLastSearchValues() const = 0;

    // The help topic of a context, or the offer of the online help.
    virtual void ShowHelpContext(int aContext) = 0;
    // Boxes that honour unattended mode and never block without a display.
    virtual TMessageSink& Messages() = 0;

    // Shows the file-kind manager with the owner's kinds; True when the
    // owner took the edited kinds (OK).
    virtual bool ManageFileKinds() = 0;
    // Saves the search as a shortcut that opens the search window.
    virtual void CreateShortcut() = 0;
};

} // namespace trawlex

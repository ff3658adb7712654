#pragma once
// The main window's errors, warnings and questions. One place decides what
// happens when no one can answer: in unattended mode nothing is shown,
// errors and warnings set the exit code to -1 and questions take the
// caller's fixed answer. Without a display no box may block either: every
// box takes its unattended answer. Either way each message leaves one line
// on standard error, so an unattended failure is never silent.

#include <functional>

#include <QString>

#include "search/ConsoleMessages.h"

namespace trawlex {

// True when boxes can be shown: a GUI application on a real display (not
// the offscreen or minimal platform, and on X11/Wayland systems DISPLAY or
// WAYLAND_DISPLAY set).
bool DisplayAvailable();

class TMessageBoxes : public TConsoleMessages {
public:
    TMessageBoxes() = default;

    // Whether boxes can be shown; by default DisplayAvailable() at each box.
    void SetDisplayOverride(std::function<bool()> aHasDisplay) { FHasDisplay = std::move(aHasDisplay); }
    // Closes every open help window (before a question).
    void SetCloseHelp(std::function<void()> aCloseHelp) { FCloseHelp = std::move(aCloseHelp); }
    // Shows the help topic of a context (F1 in a box with a help context).
    void SetShowHelp(std::function<void(int)> aShowHelp) { FShowHelp = std::move(aShowHelp); }

    // Boxes can be shown (the override, else DisplayAvailable()).
    bool HasDisplay() const override;

protected:
    int ShowBox(const QString& aMessage, TMsgDlgType aType, TMsgDlgButtons aButtons, int aHelpContext,
                bool aQuestion) override;

private:
    std::function<bool()> FHasDisplay;
    std::function<void()> FCloseHelp;
    std::function<void(int)> FShowHelp;
};

} // namespace trawlex

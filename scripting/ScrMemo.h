#pragma once
// What the script page's code editor gives the script details: its lines
// (the script source) and its syntax styler's auto-completion words. The
// editor widget of the script page derives from it; tests use it as it is.

#include <QStringList>

namespace trawlex {

class TScrMemo {
public:
    virtual ~TScrMemo() = default;
    virtual QStringList Lines() const { return FLines; }
    virtual void SetLines(const QStringList& aLines) { FLines = aLines; }
    // The word list of the editor's Pascal styler.
    virtual QStringList& AutoCompletion() { return FAutoCompletion; }

private:
    QStringList FLines;
    QStringList FAutoCompletion;
};

} // namespace trawlex

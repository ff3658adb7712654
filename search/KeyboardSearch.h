#pragma once
// Typing in the result list moves to the first row whose full name starts
// with what was typed: keys typed within the timeout of each other extend
// the text, a pause starts it anew.

#include <QElapsedTimer>
#include <QString>

namespace trawlex {

class TResultRows;

class TKeyboardSearch {
public:
    // The pause after which typing starts a new text, in milliseconds (the
    // platform's keyboard input interval in the view).
    void SetTimeout(int aMilliseconds) { FTimeout = aMilliseconds; }
    int Timeout() const { return FTimeout; }

    // Adds typed keys to the text (or starts it anew after a pause) and
    // gives the text to search for.
    const QString& Type(const QString& aKeys);
    const QString& Text() const { return FText; }
    void Reset();

    // The first row from aStart on (wrapping around) whose full name starts
    // with the text; -1 when none does.
    int Find(const TResultRows& aRows, int aStart) const;

private:
    int FTimeout = 400;
    QString FText;
    QElapsedTimer FTypedAt;
};

} // namespace trawlex

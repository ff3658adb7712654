#pragma once
// A search window stand-in for the criteria parts: it counts what the parts
// ask of their window and records the messages and help they would show.

#include <functional>

#include <QString>
#include <QStringList>

#include "criteria/DriveFormHost.h"

namespace trawlex::test {

struct TCriteriaTestHost : TDriveFormHost {
    bool Easy = false;
    int Descriptions = 0;
    int SlowdownWarnings = 0;
    int SearchButtonUpdates = 0;
    QStringList Errors;
    QList<int> HelpContexts;
    QStringList Hints;
    // Runs inside ShowErrorMessage, as a modal box's own events would.
    std::function<void()> WhileErrorShown;

    bool Initializing() const override { return false; }
    bool EasyMode() const override { return Easy; }
    bool IsAdmin() const override { return true; }
    bool ScriptFiltering() const override { return false; }
    QString SearchText() const override { return {}; }
    void UpdateDescription() override { ++Descriptions; }
    void UpdateSlowdownWarning() override { ++SlowdownWarnings; }
    void UpdateSearchButton() override { ++SearchButtonUpdates; }
    void ShowHintAtCursor(const QString& aText) override { Hints.append(aText); }
    void ShowHintAtControl(QWidget*, const QString& aText) override { Hints.append(aText); }
    void HideHint() override {}
    void ShowErrorMessage(const QString& aText) override {
        Errors.append(aText);
        if (WhileErrorShown)
            WhileErrorShown();
    }
    void ShowHelpContext(int aContext) override { HelpContexts.append(aContext); }

    void ResetCounts() {
        Descriptions = 0;
        SlowdownWarnings = 0;
    }
};

} // namespace trawlex::test

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace trawlex::test {

// The user replaces the text of an editable combo box by typing.
inline void TypeInto(QComboBox* aBox, const QString& aText) {
    aBox->setFocus(Qt::MouseFocusReason);
    aBox->lineEdit()->selectAll();
    if (aText.isEmpty())
        QTest::keyClick(aBox->lineEdit(), Qt::Key_Delete);
    else
        QTest::keyClicks(aBox->lineEdit(), aText);
}

// A shown, active window holding a part and one other control, so that the
// focus can leave the part's controls as it does in the search window.
class TPartWindow {
public:
    TPartWindow() : FLayout(new QVBoxLayout(&FWindow)), Elsewhere(new QLineEdit(&FWindow)) {
        FLayout->addWidget(Elsewhere);
    }
    // Takes the part (the window owns it) and shows the window active.
    bool Show(QWidget* aPart) {
        FLayout->insertWidget(0, aPart);
        FWindow.show();
        FWindow.activateWindow();
        return QTest::qWaitForWindowActive(&FWindow);
    }
    QWidget& Window() { return FWindow; }
    // Moves the focus to the other control.
    void Leave() { Elsewhere->setFocus(Qt::TabFocusReason); }

private:
    QWidget FWindow;
    QVBoxLayout* FLayout;

public:
    QLineEdit* Elsewhere;
};

} // namespace trawlex::test

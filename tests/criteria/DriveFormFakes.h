/*
 * Two test doubles for the search window. A message sink logs every question and every error text,
 * and answers each question with a preset value. An owner hands out its own record, a script
 * session bound to that record, a clone of the default kinds and a per-column visibility array.
 * Tests set the public fields before a call and read the logs and counters afterwards.
 */
#pragma once
// A stand-in for the main window behind the search window: a record, the
// default kinds, the result columns as at first start, and message boxes that
// note what they were asked and answer as told.

#include <QList>
#include <QString>
#include <QStringList>

#include "core/FileKinds.h"
#include "core/SearchSettings.h"
#include "criteria/DriveFormOwner.h"
#include "scripting/ScriptSession.h"
#include "search/ResultRows.h"

namespace trawlex::test {

class TFakeMessages : public TMessageSink {
public:
    // Returned by every AskUser call; a test sets it to mrYes to let a confirmed action go
    // through.
    int Answer = mrNo;
    QStringList Questions;
    // Errors, library errors and both warning kinds all land here, so a test can count every box
    // that is not a question.
    QStringList Errors;

    int AskUser(const QString& aMessage, TMsgDlgButtons, int, TMsgDlgType, int) override {
        Questions.append(aMessage);
        return Answer;
    }
    void ShowError(const QString& aText, const std::exception*) override { Errors.append(aText); }
    void ShowLibraryError(const QString& aText) override { Errors.append(aText); }
    void ShowWarning(const QString& aText) override { Errors.append(aText); }
    void ShowPrefixedWarning(const QString&, const QString& aText) override { Errors.append(aText); }
};

class TFakeOwner : public TDriveFormOwner {
public:
    // Cloned, so a ManageFileKinds swap or a test's edits never touch the shared default list.
    TFakeOwner() : Kinds(DefaultFileKinds().Clone()) {
        ResetSearchSettings(Record);
        // Each column starts as on a first start; SetResultColumnVisible writes here, so tests
        // read the search button's column ticks back from this array.
        for (int i = 0; i < ResultColumnCount; ++i)
            Visible[i] = ResultColumnInfo(i).VisibleAtFirstStart;
    }

    TSearchSettings Record;
    // Declared after Record and so built after it: the session gets the address of a record that
    // already exists.
    TScriptSession Script{&Record};
    TFileKindList Kinds;
    bool Visible[ResultColumnCount];
    bool Icons = true;
    bool Remember = false;
    QList<int> HelpContexts;
    TFakeMessages Boxes;

    TSearchSettings& SearchSettings() override { return Record; }
    const TFileKindList& FileKindList() const override { return Kinds; }
    TScriptSession& Scripts() override { return Script; }
    int ResultColumns() const override { return ResultColumnCount; }
    QString ResultColumnCaption(int aColumn) const override {
        return QString::fromLatin1(ResultColumnInfo(aColumn).Caption);
    }
    bool IsResultColumnVisible(int aColumn) const override { return Visible[aColumn]; }
    void SetResultColumnVisible(int aColumn, bool aVisible) override { Visible[aColumn] = aVisible; }
    bool ShowFileIcons() const override { return Icons; }
    bool RememberLastSearchValues() const override { return Remember; }
    void ShowHelpContext(int aContext) override { HelpContexts.append(aContext); }
    TMessageSink& Messages() override { return Boxes; }
    bool ManageFileKinds() override {
        ++KindManagerCalls;
        // With no list set, the manager counts as cancelled and the kinds stay; otherwise the
        // kinds become a clone of that list and the call reports a change.
        if (!KindsAfterManager)
            return false;
        Kinds = KindsAfterManager->Clone();
        return true;
    }
    void CreateShortcut() override { ++ShortcutCalls; }

    int KindManagerCalls = 0;
    const TFileKindList* KindsAfterManager = nullptr; // none: the manager is cancelled
    int ShortcutCalls = 0;
};

} // namespace trawlex::test

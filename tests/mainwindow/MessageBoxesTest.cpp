// The message routines: unattended mode, running without a display, the
// texts they compose, the exit code and its process status.
#include <gtest/gtest.h>

#include <stdexcept>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "common/Printers.h"
#include "mainwindow/MessageBoxes.h"

namespace trawlex {
namespace {

// Runs Action and returns what it wrote to standard error.
template <typename TAction> std::string StderrOf(TAction action) {
    // Capture starts right before the action and is read right after it, so the returned string
    // holds only what the action wrote.
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

// The test binary runs with no display, so every test that needs a box to appear overrides the
// display check on its own instance instead.
TEST(MessageBoxesTest, TestsRunWithoutADisplay) {
    EXPECT_FALSE(DisplayAvailable());
}

// Codes 0 to 254 pass through unchanged, any code above 254 is held at 254 rather than taken
// modulo 256, and -1, the code the error routines set, maps to 255.
TEST(MessageBoxesTest, ProcessExitStatus) {
    EXPECT_EQ(ProcessExitStatus(0), 0);
    EXPECT_EQ(ProcessExitStatus(1), 1);
    EXPECT_EQ(ProcessExitStatus(253), 253);
    EXPECT_EQ(ProcessExitStatus(254), 254);
    EXPECT_EQ(ProcessExitStatus(256), 254); // never 0, "nothing found"
    EXPECT_EQ(ProcessExitStatus(100000), 254);
    EXPECT_EQ(ProcessExitStatus(-1), 255);
}

// In unattended mode each question returns the default answer passed in, and each message writes
// one line to standard error: the caption, a colon, the text and, for questions, the chosen answer
// in brackets.
TEST(MessageBoxesTest, UnattendedShowsNothingAnswersAsToldAndLeavesOneLinePerMessage) {
    TMessageBoxes boxes;
    bool helpClosed = false;
    // The hook only counts calls, so the end of the test can check that no shown box ever asked
    // for the help windows to close.
    boxes.SetCloseHelp([&] { helpClosed = true; });
    boxes.SetUnattended();
    EXPECT_TRUE(boxes.Unattended());
    // A fresh instance starts at exit code 0, and the questions below must leave it there.
    EXPECT_EQ(boxes.ExitCode(), 0);

    const std::string written = StderrOf([&] {
        // Questions take the caller's answer and leave the exit code alone.
        EXPECT_EQ(
            boxes.AskUser(QStringLiteral("Are you sure you want to delete the selected items from the disk?"),
                          mbYes | mbNo, mrNo, TMsgDlgType::Warning, 0),
            mrNo);
        // The last argument differs between the two calls (0 above, 350 here), and neither the
        // answer nor the written line changes with it.
        EXPECT_EQ(boxes.AskUser(QStringLiteral("Split?"), mbYes | mbNo, mrYes, TMsgDlgType::Warning, 350),
                  mrYes);
        EXPECT_EQ(boxes.ExitCode(), 0);
        // Each error or warning routine sets it to -1.
        boxes.ShowWarning(QStringLiteral("w"));
        EXPECT_EQ(boxes.ExitCode(), -1);
        // The code is reset to 0 before each routine, so the check after it proves that this
        // routine set -1 and not an earlier one.
        for (int routine = 0; routine < 4; ++routine) {
            boxes.SetExitCode(0);
            switch (routine) {
            case 0:
                boxes.ShowError(QStringLiteral("e"));
                break;
            case 1:
                boxes.ShowLibraryError(QStringLiteral("l"));
                break;
            case 2:
                boxes.ShowWarning(QStringLiteral("w"));
                break;
            default:
                // The prefix and text are joined with " - ", which gives the "p - w" line expected
                // below.
                boxes.ShowPrefixedWarning(QStringLiteral("p"), QStringLiteral("w"));
                break;
            }
            EXPECT_EQ(boxes.ExitCode(), -1) << routine;
        }
    });
    // Every message leaves exactly one line, also with a display (the
    // tests have none, so the same line shows both cases hold).
    EXPECT_EQ(written, "Warning: Are you sure you want to delete the selected items from the disk? [No]\n"
                       "Warning: Split? [Yes]\n"
                       "Warning: w\n"
                       "Error: e\n"
                       "Error: l\n"
                       "Warning: w\n"
                       "Warning: p - w\n");
    EXPECT_FALSE(helpClosed); // no box, so no help window to close
}

// SetDisplayOverride replaces the display check for this instance only, so the case "display
// present, unattended" can be tested without a real screen.
TEST(MessageBoxesTest, UnattendedWithADisplayStillLeavesItsLine) {
    TMessageBoxes boxes;
    boxes.SetDisplayOverride([] { return true; });
    boxes.SetUnattended();
    EXPECT_EQ(StderrOf([&] { boxes.ShowError(QStringLiteral("The export could not be written")); }),
              "Error: The export could not be written\n");
    EXPECT_EQ(boxes.ExitCode(), -1);
}

// A notice writes a line only when it cannot be shown in a window, that is when there is no
// display or the instance is unattended. Failure picks the "Error" caption and sets the exit code
// to -1, and otherwise the caption is "Warning" and the code stays 0. With a display and no
// unattended mode nothing is written and the code stays 0, even for a failure.
TEST(MessageBoxesTest, NoticesLeaveALineOnlyWhenNoOneWatches) {
    struct TCase {
        bool Display;
        bool Unattended;
        bool Failure;
        const char* Line;
        int ExitCode;
    };
    const TCase cases[] = {
        {true, false, false, "", 0},  // the window shows it
        {true, false, true, "", 0},   // the window shows it
        {true, true, false, "Warning: /gone/ skipped\n", 0},
        {true, true, true, "Error: /gone/ skipped\n", -1},
        {false, false, false, "Warning: /gone/ skipped\n", 0},
        {false, false, true, "Error: /gone/ skipped\n", -1},
    };
    for (const TCase& c : cases) {
        TMessageBoxes boxes;
        // The lambda holds a reference to c, which stays valid because boxes is destroyed at the
        // end of the same loop pass.
        boxes.SetDisplayOverride([&c] { return c.Display; });
        if (c.Unattended)
            boxes.SetUnattended();
        EXPECT_EQ(StderrOf([&] { boxes.ShowNotice(QStringLiteral("/gone/ skipped"), c.Failure); }),
                  c.Line)
            << c.Display << c.Unattended << c.Failure;
        EXPECT_EQ(boxes.ExitCode(), c.ExitCode);
    }
}

// Attended but without a display, each routine behaves like its unattended form: one line on
// standard error and exit code -1.
TEST(MessageBoxesTest, WithoutADisplayEveryBoxTakesItsAnswerAndLeavesOneLine) {
    TMessageBoxes boxes; // attended, but there is no display in the tests
    struct TCase {
        std::function<void()> Show;
        const char* Line;
    };
    // The routine appends the exception's what() text after ": ", as the second case expects.
    const std::runtime_error failure("disk on fire");
    const TCase cases[] = {
        {[&] { boxes.ShowError(QStringLiteral("Cannot export")); }, "Error: Cannot export\n"},
        {[&] { boxes.ShowError(QStringLiteral("Cannot export"), &failure); },
         "Error: Cannot export: disk on fire\n"},
        {[&] { boxes.ShowWarning(QStringLiteral("first\r\nsecond")); }, "Warning: first - second\n"},
        {[&] { boxes.ShowPrefixedWarning(QString(), QStringLiteral("only\r\ntext")); },
         "Warning: only - text\n"},
        {[&] { boxes.ShowPrefixedWarning(QStringLiteral("C:"), QStringLiteral("gone")); },
         "Warning: C: - gone\n"},
        {[&] { boxes.ShowLibraryError(QStringLiteral("Snapshot failed")); }, "Error: Snapshot failed\n"},
    };
    for (const TCase& c : cases) {
        // Reset before each case, because otherwise the -1 from the first case would make the
        // later checks pass trivially.
        boxes.SetExitCode(0);
        EXPECT_EQ(StderrOf(c.Show), c.Line);
        EXPECT_EQ(boxes.ExitCode(), -1) << c.Line;
    }

    // Questions and plain message boxes also write their line, but they return the given default
    // and never touch the exit code.
    boxes.SetExitCode(0);
    int answer = 0;
    EXPECT_EQ(StderrOf([&] {
                  answer = boxes.AskUser(QStringLiteral("Would you like to open file \"x.csv\"?"),
                                         mbYes | mbNo, mrNo, TMsgDlgType::Warning, 350);
              }),
              "Warning: Would you like to open file \"x.csv\"? [No]\n");
    EXPECT_EQ(answer, mrNo);
    EXPECT_EQ(StderrOf([&] {
                  answer = boxes.ShowMessageBox(QStringLiteral("Settings could not be saved"),
                                                TMsgDlgType::Information, mbOK, mrOk, 0);
              }),
              "Information: Settings could not be saved [OK]\n");
    EXPECT_EQ(answer, mrOk);
    EXPECT_EQ(boxes.ExitCode(), 0); // questions never set it
}

// The message stays unchanged when there is no source, when the source returns false or throws, or
// when both numbers are 0, even if a string is set. Otherwise a blank line is added, then
// "ErrorStr (ErrorID)" and "SysErrorStr (SysErrorID)" on CRLF-separated lines, with the CRLF
// inside ErrorStr turned into a space. For example, "Volume\r\nlocked" with 12 becomes "Volume
// locked (12)".
TEST(MessageBoxesTest, LibraryErrorMessage) {
    const QString text = QStringLiteral("Cannot open volume");
    EXPECT_EQ(BuildLibraryErrorMessage(text, nullptr), text); // library not loaded
    EXPECT_EQ(BuildLibraryErrorMessage(text, [](TLibraryErrorInfo&) { return false; }), text);
    EXPECT_EQ(BuildLibraryErrorMessage(text,
                                       [](TLibraryErrorInfo& info) {
                                           info.ErrorStr = QStringLiteral("ignored");
                                           return true;
                                       }),
              text); // both numbers 0
    EXPECT_EQ(
        BuildLibraryErrorMessage(text, [](TLibraryErrorInfo&) -> bool { throw std::runtime_error("bad"); }),
        text);
    const QString full = BuildLibraryErrorMessage(text, [](TLibraryErrorInfo& info) {
        info.ErrorStr = QStringLiteral("Volume\r\nlocked");
        info.ErrorID = 12;
        info.SysErrorStr = QStringLiteral("Access is denied.");
        info.SysErrorID = 5;
        return true;
    });
    EXPECT_EQ(full, QStringLiteral("Cannot open volume\r\n\r\nVolume locked (12)\r\nAccess is denied. (5)"));

    // On the written line the CRLF breaks, including the blank line, collapse into single " - "
    // separators: "T\r\n\r\nE (1)\r\nS (0)" becomes "T - E (1) - S (0)". A zero system number is
    // still printed as "(0)" once ErrorID is non-zero.
    TMessageBoxes boxes;
    boxes.SetLibraryErrorSource([](TLibraryErrorInfo& info) {
        info.ErrorID = 1;
        info.ErrorStr = QStringLiteral("E");
        info.SysErrorStr = QStringLiteral("S");
        return true;
    });
    EXPECT_EQ(StderrOf([&] { boxes.ShowLibraryError(QStringLiteral("T")); }), "Error: T - E (1) - S (0)\n");
}

// With a display the boxes are real: the test presses their buttons.
class ShownBoxesTest : public testing::Test {
protected:
    // Every test in this fixture claims a display, so the routines open real QMessageBox windows.
    void SetUp() override {
        FBoxes.SetDisplayOverride([] { return true; });
    }

    // Presses Button of the next modal box as soon as it is up and records its texts.
    void PressWhenShown(QMessageBox::StandardButton button) {
        // The zero-delay timer fires only once the event loop runs, which happens inside the modal
        // box's own loop. If no QMessageBox is the active modal widget yet, the lambda schedules
        // itself again. It must be called before the blocking call, because that call does not
        // return until a button is clicked.
        QTimer::singleShot(0, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                PressWhenShown(button);
                return;
            }
            // The texts are copied before the click, because the click closes the box.
            FShownText = box->text();
            FShownCaption = box->windowTitle();
            FShownIcon = box->icon();
            box->button(button)->click();
        });
    }

    TMessageBoxes FBoxes;
    QString FShownText;
    QString FShownCaption;
    QMessageBox::Icon FShownIcon = QMessageBox::NoIcon;
};

// The pressed button wins over the default (mrYes given, No pressed, so mrNo comes back). Each
// shown question calls the help-close hook once. The Warning type is captioned "Warning", and the
// Confirmation type is captioned "Confirm" with the Question icon.
TEST_F(ShownBoxesTest, QuestionsReturnThePressedButtonAfterClosingHelp) {
    int helpClosed = 0;
    FBoxes.SetCloseHelp([&] { ++helpClosed; });
    PressWhenShown(QMessageBox::No);
    EXPECT_EQ(FBoxes.AskUser(QStringLiteral("Delete?"), mbYes | mbNo, mrYes, TMsgDlgType::Warning, 0), mrNo);
    EXPECT_EQ(FShownText, QStringLiteral("Delete?"));
    EXPECT_EQ(FShownCaption, QStringLiteral("Warning"));
    EXPECT_EQ(helpClosed, 1);

    PressWhenShown(QMessageBox::Yes);
    EXPECT_EQ(FBoxes.AskUser(QStringLiteral("Go on?"), mbYes | mbNo, mrNo, TMsgDlgType::Confirmation, 0),
              mrYes);
    EXPECT_EQ(FShownCaption, QStringLiteral("Confirm"));
    EXPECT_EQ(FShownIcon, QMessageBox::Question);
    EXPECT_EQ(FBoxes.ExitCode(), 0);
}

// A box the user actually sees leaves the exit code at 0. Only messages that cannot be shown set
// it to -1, as the last step shows.
TEST_F(ShownBoxesTest, ErrorsShownToTheUserKeepTheExitCode) {
    int helpClosed = 0;
    FBoxes.SetCloseHelp([&] { ++helpClosed; });
    PressWhenShown(QMessageBox::Ok);
    const std::runtime_error failure("no space");
    FBoxes.ShowError(QStringLiteral("Export failed"), &failure);
    EXPECT_EQ(FShownText, QStringLiteral("Export failed: no space"));
    EXPECT_EQ(FShownCaption, QStringLiteral("Error"));
    EXPECT_EQ(FShownIcon, QMessageBox::Critical);

    PressWhenShown(QMessageBox::Ok);
    FBoxes.ShowWarning(QStringLiteral("a\r\nb"));
    EXPECT_EQ(FShownText, QStringLiteral("a - b"));
    EXPECT_EQ(FShownIcon, QMessageBox::Warning);

    EXPECT_EQ(FBoxes.ExitCode(), 0);
    EXPECT_EQ(helpClosed, 0); // only questions close the help windows

    // Once unattended, the same calls show nothing.
    FBoxes.SetUnattended();
    // No button press is scheduled here, because an unattended instance opens no box, so the call
    // does not block.
    FBoxes.ShowError(QStringLiteral("Export failed"));
    EXPECT_EQ(FBoxes.ExitCode(), -1);
}

} // namespace
} // namespace trawlex

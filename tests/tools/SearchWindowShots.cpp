// Saves a picture of every page of the search window in both layouts and one
// of the main window with rows, so their looks can be checked at any scale:
// search_window_shots <folder> [prefix] (scripts/screenshots.sh runs it under
// Xvfb at two scales). Each window's least size is printed beside the
// screen's work area: every window must fit a 1280 by 720 screen.
#include <cstdio>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include "Pictures.h"
#include "Settle.h"
#include "core/FileKinds.h"
#include "core/SearchSettings.h"
#include "criteria/DriveForm.h"
#include "criteria/DriveFormFakes.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowPlacement.h"
#include "platform/FileTimes.h"
#include "scripting/editor/ScrMemoEditor.h"
#include "scripting/editor/ScriptPage.h"
#include "search/ResultRows.h"

namespace trawlex {
namespace {

QString FileTitle(const QString& aText) {
    QString title;
    for (QChar c : aText)
        if (c.isLetterOrNumber())
            title += c.toLower();
    return title;
}

// A search that sets something on every page, so the rules show their other
// state: options enabled, bounds ticked, kinds greyed, the slowdown warning.
void FillSearch(TSearchSettings& aSearch) {
    aSearch.SearchPath.append(QStringLiteral("/home/user/Documents/"));
    aSearch.FilenameFilter = QStringLiteral("*.txt report");
    aSearch.PathFilter = QStringLiteral("*/2025/*");
    aSearch.MinSizeBytes = 1024;
    aSearch.HaveMinSize = true;
    aSearch.MaxSizeBytes = 10 * 1048576;
    aSearch.HaveMaxSize = true;
    aSearch.MinMDate = EncodeTDate(QDate(2025, 1, 1));
    aSearch.HaveMinMDate = true;
    aSearch.MaxCDate = EncodeTDate(QDate(2025, 12, 31));
    aSearch.HaveMaxCDate = true;
    aSearch.ExtExc.SetCommaText(QStringLiteral(".tmp,.bak"));
    aSearch.DontShowFileKinds = {QStringLiteral("Music")};
    aSearch.HashType = EHT_MD5;
    aSearch.OnlyDupes = true;
    aSearch.AttribsChoice = EAttrsMustNotHaveOneOf;
    aSearch.Attribs = 0x2 | 0x4;
    aSearch.SearchString = QStringLiteral("invoice [0-9]+");
    aSearch.IsRegEx = true;
    aSearch.GetVersion = true;
    aSearch.GetMp3 = true;
    aSearch.IgnoreFolders = true;
}

// A window's least size against the screen's work area.
void ReportFit(const char* aName, const QWidget& aWindow) {
    const QSize least = aWindow.minimumSize().expandedTo(aWindow.minimumSizeHint());
    const QRect area = aWindow.screen() ? aWindow.screen()->availableGeometry() : QRect();
    std::printf("%s: least %dx%d, screen work area %dx%d\n", aName, least.width(), least.height(),
                area.width(), area.height());
}

// The main window as a first start opens it, with rows of long paths.
bool SaveMainWindow(tools::TPictures& aPictures) {
    TfrmMain window({});
    window.StartUpTimer().stop();
    for (int i = 0; i < 40; ++i) {
        auto data = std::make_unique<TTreeData>();
        data->Filename =
            QStringLiteral("/home/user/Documents/projects/2025/reports/quarterly/draft-%1.txt").arg(i);
        data->CachedSize = 1000 + i * 37;
        data->Attr = 0x20;
        window.Rows().AddRow(std::move(data));
    }
    window.setGeometry(PlaceMainWindow(-1, -1, -1, -1, MonitorAreas(), MainMinWidth));
    window.show();
    QApplication::processEvents();
    ReportFit("main window", window);
    return aPictures.Widget(&window, QStringLiteral("main"));
}

int Run(const QString& aFolder, const QString& aPrefix) {
    test::TFakeOwner owner;
    TfrmDrive form(owner);
    form.SetIsAdmin(true);
    form.InitDisplay();
    tools::TPictures pictures;
    pictures.Open(aFolder, aPrefix);
    for (const int pass : {0, 1, 2}) {
        const bool easy = pass == 1;
        if (pass == 2) {
            // A user without direct volume access, with a filled search.
            form.SetIsAdmin(false);
            FillSearch(owner.Record);
            form.PostProcessSearchSettings();
            form.InitDisplay();
        }
        form.SetEasyMode(easy);
        form.show();
        tools::SettleOnScreen(&form);
        for (int i = 0; i < form.pcMain->count(); ++i) {
            if (!form.pcMain->isTabVisible(i) || form.pcMain->widget(i) == form.tsInterfaceSwitch)
                continue;
            form.pcMain->blockSignals(true);
            form.pcMain->setCurrentIndex(i);
            form.pcMain->blockSignals(false);
            QApplication::processEvents();
            const QString mode = pass == 2 ? QStringLiteral("filled")
                                 : easy    ? QStringLiteral("easy")
                                           : QStringLiteral("expert");
            if (!pictures.Widget(&form, mode + u'-' + FileTitle(form.pcMain->tabText(i))))
                return 1;
        }
        ReportFit(pass == 1 ? "search window, easy layout" : "search window, expert layout", form);
        form.hide();
    }
    // The Script page: the default script, a compile error selected, the find dialog.
    form.SetEasyMode(false);
    form.show();
    form.pcMain->setCurrentWidget(form.tsScript);
    TScriptPage& script = *form.ScriptPage();
    auto* box = script.findChild<QCheckBox*>(QStringLiteral("cbScript"));
    auto* editor = script.findChild<TScrMemoEditor*>(QStringLiteral("sMemo"));
    auto* find = script.findChild<TScrMemoFindDialog*>(QStringLiteral("FindDialog"));
    auto* replace = script.findChild<TScrMemoFindDialog*>(QStringLiteral("ReplaceDialog"));
    if (!box || !editor || !find || !replace) {
        std::fprintf(stderr, "the script page's controls are not found by name\n");
        return 1;
    }
    if (!box->isChecked())
        box->click();
    QApplication::processEvents();
    const auto shot = [&](QWidget* aWidget, const char* aName) {
        return pictures.Widget(aWidget, QStringLiteral("script-") + QLatin1String(aName));
    };
    if (!shot(&form, "default"))
        return 1;
    editor->setCursorPosition(27, 0);
    editor->insert(QStringLiteral("  Result := fsize div ;\n"));
    script.CompileAndTest(false);
    QApplication::processEvents();
    if (!shot(&form, "error"))
        return 1;
    find->eFind->setText(QStringLiteral("Result"));
    find->show();
    QApplication::processEvents();
    if (!shot(find, "find"))
        return 1;
    replace->show();
    QApplication::processEvents();
    if (!shot(replace, "replace"))
        return 1;
    form.hide();
    if (!SaveMainWindow(pictures))
        return 1;
    std::printf("%d pictures in %s\n", pictures.Saved(), aFolder.toUtf8().constData());
    return 0;
}

} // namespace
} // namespace trawlex

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [prefix]\n", argv[0]);
        return 2;
    }
    return trawlex::Run(QString::fromLocal8Bit(argv[1]),
                        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
}

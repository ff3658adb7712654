/*
 * Builds and runs the per-file context menu. DefaultFileMenuActions binds each command to a real
 * operation: launching programs, the file clipboard, transfers, trash, deletion and properties.
 * BuildFileMenu turns any TFileMenuActions set into menu entries whose data holds a verb, so every
 * effect goes through the set it is given. ShowFileContextMenu shows the menu modally and reports
 * the chosen verb. Paste reads a file list from the system clipboard and moves or copies each
 * entry with TransferEntry, asking before it replaces anything, while Properties asks the
 * session's file manager over D-Bus first and falls back to TPropertiesDialog.
 */
#include "mainwindow/ShellDialogs.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QProgressDialog>
#include <QVBoxLayout>

#include "core/LocaleFormats.h"
#include "core/PathUtils.h"
#include "core/ShellOpen.h"
#include "mainwindow/OpenWithDialog.h"
#include "platform/DesktopApps.h"
#include "platform/FileClipboard.h"
#include "platform/FileTimes.h"
#include "platform/FileTransfer.h"
#include "platform/PathCodec.h"
#include "platform/SystemErrors.h"

namespace trawlex {

namespace {

// Copies above this many bytes show their progress and can be aborted.
constexpr std::int64_t LargeCopyBytes = 16 << 20;
// How long the blocking D-Bus call to the file manager may wait before the fallback dialog is used
// instead.
constexpr int FileManagerTimeoutMs = 3000;

// True for a name with a trailing delimiter or whose MIME type is the directory type; this picks
// the delete question and decides whether Paste is offered.
bool IsFolderName(const QString& aFileName) {
    return aFileName.endsWith(PathDelim) || MimeTypeOfFile(aFileName) == QLatin1String("inode/directory");
}

// The name without a trailing delimiter, as boxes show it.
QString Shown(const QString& aFileName) {
    QString name = aFileName;
    // Strips every trailing delimiter but never the last character, so a name ending in two
    // delimiters loses both while a lone delimiter stays as it is.
    while (name.size() > 1 && name.endsWith(PathDelim))
        name.chop(1);
    return name;
}

// The folder that holds the file or folder.
QString ContainingFolder(const QString& aFileName) {
    const QString name = Shown(aFileName);
    // Keeps everything up to and including the last delimiter of the shown name; a name with no
    // delimiter gives an empty string, since lastIndexOf returns -1 and left(0) is empty.
    return name.left(name.lastIndexOf(PathDelim) + 1);
}

// One warning naming the entry, the verb phrase the caller passes and the system's text for the
// error code.
void Failed(QWidget* aOwner, const QString& aFileName, const char* aWhat, std::uint32_t aCode) {
    QMessageBox::warning(aOwner, QApplication::applicationName(),
                         SActionFailed.arg(Shown(aFileName), QLatin1String(aWhat), SystemErrorMessage(aCode)));
}

void PasteInto(QWidget* aOwner, const QString& aBase, const QString& aFolder) {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    QStringList files;
    bool cut = false;
    // Does nothing when the clipboard holds no file list; cut tells whether the files are to be
    // moved instead of copied.
    if (!data || !ReadFileListMimeData(*data, files, cut))
        return;
    std::int64_t total = 0;
    // The total size of all trees decides whether a progress dialog is shown and is the
    // denominator of the progress value.
    for (const QString& file : files)
        total += TreeSize(file);
    std::unique_ptr<QProgressDialog> progress;
    // Progress runs on a 0..1000 scale so byte counts beyond int range still fit the dialog; a
    // minimum duration of 0 shows it at once.
    if (total > LargeCopyBytes) {
        progress = std::make_unique<QProgressDialog>(SPasting.arg(Shown(aFolder)), QStringLiteral("&Abort"), 0,
                                                     1000, aOwner);
        progress->setWindowTitle(SPasteCaption);
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
    }
    // Counts the bytes of entries already finished, so progress adds up across the whole list
    // rather than restarting per entry.
    std::int64_t before = 0;
    bool aborted = false;
    // A file the user chose to keep is no failure to report.
    bool kept = false;
    // Called by TransferEntry when a target already exists; No is the default, and any refusal
    // marks the current entry as kept.
    const auto question = [aOwner, &kept](const QString& aTarget) {
        const bool replace = QMessageBox::question(aOwner, SPasteCaption, SReplaceQuestion.arg(aTarget),
                                                   QMessageBox::Yes | QMessageBox::No,
                                                   QMessageBox::No) == QMessageBox::Yes;
        kept = kept || !replace;
        return replace;
    };
    for (const QString& file : files) {
        // Reset for each entry, so a refusal silences only the failure of the entry it belonged
        // to.
        kept = false;
        const auto step = [&](std::int64_t aDone, std::int64_t) {
            // Without a dialog the callback never asks to abort; with one it also pumps events so
            // Abort can be pressed. Example: total 40 MiB, 20 MiB finished before and 10 MiB of
            // this entry done gives 30 × 1000 / 40 = 750.
            if (!progress)
                return false;
            progress->setValue(int((before + aDone) * 1000 / std::max<std::int64_t>(total, 1)));
            QCoreApplication::processEvents();
            return progress->wasCanceled();
        };
        const std::uint32_t code = TransferEntry(file, aBase, aFolder, cut, question, step);
        before += TreeSize(file);
        // An abort stops the remaining entries and leaves the clipboard untouched, so the same
        // paste can be tried again.
        if (code == ERROR_CANCELLED) {
            aborted = true;
            break;
        }
        // Any other error is reported for this entry alone and the loop goes on with the next
        // file.
        if (code != ERROR_SUCCESS && !kept)
            Failed(aOwner, file, cut ? "moved" : "copied", code);
    }
    // What was cut has moved: the clipboard no longer offers it.
    if (cut && !aborted)
        QApplication::clipboard()->clear();
}

} // namespace

// Each lambda captures aOwner and aBase by value, so the returned set stays usable after the
// caller's variables are gone; aBase is handed to the trash, delete and transfer calls.
TFileMenuActions DefaultFileMenuActions(QWidget* aOwner, const QString& aBase) {
    TFileMenuActions actions;
    actions.Open = [](const QString& aFileName) { ShellOpen(aFileName); };
    actions.OpenWithEntry = [aOwner](const QString& aId, const QString& aFileName) {
        TDesktopEntry entry;
        // A missing desktop entry yields a fixed code instead of a launch; any code below 33 from
        // either path is shown with ShellErrorText, naming the entry by its Name or, when that is
        // empty, by its id.
        const int code = FindDesktopEntry(aId, entry) ? ShellOpenWithEntry(entry, aFileName) : 27;
        if (code < 33)
            QMessageBox::warning(aOwner, SOpenWithCaption,
                                 SOpenWithFailed.arg(entry.Name.isEmpty() ? aId : entry.Name, ShellErrorText(code)));
    };
    actions.OpenWithDialog = [aOwner](const QString& aFileName) { TOpenWithDialog::ShowFor(aFileName, aOwner); };
    actions.OpenFolder = [](const QString& aFolder) { ShellOpen(aFolder); };
    actions.ToClipboard = [](const QString& aFileName, bool aCut) {
        // The clipboard takes ownership of the released MIME data; aCut marks it so a later paste
        // moves instead of copying.
        QApplication::clipboard()->setMimeData(MakeFileListMimeData({aFileName}, aCut).release());
    };
    actions.CanPaste = [] {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        QStringList files;
        bool cut = false;
        // Parses the clipboard the same way PasteInto does, so Paste is enabled exactly when
        // PasteInto would find files.
        return data && ReadFileListMimeData(*data, files, cut);
    };
    actions.Paste = [aOwner, aBase](const QString& aFolder) { PasteInto(aOwner, aBase, aFolder); };
    actions.Trash = [aOwner, aBase](const QString& aFileName) {
        if (const std::uint32_t code = MoveToTrash(aBase, aFileName))
            Failed(aOwner, aFileName, "moved to the trash", code);
    };
    actions.Delete = [aOwner, aBase](const QString& aFileName) {
        // Deletion is permanent, so it always asks first with No as the default; only an explicit
        // Yes goes on.
        const QString question = IsFolderName(aFileName) ? SDeleteFolderQuestion : SDeleteItemQuestion;
        if (QMessageBox::warning(aOwner, QApplication::applicationName(), question.arg(Shown(aFileName)),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
        if (const std::uint32_t code = RemoveTree(aBase, aFileName))
            Failed(aOwner, aFileName, "deleted", code);
    };
    actions.Properties = [aOwner](const QString& aFileName) {
        // When a file manager answered, its own window is shown; otherwise a non-modal dialog is
        // created that deletes itself when closed.
        if (ShowFileManagerProperties(aFileName))
            return;
        auto* dialog = new TPropertiesDialog(aFileName, aOwner);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
    };
    return actions;
}

// The commands connect with aMenu as context, so they are disconnected when the menu is destroyed.
// The [=] lambdas hold their own copies of aActions and aFileName, so they do not depend on the
// caller's objects.
void BuildFileMenu(QMenu& aMenu, const QString& aFileName, bool AllowPaste, const TFileMenuActions& aActions) {
    const bool folder = IsFolderName(aFileName);
    const auto add = [&](QMenu& aTo, const QString& aText, const QString& aVerb, std::function<void()> aRun) {
        QAction* action = aTo.addAction(aText);
        action->setData(aVerb);
        QObject::connect(action, &QAction::triggered, &aMenu, std::move(aRun));
        return action;
    };
    QAction* open = add(aMenu, SMenuOpen, VerbOpen, [=] { aActions.Open(aFileName); });
    aMenu.setDefaultAction(open);

    QMenu* with = aMenu.addMenu(SMenuOpenWith);
    with->setObjectName(QStringLiteral("mOpenWithApps"));
    const QString mimeType = MimeTypeOfFile(aFileName);
    QStringList ids;
    TDesktopEntry entry;
    // The MIME type's default application comes first; other applications for the type follow,
    // each id only once.
    if (DefaultApplicationFor(mimeType, entry))
        ids << entry.Id;
    for (const QString& id : ApplicationsForMimeType(mimeType))
        if (!ids.contains(id))
            ids << id;
    for (const QString& id : ids) {
        // Ids without a readable desktop entry are left out of the submenu.
        if (!FindDesktopEntry(id, entry))
            continue;
        QAction* app = add(*with, entry.Name, VerbOpenWith, [=] { aActions.OpenWithEntry(id, aFileName); });
        app->setIcon(QIcon::fromTheme(entry.Icon));
    }
    // The separator appears only when at least one application is listed above Other Application.
    if (!with->isEmpty())
        with->addSeparator();
    add(*with, SMenuOtherApp, VerbOpenWith, [=] { aActions.OpenWithDialog(aFileName); });

    add(aMenu, SMenuOpenFolder, VerbOpenFolder, [=] { aActions.OpenFolder(ContainingFolder(aFileName)); });
    aMenu.addSeparator();
    // Cut and Copy put the name without its trailing delimiter on the clipboard.
    add(aMenu, SMenuCut, VerbCut, [=] { aActions.ToClipboard(Shown(aFileName), true); });
    add(aMenu, SMenuCopy, VerbCopy, [=] { aActions.ToClipboard(Shown(aFileName), false); });
    if (folder && AllowPaste) {
        QAction* paste = add(aMenu, SMenuPaste, VerbPaste, [=] { aActions.Paste(aFileName); });
        // Offered only on folders when the caller allows it; disabled when CanPaste is unset or
        // reports no files at the moment the menu is built.
        paste->setEnabled(aActions.CanPaste && aActions.CanPaste());
    }
    aMenu.addSeparator();
    add(aMenu, SMenuTrash, VerbTrash, [=] { aActions.Trash(aFileName); });
    add(aMenu, SMenuDelete, VerbDelete, [=] { aActions.Delete(aFileName); });
    aMenu.addSeparator();
    add(aMenu, SMenuProperties, VerbProperties, [=] { aActions.Properties(aFileName); });
}

void ShowFileContextMenu(QWidget* aOwner, const QPoint& aPoint, const QString& aFileName, bool AllowRename,
                         QString& aVerb, bool AllowPaste, const TFileMenuActions& aActions) {
    (void)AllowRename;
    // Cleared first so a dismissed menu or an empty name reports an empty verb.
    aVerb.clear();
    if (aFileName.isEmpty())
        return;
    QMenu menu(aOwner);
    menu.setObjectName(QStringLiteral("pmShellFile"));
    BuildFileMenu(menu, aFileName, AllowPaste, aActions);
    // The command runs through its action's own signal, before exec returns.
    QAction* chosen = menu.exec(aPoint);
    if (chosen)
        aVerb = chosen->data().toString().toLower().left(255);
}

// Blocks for up to FileManagerTimeoutMs; only a proper reply counts, so an error reply, a time-out
// or no session bus all make the caller use its own dialog.
bool ShowFileManagerProperties(const QString& aFileName) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItemProperties"));
    // The call takes a list of file URLs and a second string argument, left empty here.
    call << QStringList{QString::fromLatin1(FileUrlOf(Shown(aFileName)))} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, FileManagerTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

TPropertiesDialog::TPropertiesDialog(const QString& aFileName, QWidget* aParent) : QDialog(aParent) {
    setObjectName(QStringLiteral("frmProperties"));
    const QString name = Shown(aFileName);
    // The title and the Name row use the text after the last delimiter of the shown name.
    setWindowTitle(QStringLiteral("Properties of %1").arg(name.mid(name.lastIndexOf(PathDelim) + 1)));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    const auto row = [&](const QString& aLabel, const QString& aValue) {
        auto* value = new QLabel(aValue, this);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        form->addRow(aLabel, value);
    };
    row(QStringLiteral("Name:"), name.mid(name.lastIndexOf(PathDelim) + 1));
    row(QStringLiteral("Folder:"), ContainingFolder(name));
    struct stat st;
    const QByteArray path = EncodeFileName(name);
    // lstat describes a link itself rather than its target; if the name cannot be encoded or lstat
    // fails, only Name, Folder and an error Status are shown.
    if (path.isEmpty() || ::lstat(path.constData(), &st) != 0) {
        row(QStringLiteral("Status:"), SystemErrorMessage(WindowsErrorFromErrno(errno)));
    } else {
        const QMimeType type = QMimeDatabase().mimeTypeForName(MimeTypeOfFile(name));
        if (S_ISLNK(st.st_mode)) {
            QByteArray target(4096, '\0');
            // readlink adds no terminator, so only the n bytes it returns are decoded; a failure
            // shows an empty target.
            const ssize_t n = ::readlink(path.constData(), target.data(), std::size_t(target.size()));
            row(QStringLiteral("Type:"), QStringLiteral("Link"));
            row(QStringLiteral("Link target:"), n >= 0 ? DecodeFileName(target.left(n)) : QString());
        } else {
            row(QStringLiteral("Type:"), type.isValid() ? type.comment() + QStringLiteral(" (") + type.name() + u')'
                                                         : QString());
        }
        // Size is given only for regular files.
        if (S_ISREG(st.st_mode))
            row(QStringLiteral("Size:"), FormatNumber0(double(st.st_size)) + QStringLiteral(" bytes"));
        const auto time = [](const struct timespec& aTime) {
            return FormatTDateText(FileTimeToLocalDateTime(FileTimeFromUnix(aTime.tv_sec, aTime.tv_nsec)));
        };
        row(QStringLiteral("Modified:"), time(st.st_mtim));
        row(QStringLiteral("Accessed:"), time(st.st_atim));
        QString mode;
        // Bits 8 down to 0 map in order to the letters rwxrwxrwx: mode 0754 gives rwxr-xr--
        // followed by (0754), the permission bits in octal padded to four digits.
        for (int bit = 8; bit >= 0; --bit)
            mode += QLatin1Char((st.st_mode & (1u << bit)) ? "rwxrwxrwx"[8 - bit] : '-');
        row(QStringLiteral("Permissions:"), mode + QStringLiteral(" (%1)").arg(st.st_mode & 07777, 4, 8, QChar(u'0')));
        const passwd* owner = ::getpwuid(st.st_uid);
        const struct group* grp = ::getgrgid(st.st_gid);
        // Owner and group fall back to their numeric ids when no name is found.
        row(QStringLiteral("Owner:"), (owner ? QString::fromLocal8Bit(owner->pw_name) : QString::number(st.st_uid)) +
                                          u':' +
                                          (grp ? QString::fromLocal8Bit(grp->gr_name) : QString::number(st.st_gid)));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Keeps the dialog wide enough for about 50 average characters.
    setMinimumWidth(fontMetrics().averageCharWidth() * 50);
}

} // namespace trawlex

/*
 * Maps an open request onto the Linux desktop. A URL goes to its scheme handler's desktop entry. A
 * local path is checked with stat and access, typed by MIME and handed to the default
 * application's entry. A name with parameters is started as a program found in PATH. Each route
 * returns an integer in the shell's convention, above 32 on success, which ShellOpen turns into
 * text for the error box. The error box, program starter, URL opener and Open With dialog are
 * function-local statics that the setters and TShellHookScope swap out.
 */
#include "core/ShellOpen.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <QByteArray>
#include <QMimeDatabase>
#include <QProcess>

#include "core/PathUtils.h"
#include "platform/DesktopApps.h"
#include "platform/PathCodec.h"
#include "platform/Processes.h"

namespace trawlex {

namespace {

// Shell result codes.
enum : int {
    SE_ERR_OOM = 0,
    SE_ERR_FNF = 2,
    SE_ERR_PNF = 3,
    SE_ERR_ACCESSDENIED = 5,
    SE_ERR_NOMEMORY = 8,
    SE_ERR_BAD_FORMAT = 11,
    // Not the Windows shell's: a terminal program with no terminal to run in.
    SE_ERR_NOTERMINAL = 25,
    SE_ERR_ASSOCINCOMPLETE = 27,
    SE_ERR_NOASSOC = 31,
    ShellSuccess = 42,
};

void DefaultErrorBox(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// Created on first use. The setters and TShellHookScope put the default in place of an empty
// function, so a call through it always has a target.
TShellErrorBox& ErrorBox() {
    static TShellErrorBox box = DefaultErrorBox;
    return box;
}

TProgramStarter& Starter() {
    static TProgramStarter starter = StartDetachedProcess;
    return starter;
}

// Maps the starter's errno to a shell code. Only 0 becomes ShellSuccess, and an unlisted value
// falls back to access denied; for example ENOENT gives 2 and EMFILE gives 0.
int CodeOfErrno(int err) {
    switch (err) {
    case 0:
        return ShellSuccess;
    case ENOENT:
        return SE_ERR_FNF;
    case ENOTDIR:
        return SE_ERR_PNF;
    case EACCES:
    case EPERM:
        return SE_ERR_ACCESSDENIED;
    case ENOEXEC:
        return SE_ERR_BAD_FORMAT;
    case ENOMEM:
        return SE_ERR_NOMEMORY;
    case EAGAIN:
    case EMFILE:
    case ENFILE:
        return SE_ERR_OOM;
    default:
        return SE_ERR_ACCESSDENIED;
    }
}

// Why a local target cannot be opened: 0 when it can be, else a shell code.
int CheckTarget(const QString& target, QString& mimeType) {
    // A name the codec refuses, or one that encodes to nothing, counts as a missing file.
    QByteArray path;
    if (!EncodeFileName(target, path) || path.isEmpty())
        return SE_ERR_FNF;
    struct stat st;
    if (stat(path.constData(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT) {
            // The shell tells a missing folder from a missing file.
            const qsizetype slash = path.lastIndexOf('/');
            struct stat folder;
            // For /a/b/c.txt with /a/b gone, the result is path not found. A name whose only slash
            // is the leading one never has its parent checked.
            if (slash > 0 && stat(path.left(slash).constData(), &folder) != 0)
                return SE_ERR_PNF;
            return SE_ERR_FNF;
        }
        return CodeOfErrno(err);
    }
    // Read permission is required of folders too; EACCES here gives access denied.
    if (access(path.constData(), R_OK) != 0)
        return CodeOfErrno(errno);
    if (S_ISDIR(st.st_mode))
        mimeType = QStringLiteral("inode/directory");
    else
        // Only a regular file's content is looked at; a pipe could block.
        mimeType = QMimeDatabase()
                       .mimeTypeForFile(target, S_ISREG(st.st_mode) ? QMimeDatabase::MatchDefault
                                                                    : QMimeDatabase::MatchExtension)
                       .name();
    return 0;
}

// The first word must exist, as first() reads it. It is looked up in PATH and the rest become
// arguments, with no shell in between.
int StartCommand(const QStringList& command) {
    const QString program = FindProgramInPath(command.first());
    if (program.isEmpty())
        return SE_ERR_ASSOCINCOMPLETE; // the application named by the entry is gone
    return CodeOfErrno(Starter()(program, command.mid(1)));
}

int OpenWithApplication(const QString& mimeType, const QString& target) {
    TDesktopEntry entry;
    if (!DefaultApplicationFor(mimeType, entry))
        return SE_ERR_NOASSOC;
    return ShellOpenWithEntry(entry, target);
}

// Goes through ShellExecuteOpen, which shows no error box, so a failure here stays silent and only
// turns the result false.
bool DefaultUrlOpener(const QString& url) {
    return ShellExecuteOpen(url, QString()) >= 33;
}

TUrlOpener& UrlOpener() {
    static TUrlOpener opener = DefaultUrlOpener;
    return opener;
}

// Unlike the other hooks, it starts empty and may be set empty; ShowOpenWithDialog checks it
// before calling.
TOpenWithShower& OpenWithDialog() {
    static TOpenWithShower dialog;
    return dialog;
}

bool IsNotepad(const QString& fileName) {
    return fileName.compare(QLatin1String("notepad.exe"), Qt::CaseInsensitive) == 0 ||
           fileName.compare(QLatin1String("notepad"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Each std::exchange installs the new hook and keeps the old one in a member. Empty error boxes
// and URL openers become the defaults, while an empty Open With hook is kept as given.
TShellHookScope::TShellHookScope(TShellErrorBox aErrorBox, TOpenWithShower aOpenWith, TUrlOpener aUrlOpener)
    : FErrorBox(std::exchange(ErrorBox(), aErrorBox ? std::move(aErrorBox) : TShellErrorBox(DefaultErrorBox))),
      FOpenWith(std::exchange(OpenWithDialog(), std::move(aOpenWith))),
      FUrlOpener(std::exchange(UrlOpener(), aUrlOpener ? std::move(aUrlOpener) : TUrlOpener(DefaultUrlOpener))) {}

// Overlapping scopes restore correctly only when they end in reverse order of creation, as stack
// objects do.
TShellHookScope::~TShellHookScope() {
    ErrorBox() = std::move(FErrorBox);
    OpenWithDialog() = std::move(FOpenWith);
    UrlOpener() = std::move(FUrlOpener);
}

void SetShellErrorBox(TShellErrorBox box) {
    ErrorBox() = box ? std::move(box) : TShellErrorBox(DefaultErrorBox);
}

void SetProgramStarter(TProgramStarter starter) {
    Starter() = starter ? std::move(starter) : TProgramStarter(StartDetachedProcess);
}

QString ShellErrorText(int code) {
    switch (code) {
    case 0:
        return QStringLiteral("The operating system is out of memory or resources.");
    case 2:
        return QStringLiteral("The specified file was not found.");
    case 3:
        return QStringLiteral("The specified path was not found.");
    case 5:
        return QStringLiteral("The operating system denied access to the specified file.");
    case 8:
        return QStringLiteral("There was not enough memory to complete the operation.");
    case 11:
        return QStringLiteral("The .exe file is invalid (non-Microsoft Win32® .exe or error in .exe image).");
    case 25:
        return QStringLiteral(
            "The application set up to open it runs in a terminal, and no terminal emulator was found: "
            "set TERMINAL to one, or install x-terminal-emulator or xterm.");
    case 26:
        return QStringLiteral("A sharing violation occurred.");
    case 27:
        // Linux words: a desktop entry, not a file name association.
        return QStringLiteral("The application set up to open it cannot be started: its desktop entry is hidden, incomplete or names a program that is not installed.");
    case 28:
        return QStringLiteral("The DDE transaction could not be completed because the request timed out.");
    case 29:
        return QStringLiteral("The DDE transaction failed.");
    case 30:
        return QStringLiteral(
            "The Dynamic Data Exchange (DDE) transaction could not be completed because other "
            "DDE transactions were being processed.");
    case 31:
        return QStringLiteral("No application is set up to open this type of file or folder.");
    case 32:
        return QStringLiteral("The specified dynamic-link library (DLL) was not found.");
    default:
        return QString();
    }
}

int ShellExecuteOpen(const QString& fileName, const QString& parameters) {
    if (fileName.isEmpty())
        return SE_ERR_FNF;
    if (parameters.isEmpty()) {
        if (IsUrl(fileName)) {
            const QString scheme = fileName.left(fileName.indexOf(u':')).toLower();
            return OpenWithApplication(QStringLiteral("x-scheme-handler/") + scheme, fileName);
        }
        const QString target = ToLongPath(fileName);
        QString mimeType;
        if (const int code = CheckTarget(target, mimeType))
            return code;
        return OpenWithApplication(mimeType, target);
    }
    if (IsNotepad(fileName)) {
        // The text editor gets the whole parameter text as one file name.
        return OpenWithApplication(QStringLiteral("text/plain"), parameters);
    }
    const QString program = FindProgramInPath(fileName);
    if (program.isEmpty()) {
        QString mimeType;
        // A name with a slash is checked as a file, so a missing one gives 2 or 3. A bare name not
        // in PATH gives 2, and something that exists but was not found as a program gives 5.
        const int code = fileName.contains(u'/') ? CheckTarget(fileName, mimeType) : SE_ERR_FNF;
        return code ? code : SE_ERR_ACCESSDENIED; // there, but not a program we may run
    }
    // Parameters are split with quotes honoured, as QProcess splits a command line.
    return CodeOfErrno(Starter()(program, QProcess::splitCommand(parameters)));
}

// A Hidden entry or a TryExec program missing from PATH gives 27. A terminal entry with no
// terminal prefix gives 25, and an Exec line that does not expand also gives 27.
int ShellOpenWithEntry(const TDesktopEntry& aEntry, const QString& aTarget) {
    if (aEntry.Hidden || (!aEntry.TryExec.isEmpty() && FindProgramInPath(aEntry.TryExec).isEmpty()))
        return SE_ERR_ASSOCINCOMPLETE;
    if (aEntry.Terminal && TerminalPrefix().isEmpty())
        return SE_ERR_NOTERMINAL;
    QStringList command;
    if (!ExpandExec(aEntry, aTarget, command))
        return SE_ERR_ASSOCINCOMPLETE;
    return StartCommand(command);
}

void SetUrlOpener(TUrlOpener opener) {
    UrlOpener() = opener ? std::move(opener) : TUrlOpener(DefaultUrlOpener);
}

void OpenUrl(const QString& Url) {
    if (Url.isEmpty())
        return;
    try {
        UrlOpener()(Url);
    } catch (...) {
    }
}

void SetOpenWithDialog(TOpenWithShower dialog) {
    OpenWithDialog() = std::move(dialog);
}

void ShowOpenWithDialog(const QString& FileName) {
    try {
        if (OpenWithDialog())
            OpenWithDialog()(FileName);
    } catch (...) {
    }
}

// Codes 33 and above are success. A lower code is shown through the error box, and an exception
// from the open or from the box returns false with no message.
bool ShellOpen(const QString& fileName, const QString& parameters) {
    if (fileName.isEmpty())
        return false;
    try {
        const int code = ShellExecuteOpen(fileName, parameters);
        if (code >= 33)
            return true;
        ErrorBox()(ShellErrorText(code));
        return false;
    } catch (...) {
        return false;
    }
}

} // namespace trawlex

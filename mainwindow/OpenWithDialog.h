#pragma once
// The Open With dialog of one file or folder: the applications registered
// for its type first (the default one marked), then every other installed
// application; the chosen one starts with the file as its argument.

#include <functional>

#include <QDialog>
#include <QString>

#include "platform/DesktopApps.h"

class QDialogButtonBox;
class QLabel;
class QListWidget;

namespace trawlex {

inline const QString SOpenWithCaption = QStringLiteral("Open With");
inline const QString SOpenWithPrompt = QStringLiteral("Choose the program to open this file with:");
inline const QString SOpenWithDefault = QStringLiteral("%1 (default)");
inline const QString SOpenWithOthers = QStringLiteral("Other programs");
inline const QString SOpenWithFailed = QStringLiteral("%1 could not be started: %2");

// The MIME type a file menu and this dialog go by: inode/directory for a
// folder, else the type of its name and (for a regular file) its content.
QString MimeTypeOfFile(const QString& aFileName);

class TOpenWithDialog : public QDialog {
    Q_OBJECT

public:
    // Starts the entry on the file; 0 or above 32 as the shell's codes.
    using TLauncher = std::function<int(const TDesktopEntry& aEntry, const QString& aFileName)>;

    explicit TOpenWithDialog(const QString& aFileName, QWidget* aParent = nullptr);

    void SetLauncher(TLauncher aLauncher) { FLauncher = std::move(aLauncher); }
    QListWidget* lbApps = nullptr;
    // Starts the selected application; False when none is selected or it fails.
    bool OpenSelected();

    // Shows a dialog of its own for the file, not waited for.
    static void ShowFor(const QString& aFileName, QWidget* aParent);

private:
    QString FFileName;
    QList<TDesktopEntry> FEntries; // by row; rows without an entry are headings
    QDialogButtonBox* FButtons = nullptr;
    TLauncher FLauncher;
};

} // namespace trawlex

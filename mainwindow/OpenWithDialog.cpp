/*
 * Lists the applications that can open one file, with the type's default first, then the other
 * registered ones, then every remaining installed application under a disabled heading. FEntries
 * runs parallel to the list rows, with an empty entry standing for the heading. OpenSelected
 * passes the chosen entry and the file to the launcher and shows a warning when it fails. ShowFor
 * opens the dialog without waiting and lets it delete itself on close.
 */
#include "mainwindow/OpenWithDialog.h"

#include <sys/stat.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/ShellOpen.h"
#include "platform/PathCodec.h"

namespace trawlex {

QString MimeTypeOfFile(const QString& aFileName) {
    QByteArray path = EncodeFileName(aFileName);
    // Trailing delimiters are stripped for stat, but a lone "/" is kept: "/tmp//" becomes "/tmp".
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    struct stat st;
    // When stat fails, the code below matches by extension only.
    if (!path.isEmpty() && ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return QStringLiteral("inode/directory");
    // Only a regular file's content is looked at; a pipe could block.
    const bool regular = !path.isEmpty() && ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
    return QMimeDatabase()
        .mimeTypeForFile(aFileName, regular ? QMimeDatabase::MatchDefault : QMimeDatabase::MatchExtension)
        .name();
}

TOpenWithDialog::TOpenWithDialog(const QString& aFileName, QWidget* aParent)
    : QDialog(aParent), FFileName(aFileName) {
    setObjectName(QStringLiteral("frmOpenWith"));
    setWindowTitle(SOpenWithCaption);
    // The default launcher goes to the desktop shell; SetLauncher replaces it.
    FLauncher = [](const TDesktopEntry& aEntry, const QString& aFile) {
        return ShellOpenWithEntry(aEntry, aFile);
    };

    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(SOpenWithPrompt, this);
    layout->addWidget(prompt);
    auto* name = new QLabel(aFileName, this);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    name->setWordWrap(true);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    layout->addWidget(name);
    lbApps = new QListWidget(this);
    lbApps->setObjectName(QStringLiteral("lbApps"));
    lbApps->setUniformItemSizes(true);
    layout->addWidget(lbApps, 1);
    FButtons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);
    layout->addWidget(FButtons);
    prompt->setBuddy(lbApps);

    const QString mimeType = MimeTypeOfFile(aFileName);
    const QStringList registered = ApplicationsForMimeType(mimeType);
    TDesktopEntry defaultEntry;
    const bool hasDefault = DefaultApplicationFor(mimeType, defaultEntry);
    // Every entry gets an icon of one size, a blank one where its own cannot be
    // found, so that all the names line up.
    const int side = lbApps->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, lbApps);
    lbApps->setIconSize(QSize(side, side));
    QPixmap blankPixmap(lbApps->iconSize() * lbApps->devicePixelRatio());
    blankPixmap.setDevicePixelRatio(lbApps->devicePixelRatio());
    blankPixmap.fill(Qt::transparent);
    const QIcon blank(blankPixmap);
    const auto add = [this, blank](const TDesktopEntry& aEntry, const QString& aText) {
        // The Icon key names a theme icon or gives an absolute file name.
        QIcon icon = QDir::isAbsolutePath(aEntry.Icon) ? QIcon(aEntry.Icon) : QIcon::fromTheme(aEntry.Icon);
        // A theme name or file that yields no pixmap gets the transparent blank instead.
        if (icon.pixmap(lbApps->iconSize()).isNull())
            icon = blank;
        auto* item = new QListWidgetItem(icon, aText, lbApps);
        item->setToolTip(aEntry.Id);
        // Appended in the same order as the list items, so a row index is also an index into
        // FEntries.
        FEntries.append(aEntry);
    };
    QStringList shown;
    if (hasDefault) {
        add(defaultEntry, SOpenWithDefault.arg(defaultEntry.Name));
        // shown collects ids already listed, so no application appears twice across the three
        // groups.
        shown << defaultEntry.Id;
    }
    for (const QString& id : registered) {
        TDesktopEntry entry;
        // A registered id with no desktop entry found is skipped.
        if (!shown.contains(id) && FindDesktopEntry(id, entry)) {
            add(entry, entry.Name);
            shown << id;
        }
    }
    bool heading = false;
    for (const TDesktopEntry& entry : InstalledApplications()) {
        if (shown.contains(entry.Id))
            continue;
        // The heading is added only once, and only when at least one other application follows it.
        if (!heading) {
            auto* item = new QListWidgetItem(SOpenWithOthers, lbApps);
            item->setFlags(Qt::NoItemFlags);
            QFont font = item->font();
            font.setItalic(true);
            item->setFont(font);
            // The heading's empty entry lets OpenSelected and the Open button reject its row.
            FEntries.append(TDesktopEntry());
            heading = true;
        }
        add(entry, entry.Name);
    }
    // With no default and no registered application, row 0 is the heading and nothing is selected.
    if (lbApps->count() > 0 && !FEntries.first().Id.isEmpty())
        lbApps->setCurrentRow(0);

    const auto updateButton = [this] {
        const int row = lbApps->currentRow();
        // FEntries.value returns an empty entry for a row out of range, which disables the button.
        FButtons->button(QDialogButtonBox::Open)->setEnabled(row >= 0 && !FEntries.value(row).Id.isEmpty());
    };
    updateButton();
    connect(lbApps, &QListWidget::currentRowChanged, this, updateButton);
    connect(lbApps, &QListWidget::itemActivated, this, [this] {
        if (OpenSelected())
            accept();
    });
    connect(FButtons, &QDialogButtonBox::accepted, this, [this] {
        if (OpenSelected())
            accept();
    });
    connect(FButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // About 60 average characters wide and 24 text lines high in the dialog's font.
    resize(QSize(fontMetrics().averageCharWidth() * 60, fontMetrics().height() * 24));
}

bool TOpenWithDialog::OpenSelected() {
    const int row = lbApps->currentRow();
    if (row < 0 || FEntries.value(row).Id.isEmpty())
        return false;
    const TDesktopEntry& entry = FEntries[row];
    const int code = FLauncher(entry, FFileName);
    // As in TLauncher, codes of 33 and above mean success; anything else is reported with
    // ShellErrorText.
    if (code >= 33)
        return true;
    QMessageBox::warning(this, SOpenWithCaption, SOpenWithFailed.arg(entry.Name, ShellErrorText(code)));
    return false;
}

void TOpenWithDialog::ShowFor(const QString& aFileName, QWidget* aParent) {
    auto* dialog = new TOpenWithDialog(aFileName, aParent);
    // WA_DeleteOnClose frees the dialog when it is closed, since ShowFor keeps no pointer to it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

} // namespace trawlex

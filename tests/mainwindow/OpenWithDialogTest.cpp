// The Open With dialog lists the applications for a file with their icons;
// an entry whose icon cannot be found gets a blank one of the same size, so
// that every name starts at the same place.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QTemporaryDir>

#include "common/ScopedEnvironment.h"
#include "mainwindow/OpenWithDialog.h"

using namespace trawlex;

namespace {

// The parent directory is everything before the last '/' and is created first. The ASSERT inside
// this void helper only returns from the helper, so the calling test keeps running after a failed
// open.
void WriteFile(const QString& aName, const QByteArray& aContent) {
    QDir().mkpath(aName.left(aName.lastIndexOf(u'/')));
    QFile file(aName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(aContent);
}

// The XDG variables point into the temporary directory, so only the three entries written here are
// found. XDG_DATA_DIRS names a directory that does not exist, which keeps system-wide applications
// out of the list and lets the count of 3 hold.
TEST(OpenWithDialog, EveryEntryHasAnIconOfOneSize) {
    QTemporaryDir root;
    const QString data = root.path() + QStringLiteral("/data");
    const TScopedEnv dataHome("XDG_DATA_HOME", QFile::encodeName(data));
    const TScopedEnv dataDirs("XDG_DATA_DIRS", QFile::encodeName(root.path() + QStringLiteral("/none")));
    const TScopedEnv configHome("XDG_CONFIG_HOME",
                                QFile::encodeName(root.path() + QStringLiteral("/config")));
    // The icon is opaque red, so its centre pixel has alpha 255, while a blank placeholder has
    // alpha 0 there.
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const QString iconFile = root.path() + QStringLiteral("/red.png");
    ASSERT_TRUE(red.save(iconFile));
    // There are three icon cases: an absolute file path, a name that resolves nowhere, and no Icon
    // key at all.
    const struct {
        const char* Id;
        QByteArray Icon;
    } entries[] = {
        {"a-file-icon.desktop", "Icon=" + QFile::encodeName(iconFile) + "\n"},
        {"b-unknown-icon.desktop", "Icon=no-such-icon-anywhere\n"},
        {"c-no-icon.desktop", ""},
    };
    // Each entry claims text/plain, so all three offer to open notes.txt.
    for (const auto& e : entries)
        WriteFile(data + QStringLiteral("/applications/") + QLatin1String(e.Id),
                  "[Desktop Entry]\nType=Application\nName=" + QByteArray(e.Id) + "\nExec=/bin/true %f\n" +
                      e.Icon + "MimeType=text/plain;\n");
    const QString file = root.path() + QStringLiteral("/notes.txt");
    WriteFile(file, "text");

    TOpenWithDialog dialog(file);
    const QSize size = dialog.lbApps->iconSize();
    ASSERT_TRUE(size.isValid());
    int entriesSeen = 0;
    for (int i = 0; i < dialog.lbApps->count(); ++i) {
        const QListWidgetItem* item = dialog.lbApps->item(i);
        if (!(item->flags() & Qt::ItemIsSelectable))
            continue; // a heading
        ++entriesSeen;
        const QImage image = item->icon().pixmap(size).toImage();
        ASSERT_FALSE(image.isNull()) << item->text().toStdString();
        // The size is divided by the device pixel ratio, so a high-DPI pixmap is compared in
        // logical pixels.
        EXPECT_EQ(image.size() / image.devicePixelRatio(), size) << item->text().toStdString();
        // The file's own icon is shown; the others are blank.
        const bool own = item->text().contains(QStringLiteral("a-file-icon"));
        // The centre pixel tells the cases apart: 255 means the red icon was drawn, 0 means a
        // transparent placeholder of the same size.
        EXPECT_EQ(image.pixelColor(size.width() / 2, size.height() / 2).alpha(), own ? 255 : 0)
            << item->text().toStdString();
    }
    EXPECT_EQ(entriesSeen, 3);
}

} // namespace

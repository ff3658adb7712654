#pragma once
// Where the screenshot tools put what they take: <folder>/<prefix><name>.
// A step that fails (a picture or file that cannot be written) leaves a line
// on standard error and is counted, so the tool can end with a failure.

#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QWidget>

namespace trawlex::tools {

class TPictures {
public:
    // Creates the folder when it is missing.
    void Open(const QString& aFolder, const QString& aPrefix) {
        FFolder = aFolder;
        FPrefix = aPrefix;
        QDir().mkpath(aFolder);
    }

    QString Folder() const { return FFolder; }
    // The full name of a file of this run: aName after the folder and prefix.
    QString Path(const QString& aName) const {
        return QStringLiteral("%1/%2%3").arg(FFolder, FPrefix, aName);
    }

    // The whole screen, so that a window's place and what lies around it show.
    bool Screen(const QString& aName) {
        QApplication::processEvents();
        return Save(QGuiApplication::primaryScreen()->grabWindow(0), aName);
    }
    // One window or control as it paints itself.
    bool Widget(QWidget* aWidget, const QString& aName) { return Save(aWidget->grab(), aName); }

    // A step of the run failed: one line on standard error.
    void Failed(const QString& aMessage) {
        std::fprintf(stderr, "%s\n", aMessage.toUtf8().constData());
        ++FFailures;
    }
    int Failures() const { return FFailures; }
    int Saved() const { return FSaved; }

private:
    bool Save(const QPixmap& aPicture, const QString& aName) {
        const QString path = Path(aName + QStringLiteral(".png"));
        if (!aPicture.save(path)) {
            Failed(QStringLiteral("cannot write ") + path);
            return false;
        }
        ++FSaved;
        return true;
    }

    QString FFolder;
    QString FPrefix;
    int FFailures = 0;
    int FSaved = 0;
};

} // namespace trawlex::tools

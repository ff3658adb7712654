/*
 * Checks for a newer version. DownloadText fetches the published text through a network module
 * loaded at run time, ParseVersion reads its first line into four numbers, and IsNewerVersion
 * compares them with the running version. CheckForUpdate runs the three in that order and turns
 * each failure into a message.
 */
#include "mainwindow/UpdateCheck.h"

#include <dlfcn.h>

#include "core/LineFiles.h"
#include "core/StringList.h"
#include "core/VersionUtils.h"
#include "platform/PathCodec.h"
#include "platform/ProgramPath.h"

namespace trawlex {

TVersionNumbers RunningVersion() {
    TVersionNumbers version;
    GetFileVersionNumbers(QString(), version.Major, version.Minor, version.Release, version.Build);
    return version;
}

bool DownloadText(const QString& aUrl, QByteArray& aText, QString& aError, int aTimeoutMs) {
    using TDownload = bool (*)(const QString&, QByteArray&, QString&, int);
    // The resolved function is cached; while loading fails it stays null, so every later call
    // tries again.
    static TDownload download = nullptr;
    if (!download) {
        const QString file = ProgramFolder() + u'/' + NetworkModule;
        QByteArray encoded;
        // RTLD_NOW resolves all the module's symbols at load time, so a module with unresolved
        // symbols fails here rather than during a later call.
        void* module = EncodeFileName(file, encoded) ? dlopen(encoded.constData(), RTLD_NOW | RTLD_LOCAL) : nullptr;
        // The module stays loaded: Qt Network keeps its threads and caches.
        download = module ? reinterpret_cast<TDownload>(dlsym(module, "TrawlexDownloadText")) : nullptr;
        if (!download) {
            aText.clear();
            aError = QStringLiteral("cannot load %1: %2").arg(file, QString::fromLocal8Bit(dlerror()));
            return false;
        }
    }
    return download(aUrl, aText, aError, aTimeoutMs);
}

bool ParseVersion(const QString& aText, TVersionNumbers& aVersion) {
    const QStringList items = SplitCommaText(aText, u'.');
    if (items.isEmpty())
        return false;
    // Missing items read as 0: "2.5.1" gives 2, 5, 1, 0.
    const auto item = [&](int aIndex) { return aIndex < items.size() ? StrToIntDef(items[aIndex], 0) : 0; };
    aVersion.Major = item(0);
    aVersion.Minor = item(1);
    aVersion.Release = item(2);
    aVersion.Build = item(3);
    // The sum is taken in qint64 so four large parts cannot overflow int; "0.0" sums to 0 and is
    // rejected.
    return qint64(aVersion.Major) + aVersion.Minor + aVersion.Release + aVersion.Build > 0;
}

bool IsNewerVersion(const TVersionNumbers& aRunning, const TVersionNumbers& aPublished) {
    if (aPublished.Major != aRunning.Major)
        return aPublished.Major > aRunning.Major;
    if (aPublished.Minor != aRunning.Minor)
        return aPublished.Minor > aRunning.Minor;
    if (aPublished.Release != aRunning.Release)
        return aPublished.Release > aRunning.Release;
    return aPublished.Build > aRunning.Build;
}

bool CheckForUpdate(const QString& aUrl, const TVersionNumbers& aRunning, QString& aErrorMessage,
                    int aTimeoutMs) {
    aErrorMessage.clear();
    if (aUrl.isEmpty()) {
        aErrorMessage = QStringLiteral("no address to check");
        return false;
    }
    QByteArray text;
    if (!DownloadText(aUrl, text, aErrorMessage, aTimeoutMs))
        return false;
    const QStringList lines = DecodeLines(text);
    // Only the first line, trimmed of blanks, is read as the version.
    const QString first = lines.isEmpty() ? QString() : lines.first().trimmed();
    if (first.isEmpty()) {
        aErrorMessage = QStringLiteral("the server's answer was empty");
        return false;
    }
    TVersionNumbers published;
    if (!ParseVersion(first, published)) {
        // The rejected text is quoted but cut to 60 characters.
        aErrorMessage = QStringLiteral("the server's answer is no version number: %1").arg(first.left(60));
        return false;
    }
    return IsNewerVersion(aRunning, published);
}

} // namespace trawlex

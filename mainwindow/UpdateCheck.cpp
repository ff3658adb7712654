#include "mainwindow/UpdateCheck.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "core/LineFiles.h"
#include "core/StringList.h"
#include "core/VersionUtils.h"

namespace trawlex {

TVersionNumbers RunningVersion() {
    TVersionNumbers version;
    GetFileVersionNumbers(QString(), version.Major, version.Minor, version.Release, version.Build);
    return version;
}

bool DownloadText(const QString& aUrl, QByteArray& aText, QString& aError, int aTimeoutMs) {
    aText.clear();
    aError.clear();
    const QUrl url(aUrl, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        aError = QStringLiteral("Cannot open URL %1: not a valid address").arg(aUrl);
        return false;
    }
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Trawlex"));
    request.setTransferTimeout(aTimeoutMs);
    QNetworkReply* reply = manager.get(request);
    reply->setReadBufferSize(MaxVersionTextBytes);

    QEventLoop loop;
    bool full = false;
    const auto take = [&] {
        aText += reply->read(MaxVersionTextBytes - aText.size());
        if (aText.size() >= MaxVersionTextBytes && !full) {
            // Enough: the rest is never read.
            full = true;
            loop.quit();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, take);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The transfer time-out covers a silent server; this one a trickling one.
    QTimer overall;
    overall.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&overall, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    overall.start(aTimeoutMs * 3);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!full)
        take();

    bool ok = true;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (timedOut) {
        aError = QStringLiteral("Cannot open URL %1: the server did not answer in time").arg(aUrl);
        ok = false;
    } else if (url.scheme().startsWith(QLatin1String("http")) && status != 0 && status != 200) {
        aError = QStringLiteral("Cannot open URL %1: the server answered %2 %3")
                     .arg(aUrl)
                     .arg(status)
                     .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        ok = false;
    } else if (!full && reply->error() != QNetworkReply::NoError) {
        aError = reply->error() == QNetworkReply::OperationCanceledError
                     ? QStringLiteral("Cannot open URL %1: the server did not answer in time").arg(aUrl)
                     : QStringLiteral("Cannot open URL %1: %2").arg(aUrl, reply->errorString());
        ok = false;
    } else if (url.scheme().startsWith(QLatin1String("http")) && status != 200) {
        aError = QStringLiteral("Cannot open URL %1: the server gave no status").arg(aUrl);
        ok = false;
    }
    reply->abort();
    delete reply;
    if (!ok)
        aText.clear();
    return ok;
}

bool ParseVersion(const QString& aText, TVersionNumbers& aVersion) {
    const QStringList items = SplitCommaText(aText, u'.');
    if (items.isEmpty())
        return false;
    const auto item = [&](int aIndex) { return aIndex < items.size() ? StrToIntDef(items[aIndex], 0) : 0; };
    aVersion.Major = item(0);
    aVersion.Minor = item(1);
    aVersion.Release = item(2);
    aVersion.Build = item(3);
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
    const QString first = lines.isEmpty() ? QString() : lines.first().trimmed();
    if (first.isEmpty()) {
        aErrorMessage = QStringLiteral("the server's answer was empty");
        return false;
    }
    TVersionNumbers published;
    if (!ParseVersion(first, published)) {
        aErrorMessage = QStringLiteral("the server's answer is no version number: %1").arg(first.left(60));
        return false;
    }
    return IsNewerVersion(aRunning, published);
}

} // namespace trawlex

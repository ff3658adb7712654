// The update check's download, in a module of its own beside the executable:
// only this needs Qt Network (with its TLS, proxy and Kerberos libraries), so
// the window loads them when the user first checks for updates, not at start.
#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "mainwindow/UpdateCheck.h"

using namespace trawlex;

// Exported with C linkage under a plain name. Both outputs are cleared first; on success aText
// holds at most MaxVersionTextBytes bytes, and on failure it is empty and aError says why.
extern "C" __attribute__((visibility("default"))) bool TrawlexDownloadText(const QString& aUrl, QByteArray& aText,
                                                                          QString& aError, int aTimeoutMs) {
    aText.clear();
    aError.clear();
    const QUrl url(aUrl, QUrl::StrictMode);
    // An address without a scheme, such as a bare host name, is refused before any network object
    // is made.
    if (!url.isValid() || url.scheme().isEmpty()) {
        aError = QStringLiteral("Cannot open URL %1: not a valid address").arg(aUrl);
        return false;
    }
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // Always fetched from the network, never a cache, and redirects that would lower safety (https
    // to http) are not followed.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Trawlex"));
    request.setTransferTimeout(aTimeoutMs);
    QNetworkReply* reply = manager.get(request);
    // Keeps Qt from buffering more than will be used.
    reply->setReadBufferSize(MaxVersionTextBytes);

    QEventLoop loop;
    bool full = false;
    const auto take = [&] {
        // Reads only what still fits under the limit; once full, the loop ends and the rest stays
        // unread.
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
    // For a timeout of 5000 ms the whole download may take 15000 ms.
    overall.start(aTimeoutMs * 3);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Collects what arrived after the last readyRead, such as data buffered when the reply
    // finished.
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
    // Stops any transfer still running, since a full read leaves the reply unfinished.
    reply->abort();
    delete reply;
    if (!ok)
        aText.clear();
    return ok;
}

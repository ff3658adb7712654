// The update check against local servers: newer and older versions, error
// statuses, empty and malformed answers, a silent server, an endless answer
// and a certificate no one trusts; version texts as a table.
#include <gtest/gtest.h>

#include <limits>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <functional>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

#include "common/Printers.h"
#include "common/XdgEnvironment.h"
#include "core/ShellOpen.h"
#include "mainwindow/AboutForm.h"
#include "mainwindow/Help.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/UpdateCheck.h"

namespace trawlex {
namespace {

// Answers every request with one fixed response; Silent answers nothing.
class THttpStub {
public:
    // Listens on a free localhost port and answers each connection once its request headers have
    // fully arrived; the stub must outlive every request made to its Url().
    explicit THttpStub(QByteArray aResponse, bool aSilent = false)
        : FResponse(std::move(aResponse)), FSilent(aSilent) {
        EXPECT_TRUE(FServer.listen(QHostAddress::LocalHost));
        // The server is the context object, so the handler dies with the stub; the loop drains all
        // connections waiting behind one signal.
        QObject::connect(&FServer, &QTcpServer::newConnection, &FServer, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // FRequest collects the bytes of every connection to this stub, across as many
                    // readyRead chunks as the request takes.
                    FRequest += socket->readAll();
                    // A blank line ends the HTTP headers, so nothing is sent before the whole
                    // request is in; the per-socket "answered" flag stops later chunks from
                    // sending the response a second time.
                    if (FRequest.contains("\r\n\r\n") && !FSilent && !socket->property("answered").toBool()) {
                        socket->setProperty("answered", true);
                        socket->write(FResponse);
                    }
                });
            }
        });
    }
    // The path matches the request line checked in AnswersOfTheServer.
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/tvx/tvx-v-check.txt").arg(FServer.serverPort()); }
    const QByteArray& Request() const { return FRequest; }

private:
    QTcpServer FServer;
    QByteArray FResponse;
    QByteArray FRequest;
    bool FSilent = false;
};

// Builds a whole HTTP/1.1 reply whose Content-Length is the body's byte count; for example,
// Response("200 OK", "3") carries "Content-Length: 1".
QByteArray Response(const QByteArray& aStatus, const QByteArray& aBody) {
    return "HTTP/1.1 " + aStatus + "\r\nContent-Type: text/plain\r\nContent-Length: " +
           QByteArray::number(aBody.size()) + "\r\nConnection: close\r\n\r\n" + aBody;
}

// Every served version is compared against 1.2.3.4.
const TVersionNumbers Running{1, 2, 3, 4};

TEST(UpdateCheck, AnswersOfTheServer) {
    struct TCase {
        const char* Name;
        QByteArray Response;
        bool Newer;
        const char* Error; // part of the message; empty: none
    };
    const TCase cases[] = {
        {"newer", Response("200 OK", "1.2.3.5\r\nnotes\r\n"), true, ""},
        {"older", Response("200 OK", "1.2.3.3\n"), false, ""},
        {"the same", Response("200 OK", "1.2.3.4"), false, ""},
        {"major only", Response("200 OK", "3"), true, ""},
        {"not found", Response("404 Not Found", "<html>1.9.9.9</html>"), false, "404"},
        {"server error", Response("500 Internal Server Error", "9.9.9.9"), false, "500"},
        {"empty", Response("200 OK", ""), false, "empty"},
        {"an error page", Response("200 OK", "<html><body>Not here</body></html>"), false, "no version"},
        {"zero", Response("200 OK", "0.0.0.0"), false, "no version"},
    };
    for (const TCase& c : cases) {
        // A fresh stub per case keeps each case's recorded request apart.
        THttpStub server(c.Response);
        QString error;
        EXPECT_EQ(CheckForUpdate(server.Url(), Running, error, 5000), c.Newer) << c.Name;
        // Any text in Error must appear in the message; an empty Error demands an empty message.
        if (*c.Error)
            EXPECT_TRUE(error.contains(QLatin1String(c.Error))) << c.Name << ": " << error.toStdString();
        else
            EXPECT_EQ(error, QString()) << c.Name;
        // Every case, failures included, must have sent a GET for the stub's path.
        EXPECT_TRUE(server.Request().startsWith("GET /tvx/tvx-v-check.txt ")) << c.Name;
    }
    QString error;
    // An empty address fails with a message and no server, using the default time limit.
    EXPECT_FALSE(CheckForUpdate(QString(), Running, error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(UpdateCheck, ASilentServerTimesOutAndALongAnswerIsCut) {
    THttpStub silent("", true);
    QString error;
    QElapsedTimer clock;
    clock.start();
    // The server accepts but never answers, so only the limit of 300 ends the wait; the 20000
    // bound just catches a hang and is not a measure of the limit.
    EXPECT_FALSE(CheckForUpdate(silent.Url(), Running, error, 300));
    EXPECT_TRUE(error.contains(QLatin1String("in time"))) << error.toStdString();
    EXPECT_LT(clock.elapsed(), 20000);

    // One version line, then 8 << 20 = 8388608 filler bytes, far past the text limit.
    QByteArray body = "7.0.0.0\n";
    body += QByteArray(8 << 20, 'x');
    THttpStub endless(Response("200 OK", body));
    QByteArray text;
    ASSERT_TRUE(DownloadText(endless.Url(), text, error, 5000)) << error.toStdString();
    EXPECT_EQ(text.size(), MaxVersionTextBytes);
    EXPECT_TRUE(text.startsWith("7.0.0.0\n"));
    EXPECT_TRUE(CheckForUpdate(endless.Url(), Running, error, 5000));
}

// A key and a certificate signed by itself, for a server no one trusts.
bool SelfSignedPair(QSslKey& aKey, QSslCertificate& aCertificate) {
    // A P-256 elliptic-curve key; either allocation may fail, leaving ok false.
    EVP_PKEY* key = EVP_EC_gen("prime256v1");
    X509* cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        // Serial 1, valid from now until 3600 seconds later.
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        // Issuer and subject are the same CN, and the certificate is signed with its own key, so
        // no authority stands behind it.
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                                   -1, -1, 0);
        X509_set_issuer_name(cert, name);
        // Only the signing result decides ok; the earlier setter results go unchecked.
        ok = X509_sign(cert, key, EVP_sha256()) > 0;
    }
    if (ok) {
        BIO* keyOut = BIO_new(BIO_s_mem());
        BIO* certOut = BIO_new(BIO_s_mem());
        // The key is written as PEM with no cipher, so Qt can read it without a passphrase.
        PEM_write_bio_PrivateKey(keyOut, key, nullptr, nullptr, 0, nullptr, nullptr);
        PEM_write_bio_X509(certOut, cert);
        char* data = nullptr;
        // The pointer refers to the BIO's own buffer, so the QByteArray copy must be made before
        // BIO_free.
        long size = BIO_get_mem_data(keyOut, &data);
        aKey = QSslKey(QByteArray(data, int(size)), QSsl::Ec);
        size = BIO_get_mem_data(certOut, &data);
        aCertificate = QSslCertificate(QByteArray(data, int(size)));
        BIO_free(keyOut);
        BIO_free(certOut);
    }
    // Runs whether or not the steps succeeded; the OpenSSL free functions accept null.
    X509_free(cert);
    EVP_PKEY_free(key);
    // Succeeds only if Qt also accepted both PEM texts.
    return ok && !aKey.isNull() && !aCertificate.isNull();
}

TEST(UpdateCheck, AnUntrustedCertificateIsAnErrorNeverTheLatestVersion) {
    QSslKey key;
    QSslCertificate certificate;
    ASSERT_TRUE(SelfSignedPair(key, certificate));
    QSslServer server;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    server.setSslConfiguration(configuration);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QSslServer::pendingConnectionAvailable, &server, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection())
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [socket] { socket->write(Response("200 OK", "1.0.0.0")); });
    });
    QString error;
    EXPECT_FALSE(CheckForUpdate(QStringLiteral("https://127.0.0.1:%1/tvx/tvx-v-check.txt").arg(server.serverPort()),
                                Running, error, 5000));
    EXPECT_FALSE(error.isEmpty());
}

TEST(UpdateCheck, VersionTexts) {
    constexpr int Max = std::numeric_limits<int>::max();
    struct TCase {
        const char* Text;
        bool Valid;
        TVersionNumbers Version;
    };
    // Dots and blanks both separate items and quotes group one item; a non-numeric or out-of-range
    // item reads as 0 and items past the fourth are dropped; an all-zero result and "1.-1" are
    // rejected even though the fields are written.
    const TCase cases[] = {
        {"2.5.1.3", true, {2, 5, 1, 3}},
        {"3", true, {3, 0, 0, 0}},
        {" 1 2.3 ", true, {1, 2, 3, 0}}, // blanks separate too
        {"1.x.3.4.5", true, {1, 0, 3, 4}},
        {"\"1.2\".3", true, {0, 3, 0, 0}}, // quotes group
        {"0.0.0.0", false, {0, 0, 0, 0}},
        {"2147483647.2147483647.2147483647.2147483647", true, {Max, Max, Max, Max}},
        {"2147483648.1", true, {0, 1, 0, 0}}, // out of range reads as 0
        {"99999999999999999999", false, {0, 0, 0, 0}},
        {"1.-1", false, {1, -1, 0, 0}},
    };
    for (const TCase& c : cases) {
        TVersionNumbers v{7, 7, 7, 7};
        EXPECT_EQ(ParseVersion(QString::fromLatin1(c.Text), v), c.Valid) << c.Text;
        EXPECT_EQ(QList<int>({v.Major, v.Minor, v.Release, v.Build}),
                  QList<int>({c.Version.Major, c.Version.Minor, c.Version.Release, c.Version.Build}))
            << c.Text;
    }
    TVersionNumbers untouched{7, 7, 7, 7};
    // An empty text fails before writing any field.
    EXPECT_FALSE(ParseVersion(QString(), untouched));
    EXPECT_EQ(untouched.Major, 7);

    struct TOrder {
        TVersionNumbers Running, Published;
        bool Newer;
    };
    // The fields are compared as numbers from Major down, so 1.10 is not older than 1.2, and the
    // Max rows show no overflow at the top of the range.
    const TOrder orders[] = {
        {{1, 2, 3, 4}, {1, 2, 3, 4}, false}, {{1, 2, 3, 3}, {1, 2, 3, 4}, true},
        {{1, 2, 9, 9}, {1, 3, 0, 0}, true},  {{1, 10, 0, 0}, {1, 2, 0, 0}, false},
        {{0, 0, 0, 0}, {0, 0, 0, 1}, true},  {{Max, 0, 0, 0}, {Max, 0, 0, 1}, true},
    };
    for (const TOrder& o : orders)
        EXPECT_EQ(IsNewerVersion(o.Running, o.Published), o.Newer);
}

TEST(UpdateCheck, TheMenuEntryReportsEachOutcome) {
    test::TXdgEnvironment xdg;
    TfrmMain window({});
    // Stopped so the window's start-up work stays out of the clicks below.
    window.StartUpTimer().stop();
    struct TCase {
        QByteArray Response;
        const char* Line;
    };
    const TCase cases[] = {
        {Response("404 Not Found", "1.0"), "There was an error checking for updates: "},
        {Response("200 OK", "0.0.0.1"), "You have the latest version. No updates are available."},
        {Response("200 OK", "999.0"), "A new version is available."},
    };
    for (const TCase& c : cases) {
        THttpStub server(c.Response);
        window.SetUpdateCheckUrl(server.Url());
        testing::internal::CaptureStderr();
        window.mUpdateCheckClick();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.Line), std::string::npos) << err;
        // After each outcome the window must be enabled again.
        EXPECT_TRUE(window.isEnabled());
    }
}

// The product page opens as a web address, with no box when the browser fails.
TEST(UpdateCheck, TheProductPageOpensWithoutAWordOnFailure) {
    test::TXdgEnvironment xdg;
    TfrmMain window({});
    window.StartUpTimer().stop();
    window.Messages().SetDisplayOverride([] { return true; });
    QStringList opened;
    // Records each address and reports failure, so the page never opens.
    SetUrlOpener([&opened](const QString& aUrl) {
        opened.append(aUrl);
        return false;
    });
    QStringList started;
    // Must never be called: a failed address open does not fall back to starting a program.
    SetProgramStarter([&started](const QString& aProgram, const QStringList&) {
        started.append(aProgram);
        return ENOENT;
    });
    QStringList shown;
    QObject answering; // no answer outlives the test
    // Re-arms itself on every pass of the event loop and clicks OK on whatever modal box is up, so
    // boxes opened inside the click cannot block the test.
    std::function<void()> answer = [&] {
        QTimer::singleShot(0, &answering, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown.append(box->text());
                box->button(QMessageBox::Ok)->click();
            }
            answer();
        });
    };
    THttpStub server(Response("200 OK", "999.0"));
    window.SetUpdateCheckUrl(server.Url());
    // Armed before the click, because a modal box runs its own event loop inside
    // mUpdateCheckClick.
    answer();
    window.mUpdateCheckClick();
    QCoreApplication::processEvents();
    // The hooks capture local lists by reference, so they are cleared before those lists go out of
    // scope.
    SetUrlOpener({});
    SetProgramStarter({});
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://") + MakerWebHost + ProductPagePath});
    EXPECT_TRUE(started.isEmpty());
    // Exactly one box appears, the new-version one; the failed open adds none.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("A new version is available.")));
}

} // namespace
} // namespace trawlex

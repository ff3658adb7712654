/*
 * Builds one search session over a temporary tree whose rows the tests add one at a time, then
 * lets them drive its hash pass, post-filtering and content search. The session is built from the
 * settings, the message sink and a progress sink it owns. The members after it are references to
 * its rows, run, hash pass, post-filter and grep, so they rely on being declared after it. Tests
 * set the script's answers, read the recorded warnings and notices, and move time by changing
 * ClockMs.
 */
#pragma once
// Rows over files of a temporary tree, with the hash pass and the
// post-filtering of a search session, a script of stand-ins taking part.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>

#include "SearchFakes.h"
#include "platform/PathCodec.h"
#include "scanning/Grep.h"
#include "search/HashPass.h"
#include "search/MessageSink.h"
#include "search/PostFiltering.h"
#include "search/SearchSession.h"

namespace trawlex::test {

class TFakeMessages : public TMessageSink {
public:
    QStringList Warnings;
    // Always answers with the unattended answer, so no pass waits on a dialog.
    int AskUser(const QString&, TMsgDlgButtons, int aUnattendedAnswer, TMsgDlgType, int) override {
        return aUnattendedAnswer;
    }
    void ShowError(const QString&, const std::exception*) override {}
    void ShowLibraryError(const QString&) override {}
    // Warnings and Notices keep every text in arrival order, so a test compares whole lists; a
    // failure notice gets an "F " prefix.
    void ShowWarning(const QString& aText) override { Warnings << aText; }
    void ShowPrefixedWarning(const QString&, const QString&) override {}
    QStringList Notices;
    void ShowNotice(const QString& aText, bool aFailure) override {
        Notices << (aFailure ? QStringLiteral("F ") : QString()) + aText;
    }
};

// A script list of names, compared ignoring case as the script's list does.
class TFakeFileList : public TScriptFileList {
public:
    TFakeFileList(TFileListType aType, QStringList aNames) : FType(aType), FNames(std::move(aNames)) {}
    int Count() const override { return int(FNames.size()); }
    TFileListType ListType() const override { return FType; }
    // Returns the index of the first listed name equal to the whole filename ignoring case, or -1.
    // Escaping makes dots and other pattern characters literal, and anchoring stops "a.txt" from
    // matching "xa.txt".
    int Exists(const QString& aFilename) const override {
        return int(FNames.indexOf(
            QRegularExpression(QRegularExpression::anchoredPattern(QRegularExpression::escape(aFilename)),
                               QRegularExpression::CaseInsensitiveOption)));
    }

private:
    TFileListType FType;
    QStringList FNames;
};

// A script whose post-filtering answers the test decides.
class TFakePostScript : public TFakeScript {
public:
    bool PostIncludeExAnswer = false;
    std::shared_ptr<TScriptFileList> List;
    bool DoPostFilteringAnswer = false;
    std::function<bool(const TTreeData&)> PostInclude = [](const TTreeData&) { return true; };

    // Each Execute method appends its name to Calls, so tests can check which script hooks ran and
    // in what order.
    bool ExecutePostIncludeEx(std::shared_ptr<TScriptFileList>& aList) override {
        Calls << QStringLiteral("PostIncludeEx");
        // Hands the test's list back through the out-parameter even when the answer is false.
        aList = List;
        return PostIncludeExAnswer;
    }
    bool ExecuteDoPostFiltering() override {
        Calls << QStringLiteral("DoPostFiltering");
        return DoPostFilteringAnswer;
    }
    bool ExecutePostIncludeScript(const TTreeData* aData) override {
        Calls << QStringLiteral("PostInclude");
        return PostInclude(*aData);
    }
};

class TPassTest : public testing::Test {
protected:
    TPassTest() {
        Settings.SearchPath = QStringList{Tree.Root()};
        Session.SetScriptRunners(&PostScript);
        // Both clocks read ClockMs, so time only passes when a test advances it.
        Hashes.SetClock([this] { return ClockMs; });
        // One thread unless a test reads ahead: pumps then follow the chunks.
        Hashes.SetHashThreads(1);
        // A zero interval lets events be pumped at every check rather than after a delay.
        Hashes.SetPumpInterval(0);
        Filtering.SetClock([this] { return ClockMs; });
        Session.SetSelectedRows([this] { return Selected; });
    }

    // A row for a file of the tree (created with the content unless it
    // exists), its size as the walk found it.
    TTreeData* AddFile(const QString& aRelative, const QByteArray& aContent = QByteArray()) {
        QString name = Tree.Path(aRelative);
        struct stat st;
        // lstat does not follow links, so an existing link, FIFO or socket at the path is kept
        // rather than overwritten by a new file.
        if (::lstat(EncodeFileName(name).constData(), &st) != 0)
            name = Tree.CreateFile(aRelative, aContent);
        auto data = std::make_unique<TTreeData>();
        data->Filename = name;
        // stat follows links: a link row gets its target's size, and a dangling one gets 0.
        data->CachedSize = ::stat(EncodeFileName(name).constData(), &st) == 0 ? st.st_size : 0;
        TTreeData* raw = data.get();
        List.AddRow(std::move(data));
        return raw;
    }
    // Takes the name, size and attributes as given without touching the disk, so a row can
    // disagree with what is really there.
    TTreeData* AddRow(const QString& aName, std::int64_t aSize, std::uint32_t aAttr = 0) {
        auto data = std::make_unique<TTreeData>();
        data->Filename = aName;
        data->CachedSize = aSize;
        data->Attr = aAttr;
        TTreeData* raw = data.get();
        List.AddRow(std::move(data));
        return raw;
    }
    TTreeData* AddFolder(const QString& aRelative) {
        return AddRow(Tree.CreateDir(aRelative), 0, FILE_ATTRIBUTE_DIRECTORY);
    }
    QString MakeFifo(const QString& aRelative) {
        const QString name = Tree.Path(aRelative);
        EXPECT_EQ(::mkfifo(EncodeFileName(name).constData(), 0644), 0);
        return name;
    }
    QString MakeSocket(const QString& aRelative) {
        const QString name = Tree.Path(aRelative);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = EncodeFileName(name);
        // sun_path must also hold the terminating zero; the zero-initialised address supplies it
        // after the memcpy.
        EXPECT_LT(std::size_t(path.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Each socket stays bound until the destructor closes it.
        Sockets.push_back(fd);
        return name;
    }
    ~TPassTest() override {
        for (const int fd : Sockets)
            ::close(fd);
    }

    static QString Digest(const QByteArray& aContent, THashTypes aType) {
        // Uppercase hex, SHA-256 for EHT_SHA2 and MD5 for every other type; for MD5 this gives 32
        // characters.
        return QString::fromLatin1(QCryptographicHash::hash(aContent, aType == EHT_SHA2
                                                                          ? QCryptographicHash::Sha256
                                                                          : QCryptographicHash::Md5)
                                       .toHex()
                                       .toUpper());
    }
    std::int64_t Count(const QString& aHash) const {
        int at = -1;
        // Returns the count stored with the hash in the run's table, or 0 when the hash is absent.
        return Run.HashValues().Find(aHash, at) ? Run.HashValues().Objects(at) : 0;
    }
    // The names of the rows in list order, relative to the tree.
    QStringList Names() const {
        QStringList names;
        for (int i = 0; i < List.RowCount(); ++i)
            names << List.RowData(i)->Filename.mid(Tree.Root().size());
        return names;
    }

    TTempTree Tree;
    TSearchSettings Settings;
    TFakeMessages Messages;
    TSearchSession Session{Settings, std::make_unique<TFakeProgressSink>(), Messages};
    TResultRows& List = Session.Rows();
    TSearchRun& Run = Session.Run();
    // The cast holds because the session was built with a TFakeProgressSink.
    TFakeProgressSink& Sink = static_cast<TFakeProgressSink&>(Session.Sink());
    THashPass& Hashes = Session.Hashes();
    TPostFiltering& Filtering = Session.PostFilter();
    TGrep& GrepFile = Session.GrepFile();
    TFakePostScript PostScript;
    std::vector<int> Selected;
    std::int64_t ClockMs = 0;
    std::vector<int> Sockets;
};

} // namespace trawlex::test

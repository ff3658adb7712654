#pragma once
// Whether one file's contents hold a match of a regular expression (or of a
// quoted plain text), searched block by block in the encodings a file may use.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include <QString>

#include "scanning/GrepLargeReads.h"

struct stat;

namespace trawlex {

// Progress after each block: the name given to SearchFile, the bytes read from
// the file so far and the file size. True asks the search to stop.
using TSearchCallback = std::function<bool(const QString& Filename, qint64 Pos, qint64 Size)>;

class TGrepStreamSearch;
enum class TGrepFirstPass;

// The expression is compiled once per pattern and case setting, for each
// encoding when first needed, and every file of a search reuses the compiled
// searchers and their buffers.
class TGrep {
public:
    TGrep();
    ~TGrep();
    TGrep(const TGrep&) = delete;
    TGrep& operator=(const TGrep&) = delete;

    // True when the file holds a match. aErrMsg is empty unless the last attempt
    // could not be made (open or read failure, a pattern that does not compile).
    // aCallback may be empty.
    bool SearchFile(const QString& aFilename, TSearchCallback aCallback, QString& aErrMsg);
    // The same for a file that a walk found as a regular file: it is opened
    // without a look first. When it is no longer one (a link, FIFO, socket or
    // device there now), the answer is False with aNotRegular set and no
    // message, as such a file has no contents to search.
    bool SearchSeenFile(const QString& aFilename, TSearchCallback aCallback, QString& aErrMsg,
                        bool& aNotRegular);

    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value) { FCaseSensitive = Value; }
    bool DeepSearch() const { return FDeepSearch; }
    void SetDeepSearch(bool Value) { FDeepSearch = Value; }
    // Takes the search settings of aOther (not its compiled searchers): a
    // searcher of its own for another thread. Every setting above is copied.
    void CopySettings(const TGrep& aOther);
    QString RegExPattern() const { return FSearchPattern; }
    void SetRegExPattern(const QString& Value) { FSearchPattern = Value; }
    // Plain text, searched as "\Q" + text + "\E".
    QString NotRegExPattern() const;
    void SetNotRegExPattern(const QString& Value);
    // When the searchers have their first pass (by default once the files
    // searched without it took a few milliseconds): tests force it on and off.
    void SetFirstPass(TGrepFirstPass Value);

private:
    void Begin(const QString& aFilename, TSearchCallback aCallback, QString& aErrMsg);
    bool SearchOpenFile(int fd, const struct stat& st, QString& aErrMsg);
    // The searcher of one encoding for the current pattern and case setting,
    // compiled when first asked for; none with the compiler's message, or
    // none without a message where that attempt can find no match.
    TGrepStreamSearch* Searcher(int aEncoding, QString& aErrMsg);

    bool FCaseSensitive = false;
    QString FSearchPattern;
    bool FDeepSearch = false;
    TSearchCallback FSearchCallback;
    qint64 FSearchSize = 0;
    QString FSearchFilename;

    struct TCompiled {
        std::unique_ptr<TGrepStreamSearch> Searcher;
        QString Error;
        bool Done = false;
    };
    std::array<TCompiled, 4> FCompiled;
    QString FCompiledPattern;
    TGrepReadBuffer FReadBuffer;
    bool FCompiledCaseSensitive = false;
    TGrepFirstPass FFirstPass;
    TGrepFirstPass FCompiledFirstPass;
};

} // namespace trawlex

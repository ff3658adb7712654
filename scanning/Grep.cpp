#include "scanning/Grep.h"
#include "scanning/GrepPcre2.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/PathUtils.h"
#include "platform/FileOperations.h"
#include "platform/SystemErrors.h"
#include "platform/UniqueFd.h"
#include "scanning/GrepLargeReads.h"
#include "scanning/GrepLiteral.h"
#include "scanning/GrepSparseSource.h"
#include "scanning/GrepStream.h"

namespace trawlex {

namespace {

// Compiling the first pass takes a few milliseconds, more than searching a
// short file without it: the files of a search go without it until they have
// taken this long in all (a 64 KiB line where the first pass rules nothing
// out takes the matcher about as long).
constexpr std::chrono::microseconds FirstPassBudget{8000};

QString FileErrorMessage(const char* what, const QString& fileName, int err) {
    return QStringLiteral("%1 \"%2\". %3")
        .arg(QLatin1String(what), fileName, SystemErrorMessage(WindowsErrorFromErrno(err)));
}

// The file as the first attempt of a deep search reads it, watched for the
// literals of the further attempts (as their encodings put them in the file),
// and through the first pass of those without a literal: once that attempt has
// read every byte, an attempt whose literal never turned up, or whose first pass
// reported nothing, cannot find a match, and the file need not be read again
// for it.
class TWatchedSource : public TGrepByteSource {
public:
    TWatchedSource(TGrepByteSource& source, std::vector<TGrepNeedle> needles,
                   std::vector<TGrepStreamSearch*> watchers)
        : FSource(source), FNeedles(std::move(needles)), FSeen(FNeedles.size(), false),
          FWatchers(std::move(watchers)) {
        for (const TGrepNeedle& n : FNeedles)
            FLongest = std::max<qint64>(FLongest, n.Bytes.size());
    }

    qint64 Read(char* buffer, qint64 count) override {
        const qint64 got = FSource.Read(buffer, count);
        if (got > 0) {
            // Only bytes past the furthest read are new; a re-read of earlier ones was watched already.
            const qint64 skip = FScanned - FPos;
            if (skip < 0)
                FGap = true;
            else if (skip < got)
                Watch(buffer + skip, got - skip);
            FPos += got;
        }
        return got;
    }

    bool Seek(qint64 pos) override {
        if (!FSource.Seek(pos))
            return false;
        FPos = pos;
        return true;
    }

    // Whether every one of the first Size bytes went past the watch, in order.
    bool WatchedAll(qint64 size) const { return !FGap && FScanned == size; }
    // Whether the needle of index I is known to be absent from the first Size bytes.
    bool RuledOut(std::size_t i, qint64 size) const { return WatchedAll(size) && !FSeen[i]; }

private:
    void Watch(const char* data, qint64 length) {
        FScanned += length;
        for (TGrepStreamSearch* watcher : FWatchers)
            watcher->Watch(data, length);
        if (FNeedles.empty())
            return;
        // The bytes kept from before and the first new ones, for a literal across the seam.
        const qint64 head = std::min(length, FLongest - 1);
        FTail.append(data, head);
        for (std::size_t i = 0; i < FNeedles.size(); ++i)
            if (!FSeen[i] && (FindNeedle(FTail.constData(), 0, FTail.size(), FNeedles[i]) >= 0 ||
                              FindNeedle(data, 0, length, FNeedles[i]) >= 0))
                FSeen[i] = true;
        if (length >= FLongest - 1)
            FTail = QByteArray(data + length - (FLongest - 1), FLongest - 1);
        else
            FTail = FTail.right(FLongest - 1);
    }

    TGrepByteSource& FSource;
    std::vector<TGrepNeedle> FNeedles;
    std::vector<bool> FSeen;
    std::vector<TGrepStreamSearch*> FWatchers;
    qint64 FLongest = 1;
    qint64 FPos = 0;
    qint64 FScanned = 0;
    bool FGap = false;
    QByteArray FTail;
};

} // namespace

TGrep::TGrep() : FFirstPass(TGrepFirstPass::AsBudgeted), FCompiledFirstPass(TGrepFirstPass::AsBudgeted) {}
TGrep::~TGrep() = default;

TGrepStreamSearch* TGrep::Searcher(int aEncoding, QString& aErrMsg) {
    if (FCompiledPattern != FSearchPattern || FCompiledCaseSensitive != FCaseSensitive ||
        FCompiledPattern.isNull() != FSearchPattern.isNull() || FCompiledFirstPass != FFirstPass) {
        for (TCompiled& c : FCompiled)
            c = TCompiled();
        FCompiledPattern = FSearchPattern;
        FCompiledCaseSensitive = FCaseSensitive;
        FCompiledFirstPass = FFirstPass;
    }
    TCompiled& compiled = FCompiled[std::size_t(aEncoding)];
    if (!compiled.Done) {
        compiled.Done = true;
        compiled.Searcher = std::make_unique<TGrepStreamSearch>(TGrepEncoding(aEncoding), FCaseSensitive);
        compiled.Searcher->SetLazyFirstPass(FirstPassBudget);
        compiled.Searcher->SetFirstPass(FFirstPass);
        if (!compiled.Searcher->Compile(FSearchPattern, compiled.Error)) {
            compiled.Searcher.reset();
            // An expression that compiles in UTF mode but not for bytes names a
            // character no byte text holds ("\x{100}"): the byte attempt finds nothing.
            QString utfError;
            if (TGrepEncoding(aEncoding) == TGrepEncoding::Binary &&
                Searcher(int(TGrepEncoding::Utf8), utfError))
                compiled.Error.clear();
        }
    }
    aErrMsg = compiled.Error;
    return compiled.Searcher.get();
}

QString TGrep::NotRegExPattern() const {
    const QString& p = FSearchPattern;
    if (p.size() > 3 && p.startsWith(QLatin1String("\\Q"), Qt::CaseInsensitive) &&
        p.endsWith(QLatin1String("\\E"), Qt::CaseInsensitive))
        return UnquotedLiteralPattern(p);
    return p;
}

void TGrep::CopySettings(const TGrep& aOther) {
    FCaseSensitive = aOther.FCaseSensitive;
    FDeepSearch = aOther.FDeepSearch;
    FSearchPattern = aOther.FSearchPattern;
    FFirstPass = aOther.FFirstPass;
}

void TGrep::SetNotRegExPattern(const QString& Value) {
    SetRegExPattern(QuotedLiteralPattern(Value));
}

void TGrep::SetFirstPass(TGrepFirstPass Value) {
    FFirstPass = Value;
}

bool TGrep::SearchFile(const QString& aFilename, TSearchCallback aCallback, QString& aErrMsg) {
    Begin(aFilename, std::move(aCallback), aErrMsg);
    // Without share locks on this system one read-only open serves both of the
    // sharing modes the search would try.
    const TUniqueFd file(OpenFileContentsForReading(ToLongPath(aFilename)));
    struct stat st;
    if (!file || ::fstat(file.Get(), &st) != 0) {
        aErrMsg = FileErrorMessage("Cannot open file", aFilename, errno);
        return false;
    }
    return SearchOpenFile(file.Get(), st, aErrMsg);
}

bool TGrep::SearchSeenFile(const QString& aFilename, TSearchCallback aCallback, QString& aErrMsg,
                           bool& aNotRegular) {
    Begin(aFilename, std::move(aCallback), aErrMsg);
    struct stat st;
    const TUniqueFd file(OpenSeenRegularFile(ToLongPath(aFilename), st, aNotRegular));
    if (!file) {
        if (!aNotRegular)
            aErrMsg = FileErrorMessage("Cannot open file", aFilename, errno);
        return false;
    }
    return SearchOpenFile(file.Get(), st, aErrMsg);
}

void TGrep::Begin(const QString& aFilename, TSearchCallback aCallback, QString& aErrMsg) {
    aErrMsg.clear();
    FSearchCallback = std::move(aCallback);
    FSearchSize = 0;
    FSearchFilename = aFilename;
}

bool TGrep::SearchOpenFile(int fd, const struct stat& st, QString& aErrMsg) {
    const QString& aFilename = FSearchFilename;
    FSearchSize = qint64(st.st_size);
    if (FSearchSize < 1)
        return false;

    // A file with fewer blocks than bytes may have holes; where no match can
    // hold a NUL, a long hole is searched as a few NULs instead of read.
    std::vector<TFileHole> holes;
    if (qint64(st.st_blocks) * 512 < FSearchSize && ExpressionMatchesNoNul(FSearchPattern))
        holes = ListFileHoles(fd, FSearchSize, GrepMinHole, 4, GrepMaxHoles);
    TGrepSparseFileSource sparse(fd, FSearchSize, holes);
    // The file is read in large reads, the first of which also brings the
    // byte-order mark (a hole at the start reads as NULs either way).
    TGrepLargeReadSource largeReads(sparse, FReadBuffer);
    unsigned char head[4] = {};
    qint64 headLength = 0;
    while (headLength < qint64(sizeof head)) {
        const qint64 got =
            largeReads.Read(reinterpret_cast<char*>(head) + headLength, qint64(sizeof head) - headLength);
        if (got < 0) {
            aErrMsg = FileErrorMessage("Error reading file", aFilename, errno);
            return false;
        }
        if (got == 0)
            break;
        headLength += got;
    }
    if (!largeReads.Seek(0)) {
        aErrMsg = FileErrorMessage("Error reading file", aFilename, errno);
        return false;
    }
    const TGrepEncoding first = EncodingFromMark(head, headLength);
    std::vector<TGrepEncoding> attempts{first};
    if (FDeepSearch)
        for (const TGrepEncoding e :
             {TGrepEncoding::Binary, TGrepEncoding::Utf16LE, TGrepEncoding::Utf8, TGrepEncoding::Utf16BE})
            if (e != first)
                attempts.push_back(e);

    TGrepStreamSearch::TProgress progress;
    if (FSearchCallback)
        progress = [this, &sparse](qint64 bytesRead) {
            return FSearchCallback(FSearchFilename, sparse.FileOffset(bytesRead), FSearchSize);
        };
    // The literals of the further attempts, watched for while the first one
    // reads, else their first passes.
    std::vector<TGrepNeedle> needles;
    std::vector<int> needleOf(attempts.size(), -1);
    std::vector<TGrepStreamSearch*> watchers;
    std::vector<bool> watched(attempts.size(), false);
    for (std::size_t attempt = 1; attempt < attempts.size(); ++attempt) {
        QString error;
        TGrepStreamSearch* searcher = Searcher(int(attempts[attempt]), error);
        const TGrepNeedle needle = searcher ? searcher->FileNeedle() : TGrepNeedle();
        if (needle.IsEmpty()) {
            if (searcher && searcher->BeginWatch(sparse.Size())) {
                watchers.push_back(searcher);
                watched[attempt] = true;
            }
            continue;
        }
        auto same = std::find_if(needles.begin(), needles.end(), [&](const TGrepNeedle& n) {
            return n.Bytes == needle.Bytes && n.Masks == needle.Masks;
        });
        if (same == needles.end())
            same = needles.insert(needles.end(), needle);
        needleOf[attempt] = int(same - needles.begin());
    }
    const bool watching = !needles.empty() || !watchers.empty();
    TWatchedSource watchedSource(largeReads, needles, watchers);
    std::vector<bool> ruledOut(attempts.size(), false);
    bool firstReadAll = false;
    // An attempt that fails leaves the later ones to be made: the file is not
    // searched only when none of them finds a match.
    QString failure;
    for (std::size_t attempt = 0; attempt < attempts.size(); ++attempt) {
        const TGrepEncoding encoding = attempts[attempt];
        QString error;
        TGrepStreamSearch* searcher = Searcher(int(encoding), error);
        if (!searcher) {
            if (!error.isEmpty())
                failure = error;
            continue;
        }
        if (firstReadAll &&
            (ruledOut[attempt] || (needleOf[attempt] >= 0 &&
                                   watchedSource.RuledOut(std::size_t(needleOf[attempt]), sparse.Size()))))
            continue;
        TGrepByteSource& reading =
            attempt == 0 && watching ? static_cast<TGrepByteSource&>(watchedSource) : largeReads;
        QString message;
        switch (searcher->Search(reading, sparse.Size(), progress, message)) {
        case TGrepStreamSearch::SR_Found:
            return true;
        case TGrepStreamSearch::SR_NotFound:
            // Read to the end, unless stopped: the watched literals and first passes are decided.
            if (attempt == 0) {
                firstReadAll = true;
                const bool all = watchedSource.WatchedAll(sparse.Size());
                for (std::size_t a = 1; a < attempts.size(); ++a)
                    if (watched[a]) {
                        QString error;
                        ruledOut[a] = Searcher(int(attempts[a]), error)->EndWatch() && all;
                    }
            }
            break;
        case TGrepStreamSearch::SR_Stopped:
            break;
        case TGrepStreamSearch::SR_ReadError:
            aErrMsg = QStringLiteral("Error reading file \"%1\". %2").arg(aFilename, message);
            return false;
        case TGrepStreamSearch::SR_Error:
            failure = message;
            break;
        }
    }
    aErrMsg = failure;
    return false;
}

} // namespace trawlex

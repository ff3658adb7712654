#include "scanning/GrepStreamPrivate.h"

#include <algorithm>
#include <cerrno>

#include "platform/SystemErrors.h"

namespace trawlex {

// Takes the window's subject.
void TGrepStreamSearch::TPrivate::Sync() {
    FBuf = FWindow.Data();
    FLen = FWindow.Length();
    if (!SpelledOutPattern.isEmpty() && FWindow.EndsInsideLineEnds() && FLen > 0 && FBuf[FLen - 1] == '\r')
        CrRunCut = true;
    FRun.BufText = FWindow.TextOffset();
    FRun.NewStart = FWindow.NewStart();
}

TGrepStreamSearch::TResult TGrepStreamSearch::TPrivate::ReadError(int err, QString& errMsg) {
    errMsg = SystemErrorMessage(WindowsErrorFromErrno(err));
    return SR_ReadError;
}

// Reads the text again from a block start that leaves room for a look-behind
// before At, and makes At the next start.
bool TGrepStreamSearch::TPrivate::ReadFrom(qint64 at) {
    if (!FWindow.ReadFrom(std::max<qint64>(at - Lookbehind, 0), at))
        return false;
    Sync();
    FRun.Rematch = false;
    FRun.Start = std::min(at - FRun.BufText, FLen);
    return true;
}

// The whole text read at once (up to a bound), then one match over it.
TGrepStreamSearch::TResult TGrepStreamSearch::TPrivate::SearchWholeText(TGrepByteSource& source, qint64 size,
                                                                        const TProgress& progress,
                                                                        QString& errMsg) {
    if (!source.Seek(0))
        return ReadError(errno, errMsg);
    // As for the block-wise search: a UTF attempt's own mark is no text.
    qint64 textStart = 0;
    if (Encoding != TGrepEncoding::Binary) {
        unsigned char head[3] = {};
        qint64 got = 0;
        while (got < qint64(sizeof head) && got < size) {
            const qint64 n = source.Read(reinterpret_cast<char*>(head) + got, std::min<qint64>(3, size) - got);
            if (n < 0)
                return ReadError(errno, errMsg);
            if (n == 0)
                break;
            got += n;
        }
        if (EncodingFromMark(head, got) == Encoding)
            textStart = MarkLength(Encoding);
    }
    TGrepTextReader reader(source, ReadEncoding, size);
    if (!reader.Restart(textStart))
        return ReadError(errno, errMsg);
    QByteArray text;
    while (!reader.AtEnd()) {
        const qint64 at = text.size();
        if (at >= MaxRematchSubject) {
            Failure = PCRE2_ERROR_HEAPLIMIT;
            errMsg = QStringLiteral("The text is longer than %1 MB, the most that an expression with "
                                    "backtracking control verbs is matched over at once.")
                         .arg(MaxRematchSubject >> 20);
            return SR_Error;
        }
        text.resize(at + BlockSize);
        const qint64 got = reader.Fill(text.data() + at, BlockSize);
        if (got < 0)
            return ReadError(errno, errMsg);
        text.resize(at + got);
        if (progress && progress(reader.BytesRead()))
            return SR_Stopped;
        if (got == 0)
            break;
    }
    // A text without the literal every match holds needs no matcher.
    if (!Needle.IsEmpty() && FindNeedle(text.constData(), 0, text.size(), Needle) < 0)
        return SR_NotFound;
    FProgress = &progress;
    FBytesRead = [&reader] { return reader.BytesRead(); };
    FLastPoll = std::chrono::steady_clock::now();
    FStopped = false;
    const int rc = pcre2_match_8(WholeCode.Code(), reinterpret_cast<PCRE2_SPTR8>(text.constData()),
                                 PCRE2_SIZE(text.size()), 0, Utf ? PCRE2_NO_UTF_CHECK : 0, FMatchData.get(),
                                 FWholeContext.get());
    FBytesRead = nullptr;
    if (rc >= 0)
        return SR_Found;
    if (rc == PCRE2_ERROR_NOMATCH)
        return SR_NotFound;
    if (rc == StoppedCode)
        return SR_Stopped;
    Failure = rc;
    errMsg = Pcre2ErrorMessage(rc);
    return SR_Error;
}

// The next subject: the last Keep bytes of this one, then a block of new text.
TGrepStreamSearch::TPrivate::TStep TGrepStreamSearch::TPrivate::NextSubject(qint64 keep) {
    TRun& run = FRun;
    qint64 keepFrom = FLen - std::min(FLen, keep);
    qint64 fresh = BlockSize;
    // A pending partial match of an expression whose continuation cannot be
    // trusted is matched again from its start with more text in view: the
    // subject keeps the text from there and grows fourfold (each time the
    // text is walked again from there), up to a bound.
    bool rematch = false;
    // (Once it was too long to hold, its start is gone: it goes on as it is.)
    if (run.Mode == M_Continue && (!Continuable || Standard) && run.PartialStart >= run.BufText) {
        const qint64 from = std::max<qint64>(run.PartialStart - Lookbehind - 4 - run.BufText, 0);
        const qint64 kept = FLen - std::min(from, keepFrom);
        // Once the text from its start has been let go (it grew too long), the
        // partial match only goes on.
        if (run.PartialStart >= run.BufText && kept + std::max(BlockSize, kept) <= MaxRematchSubject) {
            keepFrom = std::min(from, keepFrom);
            fresh = std::max(BlockSize, std::min(3 * kept, MaxRematchSubject - kept));
            rematch = true;
        } else if (Standard) {
            // The standard matcher cannot go on with a partial match.
            return S_Error;
        } else if (run.Refold) {
            // Too long to hold: its starts go one at a time.
            run.Refold = false;
            run.AnywhereFailed = true;
            return AfterFailedPartial(run.PartialStart, run.AnywhereFromTried) ? S_Reloaded : S_ReadError;
        }
    }
    if (!FWindow.Advance(keepFrom, fresh))
        return S_ReadError;
    Sync();
    run.Rematch = rematch;
    run.Start = run.NewStart;
    if (rematch) {
        run.Mode = M_Normal;
        run.Start = std::min(run.PartialStart - run.BufText, FLen);
        if (run.Refold)
            Fold(run.Start, run.AnywhereFromTried, 0);
        run.Refold = false;
    }
    return S_Again;
}

void TGrepStreamSearch::SetBlockSize(qint64 blockSize, qint64 overlap, qint64 blankStretch) {
    D->BlockSize = std::max<qint64>(blockSize, 64);
    D->Overlap = std::max<qint64>(overlap, 16);
    D->BlankStretch = std::max(blankStretch, 4 * D->BlockSize);
}

TGrepNeedle TGrepStreamSearch::FileNeedle() const {
    const TGrepNeedle& needle = D->Needle;
    // A "?" in the text may stand for bytes that do not decode.
    if (needle.IsEmpty() || needle.Bytes.contains('?'))
        return {};
    TGrepNeedle out;
    switch (D->ReadEncoding) {
    case TGrepEncoding::Binary:
    case TGrepEncoding::Utf8:
        // Checking UTF-8 only turns bytes into "?".
        out.Bytes = needle.Bytes;
        out.Masks = needle.Masks;
        return out;
    case TGrepEncoding::Utf16LE:
    case TGrepEncoding::Utf16BE:
        break;
    }
    // An ASCII character of the text is one unit with a zero high byte.
    const bool little = D->ReadEncoding == TGrepEncoding::Utf16LE;
    for (qsizetype i = 0; i < needle.Bytes.size(); ++i) {
        if (static_cast<unsigned char>(needle.Bytes[i]) >= 0x80)
            return {};
        const char pair[2] = {little ? needle.Bytes[i] : '\0', little ? '\0' : needle.Bytes[i]};
        const char masks[2] = {little ? needle.Masks[i] : '\0', little ? '\0' : needle.Masks[i]};
        out.Bytes.append(pair, 2);
        out.Masks.append(masks, 2);
    }
    return out;
}

} // namespace trawlex

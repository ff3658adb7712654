// The block-wise content search, with and without its fast paths (its first
// pass compiled at once, when needed or never), against one
// match over the whole text, on random expressions and texts placed around a
// block edge in every encoding: pieces near the edge, repeated across several
// blocks, and runs of one unit long enough to straddle the kept text (with a
// head and a tail), whose start, middle or end lies on the edge.
//
// Input: two bytes of settings, the expression, a NUL, the text. In the run
// shape the text is Head \x01 Unit \x01 Tail. Blocks of the real size or small
// ones (many edges in a short text, and short texts keep the whole-text match,
// which may take time that grows with the square of the length, quick), with
// a bound on the blank lines a subject takes in that long runs pass.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include "scanning/GrepBlockWindow.h"
#include "scanning/GrepLargeReads.h"
#include "scanning/GrepStream.h"
#include "tests/scanning/GrepReference.h"

using namespace trawlex;

namespace {

struct TBlocks {
    qint64 Size;
    qint64 Overlap;
    qint64 BlankStretch; // blank lines a subject takes in whole; a run may be longer
};

const TBlocks BlockChoices[] = {
    {GrepBlockSize, GrepOverlap, MaxBlankStretch}, {64, 16, 256}, {256, 32, 1024}, {1024, 128, 4096}};

QByteArray EncodeUtf16(const QString& s, bool little) {
    QByteArray out;
    for (const QChar c : s) {
        const ushort u = c.unicode();
        out.append(char(little ? u & 0xFF : u >> 8));
        out.append(char(little ? u >> 8 : u & 0xFF));
    }
    return out;
}

// Head + Unit repeated + Tail, from a piece "Head\x01Unit\x01Tail", placed so that
// the chosen offset of it lies on the first block edge.
QByteArray RunText(const QByteArray& piece, std::uint8_t shape, qint64 edge) {
    const QList<QByteArray> parts = piece.split('\x01');
    if (parts.size() != 3 || parts[1].isEmpty())
        return {};
    const QByteArray &head = parts[0], &unit = parts[1], &tail = parts[2];
    static const int lengths[] = {1, 2, 700, 2047, 2100, 2600, 3100, 6000};
    const int count = std::max(1, int(lengths[shape & 7] / unit.size()));
    const QByteArray core = head + unit.repeated(count) + tail;
    const qint64 runEnd = head.size() + unit.size() * qint64(count);
    const qint64 splits[] = {0,      head.size(), runEnd / 2, runEnd - 500, runEnd - 2100,
                             runEnd, runEnd + 1,  core.size()};
    const qint64 split = std::clamp<qint64>(splits[(shape >> 3) & 7], 0, core.size());
    static const char* const fillers[] = {".", "\r\n", "-", "ab "};
    const QByteArray filler = fillers[(shape >> 6) & 3];
    const qint64 before = std::max<qint64>(0, edge - split);
    return filler.repeated(int(before / filler.size()) + 1).right(before) + core + filler.repeated(40);
}

// The failures that bounded work may give: the standard matcher's limits, and
// a partial match of it too long to hold (the DFA matcher's own limits hand
// the file over to the standard matcher); and a recursion that loops at one
// place, which both matchers report rather than decide (over the whole text a
// check of the characters a match needs may rule it out first).
bool GaveUpWithinBounds(int code) {
    switch (code) {
    case PCRE2_ERROR_MATCHLIMIT:
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
    case PCRE2_ERROR_PARTIAL:
    case PCRE2_ERROR_RECURSELOOP:
        return true;
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const std::uint8_t settings = data[0];
    const std::uint8_t shape = data[1];
    const QByteArray input(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    const qsizetype nul = input.indexOf('\0');
    if (nul < 0 || nul > 200)
        return 0;
    const QByteArray pattern = input.left(nul);
    QByteArray piece = input.mid(nul + 1);
    if (piece.size() > 3000)
        return 0;
    const bool caseSensitive = settings & 1;
    const TGrepEncoding encoding = TGrepEncoding((settings >> 1) & 3);
    const bool utf = encoding != TGrepEncoding::Binary;
    // Around the first block edge, at the start, or repeated over several blocks.
    const char* fillers[] = {"-", "y", "\r\n", "ab "};
    const QByteArray filler = fillers[(settings >> 5) & 3];
    // The run shape takes its block size from the bits that place the other shapes.
    const TBlocks blocks = BlockChoices[settings & 0x80 ? (settings >> 3) & 3 : shape & 3];
    const qint64 edge = blocks.Size + blocks.Overlap;
    QByteArray text;
    if (settings & 0x80) {
        text = RunText(piece, shape, edge);
        if (text.isEmpty())
            return 0;
    } else {
        switch ((settings >> 3) & 3) {
        case 0:
            text = piece;
            break;
        case 1:
            text =
                filler.repeated((edge - piece.size()) / filler.size() + 1).right(edge - piece.size()) + piece;
            text += filler.repeated(8);
            break;
        case 2:
            text = filler.repeated((edge - piece.size() / 2) / filler.size() + 1)
                       .right(edge - piece.size() / 2) +
                   piece;
            text += filler.repeated(8);
            break;
        default:
            text = (piece + filler)
                       .repeated(int((edge + std::min<qint64>(4096, 4 * blocks.Size)) /
                                         (piece.size() + filler.size()) +
                                     1));
            break;
        }
    }
    // The UTF attempts search valid text here (their handling of invalid bytes has tests of its own).
    QByteArray file = text;
    QString decoded;
    if (utf) {
        // (QString::fromUtf8 would drop a leading U+FEFF, which a UTF attempt takes for the mark.)
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        decoded = decoder(text);
        if (decoded.toUtf8() != text)
            return 0;
        if (encoding == TGrepEncoding::Utf16LE || encoding == TGrepEncoding::Utf16BE)
            file = EncodeUtf16(decoded, encoding == TGrepEncoding::Utf16LE);
    }
    const QString expression = QString::fromUtf8(pattern);
    const QByteArray converted = utf ? expression.toUtf8() : expression.toLocal8Bit();
    // An expression that turns on UTF mode itself reads the byte attempt's text as UTF-8.
    // In UTF-16 "\\C" is one 16-bit unit, which the 16-bit library tells (a
    // character, where none lies beyond U+FFFF).
    const bool utf16 = encoding == TGrepEncoding::Utf16LE || encoding == TGrepEncoding::Utf16BE;
    int whole = 0;
    if (utf16 && pattern.contains("\\C")) {
        if (std::any_of(decoded.begin(), decoded.end(), [](QChar c) { return c.isSurrogate(); }))
            return 0;
        whole = grepreference::WholeTextMatch16(expression, decoded.startsWith(QChar(0xFEFF)) ? decoded.mid(1) : decoded,
                                                caseSensitive, 10000000);
    } else {
        whole = grepreference::WholeTextMatch(converted, grepreference::TextAfterMark(text, utf), caseSensitive, utf,
                                              10000000);
    }
    if (whole < 0)
        return 0;
    // The fast paths, with the start positions handed to the folded expression
    // when that grows costly or after every slice, the plain matcher (which
    // takes start positions one by one after a failed partial match: shorter
    // texts only), and the fast paths without the first pass.
    for (const int way : {0, 1, 2, 3}) {
        const bool fast = way != 2;
        if (!fast && text.size() > 8192)
            continue;
        TGrepStreamSearch search(encoding, caseSensitive);
        search.SetFastPaths(fast);
        search.SetFoldEagerly(way == 1);
        if (way == 3)
            search.SetFirstPass(TGrepFirstPass::Never);
        // Its first pass compiled with the expression, when the search needs it
        // (given up on midway or never), by the expression's length.
        if (way == 1) {
            static const std::chrono::microseconds budgets[] = {
                std::chrono::microseconds(-1), std::chrono::microseconds(100), std::chrono::hours(1)};
            search.SetLazyFirstPass(budgets[pattern.size() % 3]);
        }
        search.SetBlockSize(blocks.Size, blocks.Overlap, blocks.BlankStretch);
        QString message;
        if (!search.Compile(expression, message))
            std::abort(); // it compiled over the whole text
        // Watched while another attempt reads the file, in pieces of any size, the
        // first pass may rule the file out only where it holds no match. Only an
        // attempt other than the one the byte-order mark announces is watched.
        const bool ownMark = EncodingFromMark(reinterpret_cast<const unsigned char*>(file.constData()),
                                              std::min<qsizetype>(file.size(), 4)) == encoding;
        if (way == 0 && !ownMark && search.BeginWatch(file.size())) {
            const qsizetype piece = 1 + (shape * 37 + settings) % 700;
            for (qsizetype at = 0; at < file.size(); at += piece)
                search.Watch(file.constData() + at, std::min<qsizetype>(piece, file.size() - at));
            if (search.EndWatch() && whole == 1)
                __builtin_trap();
        }
        // Read as a file is, in reads whose edges fall elsewhere than the blocks' (the way picks the size).
        TGrepMemorySource memory(file);
        TGrepReadBuffer reads(way == 2 ? GrepLargeReadSize : blocks.Size + 1 + way * 13);
        TGrepLargeReadSource source(memory, reads);
        const auto result = search.Search(source, file.size(), {}, message);
        if (result == TGrepStreamSearch::SR_Error && GaveUpWithinBounds(search.FailureCode()))
            continue; // the block-wise matchers' bounded limits may give up where the whole-text ones do not
        // Any other error (a bad offset, a read error from memory) is a fault.
        if (result == TGrepStreamSearch::SR_Error || result == TGrepStreamSearch::SR_ReadError)
            __builtin_trap();
        if ((result == TGrepStreamSearch::SR_Found) != (whole == 1))
            __builtin_trap();
    }
    return 0;
}

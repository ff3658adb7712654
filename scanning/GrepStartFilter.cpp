#include "scanning/GrepStartFilter.h"

#include "scanning/GrepPatternItems.h"
#include "scanning/GrepPrefilter.h"

namespace trawlex {

TLeadingRun ReadLeadingRun(const QByteArray& pattern) {
    const qsizetype settings = StartSettingsEnd(pattern);
    const QByteArray rest = pattern.mid(settings);
    if (StripExtendedSyntax(rest) != rest)
        return {};
    const std::vector<TPatternPiece> items = ReadPatternItems(rest);
    // Nothing that depends on where a match attempt began, or that stops the
    // following starts, and no alternative beside the leading repeat.
    int depth = 0;
    for (const TPatternPiece& item : items) {
        if (!item.Closed)
            return {};
        switch (item.Kind) {
        case TPatternItem::Verb:
        case TPatternItem::CalloutText:
            return {};
        case TPatternItem::GroupOpen:
            ++depth;
            break;
        case TPatternItem::GroupClose:
            --depth;
            break;
        case TPatternItem::Alternation:
            if (depth <= 0)
                return {};
            break;
        case TPatternItem::Escape:
            if (item.Text == "\\G")
                return {};
            break;
        default:
            break;
        }
    }
    // Leading inline settings such as "(?i)" apply to the item.
    std::size_t k = 0;
    qsizetype itemStart = settings;
    for (; k < items.size() && items[k].Kind == TPatternItem::Setting; ++k)
        itemStart += items[k].Text.size();
    if (k + 1 >= items.size())
        return {};
    const QByteArray& item = items[k].Text;
    switch (items[k].Kind) {
    case TPatternItem::Escape: {
        const char e = item[1];
        // Classes, characters by code and control escapes; no back reference,
        // assertion, "\X", "\R", "\C" or "\K".
        if (IsAsciiAlnum(e) && !QByteArray("dDwWsShHvVNpPxotnrfeac0").contains(e))
            return {};
        break;
    }
    case TPatternItem::Class:
        break;
    case TPatternItem::Literal:
        if (QByteArray("^$|()*+?{}\\[").contains(item[0]))
            return {};
        break;
    default:
        return {};
    }
    // An unbounded repeat: "+", "*" or "{m,}", then greedy, lazy or possessive,
    // and no second one.
    TQuantifier q;
    if (items[k + 1].Kind != TPatternItem::Quantifier || ReadQuantifier(items[k + 1].Text, 0, q) < 0 ||
        !q.Max.isEmpty() || q.Min.size() > 5)
        return {};
    if (k + 2 < items.size() &&
        (items[k + 2].Kind == TPatternItem::Quantifier || items[k + 2].Text.startsWith('{')))
        return {};
    TLeadingRun run;
    run.MinCount = q.Min.toLongLong();
    run.Item = pattern.left(itemStart) + "(?:" + item + ")";
    // The rest on its own is the same expression unless it refers to the whole
    // one (recursion) or to groups by where they stand.
    QByteArray follow;
    bool alone = k + 2 < items.size();
    for (std::size_t f = k + 2; f < items.size(); ++f) {
        follow += items[f].Text;
        TGroupReference ref;
        if (items[f].Kind == TPatternItem::Escape && ReadGroupReference(items[f].Text, ref) &&
            (ref.Number == 0 || ref.Relative))
            alone = false;
    }
    if (alone)
        run.Follow = pattern.left(itemStart) + follow;
    return run;
}

namespace {

// The bytes PCRE2 itself looks for before it tries a start, as it reads them:
// a first code unit with its other case (a superset where the expression is
// case-sensitive), or the bitmap of possible first bytes. False where it
// tries every start.
bool FirstBytesOf(const TPcre2Code8& code, bool utf, std::array<bool, 256>& bytes) {
    std::uint32_t all = 0;
    pcre2_pattern_info_8(code.Code(), PCRE2_INFO_ALLOPTIONS, &all);
    if ((all & (PCRE2_ANCHORED | PCRE2_NO_START_OPTIMIZE | PCRE2_FIRSTLINE)) != 0)
        return false;
    std::uint32_t type = 0;
    pcre2_pattern_info_8(code.Code(), PCRE2_INFO_FIRSTCODETYPE, &type);
    if (type == 1) {
        std::uint32_t unit = 0;
        pcre2_pattern_info_8(code.Code(), PCRE2_INFO_FIRSTCODEUNIT, &unit);
        // Beyond ASCII the other case of a byte may come from Unicode properties.
        if (!(unit < 128 || (unit < 256 && (utf || (all & PCRE2_UCP) == 0))))
            return false;
        bytes[unit] = true;
        if (IsAsciiLetter(char(unit)))
            bytes[unit ^ 0x20] = true;
        return true;
    }
    const std::uint8_t* bits = nullptr;
    if (type == 0)
        pcre2_pattern_info_8(code.Code(), PCRE2_INFO_FIRSTBITMAP, &bits);
    if (!bits)
        return false;
    for (unsigned b = 0; b < 256; ++b)
        bytes[b] = (bits[b / 8] & (1u << (b % 8))) != 0;
    return true;
}

} // namespace

TGrepStartFilter MakeGrepStartFilter(const QByteArray& pattern, const TPcre2Code8& code, std::uint32_t options,
                                     bool utf, bool skipsLfAfterCr) {
    TGrepStartFilter filter;
    if (!code.IsCompiled())
        return filter;
    filter.HasFirstBytes = FirstBytesOf(code, utf, filter.FirstBytes);

    // The bytes the leading item takes as one character whatever follows them
    // (the end of the text, an LF or a CR: "\N" and "." do not take the CR of a
    // CR LF pair under some line-end settings), asked of PCRE2. Beyond ASCII a
    // byte is no character of its own in UTF mode: a run ends there.
    const TLeadingRun lead = ReadLeadingRun(pattern);
    TPcre2Code8 one;
    int errorCode = 0;
    if (lead.Item.isEmpty() || !one.Compile(lead.Item, options, errorCode))
        return filter;
    const TPcre2MatchData8 data(pcre2_match_data_create_8(1, nullptr));
    if (!data)
        return filter;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer_8(data.get());
    const unsigned last = utf ? 127 : 255;
    for (unsigned b = 0; b <= last; ++b) {
        bool takes = !(skipsLfAfterCr && b == '\n');
        for (const char follower : {'\0', '\n', '\r'}) {
            if (!takes)
                break;
            const char subject[2] = {char(b), follower};
            const int rc = pcre2_match_8(one.Code(), reinterpret_cast<PCRE2_SPTR8>(subject), follower ? 2 : 1, 0,
                                         PCRE2_ANCHORED, data.get(), nullptr);
            takes = rc > 0 && ovector[0] == 0 && ovector[1] == 1;
        }
        filter.RunBytes[b] = takes;
        filter.RunLed = filter.RunLed || takes;
    }
    filter.MinCount = lead.MinCount;
    TPcre2Code8 follow;
    filter.HasFollowBytes = filter.RunLed && !lead.Follow.isEmpty() &&
                            follow.Compile(lead.Follow, options, errorCode) &&
                            FirstBytesOf(follow, utf, filter.FollowBytes);
    return filter;
}

} // namespace trawlex

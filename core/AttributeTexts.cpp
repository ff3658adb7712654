/*
 * Turns a file attribute bit mask into text: either a comma-separated list of names or a run of
 * single letters, each read from a fixed table of flags. The output follows the table order, not
 * the bit order, and bits missing from a table add nothing.
 */
#include "core/AttributeTexts.h"

#include "platform/WinTypes.h"

namespace trawlex {

namespace {

struct TAttributeName {
    std::uint32_t Flag;
    const char* Name;
};

constexpr TAttributeName AttributeNames[] = {
    {FILE_ATTRIBUTE_ARCHIVE, "Archive"},
    {FILE_ATTRIBUTE_HIDDEN, "Hidden"},
    {FILE_ATTRIBUTE_READONLY, "Read-Only"},
    {FILE_ATTRIBUTE_SYSTEM, "System"},
    {FILE_ATTRIBUTE_DIRECTORY, "Directory"},
    {FILE_ATTRIBUTE_COMPRESSED, "Compressed"},
    {FILE_ATTRIBUTE_ENCRYPTED, "Encrypted"},
    {FILE_ATTRIBUTE_NORMAL, "Normal"},
    {FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, "Not Indexed"},
    {FILE_ATTRIBUTE_OFFLINE, "Offline"},
    {FILE_ATTRIBUTE_REPARSE_POINT, "Reparse Point"},
    {FILE_ATTRIBUTE_SPARSE_FILE, "Sparse File"},
    {FILE_ATTRIBUTE_TEMPORARY, "Temporary"},
    {FILE_ATTRIBUTE_INTEGRITY_STREAM, "Integrity"},
    {FILE_ATTRIBUTE_VIRTUAL, "Virtual"},
    {FILE_ATTRIBUTE_NO_SCRUB_DATA, "No Scrub Data"},
    {FILE_ATTRIBUTE_RECALL_ON_OPEN, "Recall On Open"},
    {FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS, "Recall On Data Access"},
};

struct TAttributeLetter {
    std::uint32_t Flag;
    char Letter;
};

// Only thirteen flags have a letter; the other flags named above produce no letter.
constexpr TAttributeLetter AttributeLetters[] = {
    {FILE_ATTRIBUTE_ARCHIVE, 'A'},
    {FILE_ATTRIBUTE_HIDDEN, 'H'},
    {FILE_ATTRIBUTE_READONLY, 'R'},
    {FILE_ATTRIBUTE_SYSTEM, 'S'},
    {FILE_ATTRIBUTE_DIRECTORY, 'D'},
    {FILE_ATTRIBUTE_COMPRESSED, 'C'},
    {FILE_ATTRIBUTE_ENCRYPTED, 'E'},
    {FILE_ATTRIBUTE_NORMAL, 'N'},
    {FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, 'I'},
    {FILE_ATTRIBUTE_OFFLINE, 'O'},
    {FILE_ATTRIBUTE_REPARSE_POINT, 'J'},
    {FILE_ATTRIBUTE_SPARSE_FILE, 'P'},
    {FILE_ATTRIBUTE_TEMPORARY, 'T'},
};

} // namespace

// Each set flag adds a comma and its name, and the leading comma is then dropped: ARCHIVE | HIDDEN
// gives ",Archive,Hidden" and then "Archive,Hidden". A mask with no listed bit gives an empty
// text.
QString AttributesToNames(std::uint32_t attr) {
    QString names;
    for (const auto& entry : AttributeNames)
        if (attr & entry.Flag)
            names += QLatin1Char(',') + QLatin1String(entry.Name);
    if (names.startsWith(QLatin1Char(',')))
        names.remove(0, 1);
    return names;
}

QString AttributesToLetters(std::uint32_t attr) {
    // Zero gives "-", but a nonzero mask with only unlisted bits gives an empty text.
    if (attr == 0)
        return QStringLiteral("-");
    QString letters;
    for (const auto& entry : AttributeLetters)
        if (attr & entry.Flag)
            letters += QLatin1Char(entry.Letter);
    return letters;
}

} // namespace trawlex

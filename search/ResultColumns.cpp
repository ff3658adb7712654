/*
 * Turns one result record into what each column of the result list shows: a fixed table of
 * caption, width, alignment and first-start visibility, the cell text, the hover hint and the font
 * tint. Small helpers pull single parts out of the record (folder part, name part, extension, tag
 * fields, numeric tag year, date), and ColumnText dispatches on the column index to them. A column
 * added to the enum therefore needs an entry in the table and a case in ColumnText. Every function
 * here is stateless and only reads the record it is given.
 */
#include "search/ResultColumns.h"

#include "core/AttributeTexts.h"
#include "core/ID3v1Tags.h"
#include "core/LineFiles.h"
#include "core/LocaleFormats.h"
#include "platform/FileTimes.h"

namespace trawlex {

namespace {

// Indexed by the column enum, so the entries must stay in enum order; the array bound is
// ResultColumnCount, so a column added to the enum also needs an entry here.
const TResultColumnInfo ColumnTable[ResultColumnCount] = {
    {"Full Filename", 400, false, true}, {"Extension", 65, false, false},
    {"DOS Filename", 100, false, false}, {"Size (bytes)", 100, true, true},
    {"Attributes", 70, false, true},     {"Created", 150, false, true},
    {"Modified", 150, false, true},      {"Accessed", 150, false, false},
    {"Streams", 50, true, false},        {"Hash", 150, false, false},
    {"Version", 100, false, false},      {"MP3 Title", 100, false, false},
    {"MP3 Artist", 100, false, false},   {"MP3 Album", 100, false, false},
    {"MP3 Year", 50, false, false},      {"MP3 Comment", 100, false, false},
    {"MP3 Genre", 75, false, false},     {"Filename", 75, false, false},
    {"Path", 250, false, false},
};

// A tag text field: 8-bit characters up to the first zero byte, untrimmed.
QString TagField(const char* field, std::size_t size) {
    // The scan stops at the field's own size when no zero byte is found, so a field filled to its
    // last byte is read whole and never past its end.
    std::size_t length = 0;
    while (length < size && field[length] != '\0')
        ++length;
    // Latin-1 maps each byte to the code point of the same value, so no byte is dropped or
    // rejected.
    return QString::fromLatin1(field, qsizetype(length));
}

} // namespace

const TResultColumnInfo& ResultColumnInfo(int column) {
    // Any out-of-range index, including -1 for "no column", falls back to the first entry instead
    // of reading outside the table.
    return ColumnTable[column >= 0 && column < ResultColumnCount ? column : 0];
}

QString FileTimeToDisplayText(FILETIME fileTime) {
    // A local file time beyond the largest one is refused, as the system's
    // conversion does. Held as UTC: the wall-clock value must not be moved by
    // the local zone's rules.
    return FormatDateTimeText(FileTimeToLocalWallClock(fileTime));
}

bool RowIsFolder(const TTreeData* aData) {
    // Only the directory bit decides; other attribute bits such as compressed or hidden play no
    // part.
    return (aData->Attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

QStringView RowFolderPart(const TTreeData* aData) {
    return aData->Filename.Folder();
}

QStringView RowNamePart(const TTreeData* aData) {
    // A folder row has no name part, and so also no extension.
    if (RowIsFolder(aData))
        return {};
    return aData->Filename.Name();
}

QStringView RowExtension(const TTreeData* aData) {
    const QStringView name = RowNamePart(aData);
    // The last dot wins: "a.tar.gz" gives ".gz", ".profile" gives the whole name, and a name
    // without a dot gives an empty view.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QStringView() : name.mid(dot);
}

QString RowTagText(const TTreeData* data, int column) {
    const TID3v1Tag* tag = data->MP3.get();
    // Without a parsed tag, every tag column is empty rather than showing blanks.
    if (!tag)
        return QString();
    switch (column) {
    case RC_MP3Title:
        return TagField(tag->Title, sizeof tag->Title);
    case RC_MP3Artist:
        return TagField(tag->Artist, sizeof tag->Artist);
    case RC_MP3Album:
        return TagField(tag->Album, sizeof tag->Album);
    case RC_MP3Year:
        return TagField(tag->Year, sizeof tag->Year);
    case RC_MP3Comment:
        return TagField(tag->Comment, sizeof tag->Comment);
    case RC_MP3Genre:
        // The genre field is looked up through ID3v1GenreName instead of being read as characters.
        return ID3v1GenreName(tag->Genre);
    default:
        return QString();
    }
}

int RowTagYear(const TTreeData* data) {
    const TID3v1Tag* tag = data->MP3.get();
    if (!tag)
        return 0;
    const QString text = TagField(tag->Year, sizeof tag->Year);
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // A field of only blanks, or only a sign, has no digits and gives 0, the same as an unreadable
    // year.
    if (i == text.size())
        return 0;
    int value = 0;
    for (; i < text.size(); ++i) {
        // Any non-digit after the number, trailing blanks included, makes the whole year 0: "
        // 1999" gives 1999, "199 " and "19a9" give 0, and " -12" gives -12.
        if (text[i] < u'0' || text[i] > u'9')
            return 0;
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return negative ? -value : value;
}

FILETIME RowDate(const TTreeData* aData, int aColumn) {
    // Any column other than RC_Created and RC_Modified yields the access time, so callers should
    // pass only a date column.
    return aColumn == RC_Created ? aData->TimeCreation
                                 : (aColumn == RC_Modified ? aData->TimeLastWrite : aData->TimeLastAccess);
}

QString ColumnText(const TTreeData* aData, int aColumn) {
    // Column -1 is accepted and shows the full name, like column 0; columns from ResultColumnCount
    // up are empty.
    if (!aData || aColumn >= ResultColumnCount)
        return QString();
    switch (aColumn) {
    case -1:
    case RC_FullFilename:
        return aData->Filename.ToString();
    case RC_Extension:
        return RowExtension(aData).toString();
    case RC_DOSFilename:
        return aData->DOSFilename;
    case RC_Size:
        // Details that could not be read are unknown, not zero.
        if ((RowIsFolder(aData) && aData->CachedSize <= 0) || aData->DetailsUnknown)
            return QString();
        // A file whose size is 0 or negative shows "0", while a folder shows its size only when
        // the cached value is positive; for example, 1234567 goes through FormatNumber0.
        return aData->CachedSize > 0 ? FormatNumber0(double(aData->CachedSize)) : QStringLiteral("0");
    case RC_Attributes:
        return AttributesToLetters(aData->Attr);
    case RC_Created:
    case RC_Modified:
    case RC_Accessed:
        // All three date columns go blank when details are unknown, so an unread time is never
        // shown as a real date.
        return aData->DetailsUnknown ? QString() : FileTimeToDisplayText(RowDate(aData, aColumn));
    case RC_Streams:
        return QString::number(aData->Streams);
    case RC_Hash:
        return aData->Hash;
    case RC_Version:
        return aData->Version;
    case RC_MP3Title:
    case RC_MP3Artist:
    case RC_MP3Album:
    case RC_MP3Year:
    case RC_MP3Comment:
    case RC_MP3Genre:
        return RowTagText(aData, aColumn);
    case RC_Filename:
        return RowNamePart(aData).toString();
    case RC_Path:
        return RowFolderPart(aData).toString();
    default:
        return QString();
    }
}

QString ColumnHint(const TTreeData* aData, int aColumn) {
    if (!aData)
        return QString();
    QString hint;
    if (aColumn == RC_FullFilename) {
        hint = aData->Filename.ToString();
    } else if (aColumn == RC_Attributes) {
        hint = AttributesToNames(aData->Attr);
    } else if (aColumn == RC_Size) {
        // For example, 5,000,000 bytes gives about 4882.81 KiB and 4.77 MiB; 0.0047 GiB is under
        // the 0.009 threshold, so no unit is listed that would read as zero.
        const double size = double(aData->CachedSize);
        const double kib = size / 1024.0;
        const double mib = size / 1048576.0;
        const double gib = size / 1073741824.0;
        if (kib > 0.009) {
            hint = FormatNumber2(kib) + QStringLiteral(" KiB");
            if (mib > 0.009) {
                hint += QStringLiteral("\r\n") + FormatNumber2(mib) + QStringLiteral(" MiB");
                if (gib > 0.009)
                    hint += QStringLiteral("\r\n") + FormatNumber2(gib) + QStringLiteral(" GiB");
            }
        }
    }
    return TrimControls(hint);
}

TTextTint ColumnTint(const TTreeData* aData, int aColumn) {
    // Only the two name columns are tinted. The compressed bit is tested first, so a file with
    // both bits set shows the compressed tint.
    if (!aData || (aColumn != RC_FullFilename && aColumn != RC_DOSFilename))
        return TTextTint::Default;
    if (aData->Attr & FILE_ATTRIBUTE_COMPRESSED)
        return TTextTint::Compressed;
    if (aData->Attr & FILE_ATTRIBUTE_ENCRYPTED)
        return TTextTint::Encrypted;
    return TTextTint::Default;
}

} // namespace trawlex

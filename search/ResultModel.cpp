/*
 * Presents a TResultRows store to Qt item views as a flat table of ResultColumnCount columns. The
 * model registers itself as the store's listener for its own lifetime. It turns each report
 * (reset, insert, remove, move, row change, sort and column state) into the matching
 * QAbstractItemModel call or signal, so the store decides when views learn of rows. Texts and
 * hints come straight from the store; this class adds the shade and tint colours, the alignment,
 * and icons looked up by extension. Icons are cached per extension key and in each record's Icon
 * field, and row counts follow the store's announced rows rather than all the rows it holds.
 */
#include "search/ResultModel.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMimeDatabase>

#include "platform/PathCodec.h"

namespace trawlex {

namespace {

// Theme icons need a QGuiApplication; under a plain QCoreApplication, or with no application at
// all, this is false and no icon is looked up.
bool HaveGuiApplication() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

// Once registered, every later change in the store reaches the views through this model; the store
// must live longer because the destructor still calls it.
TResultModel::TResultModel(TResultRows& aRows, QObject* parent) : QAbstractTableModel(parent), FRows(aRows) {
    FRows.SetListener(this);
}

TResultModel::~TResultModel() {
    // Unregisters so the store makes no further calls into a destroyed model.
    FRows.SetListener(nullptr);
}

// ---- What the store reports

void TResultModel::BeginResetRows() {
    beginResetModel();
}

void TResultModel::EndResetRows() {
    endResetModel();
}

void TResultModel::BeginInsertRows(int aFirst, int aLast) {
    beginInsertRows(QModelIndex(), aFirst, aLast);
}

void TResultModel::EndInsertRows() {
    endInsertRows();
}

void TResultModel::BeginRemoveRows(int aFirst, int aLast) {
    beginRemoveRows(QModelIndex(), aFirst, aLast);
}

void TResultModel::EndRemoveRows() {
    endRemoveRows();
}

// A sort keeps the row count but reorders rows, so it is reported as a layout change; the
// persistent indexes (selection, current row) are saved here to be remapped in EndMoveRows.
void TResultModel::BeginMoveRows() {
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    FMovingIndexes = persistentIndexList();
}

// aNewRowOf[old row] is the row's new place, e.g. {1, 2, 0} sends old row 0 to row 1 and old row 2
// to row 0; each saved index keeps its column and follows its row, and one whose row lies outside
// the map becomes invalid.
void TResultModel::EndMoveRows(const std::vector<int>& aNewRowOf) {
    if (!FMovingIndexes.isEmpty()) {
        QModelIndexList to;
        to.reserve(FMovingIndexes.size());
        for (const QModelIndex& old : FMovingIndexes)
            to.append(old.isValid() && std::size_t(old.row()) < aNewRowOf.size()
                          ? index(aNewRowOf[std::size_t(old.row())], old.column())
                          : QModelIndex());
        changePersistentIndexList(FMovingIndexes, to);
        FMovingIndexes.clear();
    }
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TResultModel::RowsChanged(int aFirst, int aLast) {
    // One signal covers the whole range and every column, so views refresh texts, colours and
    // icons together.
    Q_EMIT dataChanged(index(aFirst, 0), index(aLast, ResultColumnCount - 1));
}

void TResultModel::SortStateChanged(int aColumn, Qt::SortOrder aOrder) {
    Q_EMIT SortChanged(aColumn, aOrder);
}

void TResultModel::ColumnVisibilitySet(int aColumn, bool aVisible) {
    Q_EMIT ColumnVisibilityChanged(aColumn, aVisible);
}

// ---- Colours

QColor TResultModel::RowBackground(int aRow) const {
    // Only the store's duplicate shading picks a colour; the invalid QColor of a normal row makes
    // data() return no background, so the view's own colour is used.
    switch (FRows.RowShade(aRow)) {
    case TRowShade::Dark:
        return ShadeDarkColor;
    case TRowShade::Light:
        return ShadeLightColor;
    default:
        return QColor();
    }
}

QColor TResultModel::PaintTextColor(const TTreeData* aData, int aColumn) {
    // The compressed and encrypted tints map to the fixed colours from the header; every other
    // tint gives the default colour.
    switch (TResultRows::TextTint(aData, aColumn)) {
    case TTextTint::Compressed:
        return CompressedTextColor;
    case TTextTint::Encrypted:
        return EncryptedTextColor;
    default:
        return QColor();
    }
}

// ---- Icons

void TResultModel::SetShowIcons(bool aShow) {
    // An unchanged setting returns early, so no needless repaint is requested.
    if (FShowIcons == aShow)
        return;
    FShowIcons = aShow;
    // Has the store report all announced rows as changed, so views ask for every cell's decoration
    // again.
    FRows.AllRowsChanged();
}

void TResultModel::SetFallbackIcons(const QIcon& aFileIcon, const QIcon& aFolderIcon) {
    FFallbackFileIcon = aFileIcon;
    FFallbackFolderIcon = aFolderIcon;
}

// Only the two name columns carry icons.
int TResultModel::GetImageIndex(int aRow, int aColumn) const {
    if (!FShowIcons || (aColumn != RC_FullFilename && aColumn != RC_Filename))
        return -1;
    TTreeData* data = FRows.RowData(aRow);
    if (!data)
        return -1;
    // -2 in the record marks a row whose icon was never looked up; an exception thrown during the
    // lookup leaves -1 in its place.
    if (data->Icon == -2) {
        // A failed lookup is stored too, so it is not tried again.
        try {
            data->Icon = FileIconIndex(data->Filename, data->Attr);
        } catch (...) {
            data->Icon = -1;
        }
    }
    return data->Icon;
}

// Icons are shared by key, so all rows with the same extension reuse one FIcons entry.
int TResultModel::FileIconIndex(const QString& aFileName, std::uint32_t aAttr) const {
    if (!FShowIcons || !HaveGuiApplication())
        return -1;
    // Only the attributes and the extension count, as a pseudo name would.
    const bool folder = (aAttr & FILE_ATTRIBUTE_DIRECTORY) != 0;
    QString key;
    if (folder) {
        key = QStringLiteral("/");
    } else {
        // The part after the last path delimiter (the whole text when there is none); a name
        // ending in Photo.JPG gives the key .jpg, and a name without a dot gives the empty key.
        const QStringView name = QStringView(aFileName).mid(aFileName.lastIndexOf(PathDelim) + 1);
        const qsizetype dot = name.lastIndexOf(u'.');
        key = dot < 0 ? QString() : name.mid(dot).toString().toLower();
    }
    // Misses are cached as well: a key whose lookup found no icon maps to -1.
    const auto cached = FIconByKey.constFind(key);
    if (cached != FIconByKey.constEnd())
        return cached.value();

    QIcon icon;
    if (folder) {
        icon = QIcon::fromTheme(QStringLiteral("folder"));
        if (icon.isNull())
            icon = FFallbackFolderIcon;
    } else {
        // Built on first use and shared by every later call.
        static const QMimeDatabase mimeDatabase;
        // The database takes names as Qt decodes them from the file system:
        // the name's bytes go back through our codec first. A name no file
        // can carry gets no extension. By name alone: no file is opened.
        const QByteArray bytes = key.isEmpty() ? QByteArray() : EncodeFileName(QStringLiteral("x") + key);
        const QList<QMimeType> types = bytes.isEmpty()
                                           ? QList<QMimeType>()
                                           : mimeDatabase.mimeTypesForFileName(QFile::decodeName(bytes));
        // When nothing matches by name, the generic binary type supplies the icon names.
        const QMimeType type = types.isEmpty()
                                   ? mimeDatabase.mimeTypeForName(QStringLiteral("application/octet-stream"))
                                   : types.first();
        // Tries the type's own icon, then its generic one, then the fallback from
        // SetFallbackIcons; with no fallback set the icon stays null and the key maps to -1.
        icon = QIcon::fromTheme(type.iconName());
        if (icon.isNull())
            icon = QIcon::fromTheme(type.genericIconName());
        if (icon.isNull())
            icon = FFallbackFileIcon;
    }
    int result = -1;
    if (!icon.isNull()) {
        // An icon's index is its position in FIcons; entries are only ever appended, so earlier
        // indexes stay valid.
        result = int(FIcons.size());
        FIcons.push_back(icon);
    }
    FIconByKey.insert(key, result);
    return result;
}

QIcon TResultModel::IconAt(int aIndex) const {
    // Indexes out of range, -1 included, give a null icon.
    return aIndex >= 0 && aIndex < int(FIcons.size()) ? FIcons[std::size_t(aIndex)] : QIcon();
}

// ---- QAbstractItemModel

int TResultModel::rowCount(const QModelIndex& parent) const {
    // Rows added during a bulk update stay hidden until the store announces them, so views never
    // ask for a row they were not told about.
    return parent.isValid() ? 0 : FRows.AnnouncedRowCount();
}

int TResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ResultColumnCount;
}

QVariant TResultModel::data(const QModelIndex& index, int role) const {
    // Rows past the announced count are treated as absent.
    if (!index.isValid() || index.row() >= FRows.AnnouncedRowCount())
        return QVariant();
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return FRows.GetText(row, column);
    case Qt::ToolTipRole: {
        const QString hint = TResultRows::GetHint(FRows.RowData(row), column);
        // An empty hint becomes no value, so the view shows no tooltip.
        return hint.isEmpty() ? QVariant() : QVariant(hint);
    }
    case Qt::TextAlignmentRole:
        return int((ResultColumnInfo(column).RightAligned ? Qt::AlignRight : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    case Qt::BackgroundRole: {
        const QColor color = RowBackground(row);
        return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::ForegroundRole: {
        const QColor color = PaintTextColor(FRows.RowData(row), column);
        return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::DecorationRole: {
        const int icon = GetImageIndex(row, column);
        return icon >= 0 ? QVariant(IconAt(icon)) : QVariant();
    }
    default:
        return QVariant();
    }
}

QVariant TResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ResultColumnCount)
        return QVariant();
    const TResultColumnInfo& info = ResultColumnInfo(section);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // The caption doubles as the header's tooltip.
        return QString::fromLatin1(info.Caption);
    case Qt::TextAlignmentRole:
        return int((info.RightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    // The first click on any header sorts ascending.
    case Qt::InitialSortOrderRole:
        return int(Qt::AscendingOrder);
    default:
        return QVariant();
    }
}

Qt::ItemFlags TResultModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Rows can be selected but not edited, and no item has children.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace trawlex

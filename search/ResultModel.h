#pragma once
// The item model over the result rows for the list view vtFiles: texts,
// hints and shading come from the row store as they are; this adds what
// only a screen needs: icons by extension, colours and alignment.

#include <vector>

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QIcon>
#include <QString>

#include "search/ResultRows.h"

namespace trawlex {

inline const QColor ShadeLightColor = QColor(0xFF, 0xD9, 0x88);
inline const QColor ShadeDarkColor = QColor(0xCC, 0xA6, 0x55);
inline const QColor CompressedTextColor = QColor(0x00, 0x00, 0xFF);
inline const QColor EncryptedTextColor = QColor(0x00, 0x80, 0x00);

class TResultModel : public QAbstractTableModel, private TResultRowsListener {
    Q_OBJECT

public:
    // The rows must outlive the model.
    explicit TResultModel(TResultRows& aRows, QObject* parent = nullptr);
    ~TResultModel() override;

    TResultRows& Rows() const { return FRows; }

    // The row's background: the shade colour of a duplicate, invalid for normal.
    QColor RowBackground(int aRow) const;
    // Font colour of a cell of a row that is not selected; invalid for the default.
    static QColor PaintTextColor(const TTreeData* aData, int aColumn);

    // ---- Icons, by extension only (the disk is never touched).
    // Icons are shown only while switched on.
    bool ShowIcons() const { return FShowIcons; }
    void SetShowIcons(bool aShow);
    // Icons for when the desktop's icon theme has none.
    void SetFallbackIcons(const QIcon& aFileIcon, const QIcon& aFolderIcon);
    // The cached icon index of the row in columns 0 and 17 (fetched on first
    // request); -1 when there is none, no icons are shown or another column.
    int GetImageIndex(int aRow, int aColumn) const;
    // The icon index for a name and its attributes; -1 when there is none
    // or no icons are shown.
    int FileIconIndex(const QString& aFileName, std::uint32_t aAttr) const;
    QIcon IconAt(int aIndex) const;

    // ---- QAbstractItemModel.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    void SortChanged(int aColumn, Qt::SortOrder aOrder);
    void ColumnVisibilityChanged(int aColumn, bool aVisible);

private:
    void BeginResetRows() override;
    void EndResetRows() override;
    void BeginInsertRows(int aFirst, int aLast) override;
    void EndInsertRows() override;
    void BeginRemoveRows(int aFirst, int aLast) override;
    void EndRemoveRows() override;
    void BeginMoveRows() override;
    void EndMoveRows(const std::vector<int>& aNewRowOf) override;
    void RowsChanged(int aFirst, int aLast) override;
    void SortStateChanged(int aColumn, Qt::SortOrder aOrder) override;
    void ColumnVisibilitySet(int aColumn, bool aVisible) override;

    TResultRows& FRows;
    QModelIndexList FMovingIndexes;

    bool FShowIcons = false;
    QIcon FFallbackFileIcon;
    QIcon FFallbackFolderIcon;
    mutable std::vector<QIcon> FIcons;
    mutable QHash<QString, int> FIconByKey;
};

} // namespace trawlex

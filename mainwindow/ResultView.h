#pragma once
// The result list control vtFiles: a flat tree view over the result list
// model with a sortable header, F5 keys, incremental search, double click,
// hints and path-wise shortening of long names.

#include <QPoint>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>

#include "core/TreeData.h"
#include "search/KeyboardSearch.h"

namespace trawlex {

class TResultModel;
class TResultRows;

// What the list needs of the window that owns it.
class TResultViewHost {
public:
    virtual ~TResultViewHost() = default;
    virtual void SetStatusText(const QString& aText) = 0;
    virtual void ResetStatus() = 0;
    // The slow-search flag of the current search description.
    virtual bool SlowSearch() const = 0;
    // Starts a search (refused while a search or a job runs).
    virtual bool RunSearch(bool aSlowSearch) = 0;
    virtual void QuickRefresh() = 0;
    // Opens a file or folder with its associated program.
    virtual void ShellOpen(const QString& aFileName, const QString& aParameters) = 0;
    // The mouse moved over the list with the buttons held; True when a drag
    // of the selected files started (the list then does nothing more).
    virtual bool FilesMouseMove(Qt::MouseButtons aButtons, Qt::KeyboardModifiers aModifiers, const QPoint& aPos) {
        (void)aButtons;
        (void)aModifiers;
        (void)aPos;
        return false;
    }
    // A button was released over the list.
    virtual void FilesMouseUp(Qt::MouseButton aButton, Qt::KeyboardModifiers aModifiers, const QPoint& aPos) {
        (void)aButton;
        (void)aModifiers;
        (void)aPos;
    }
    // The Menu key or Shift+F10 in the list.
    virtual void FilesContextKey() {}
};

// Distance along either axis from the press at which a drag starts.
inline constexpr int DragThreshold = 10;
// Whether a move starts a drag out of the list: exactly the left or exactly
// the right button held, no Shift, Ctrl or Alt, 10 pixels or more from the
// press along either axis, and the pointer not above the list.
bool DragStarts(Qt::MouseButtons aButtons, Qt::KeyboardModifiers aModifiers, const QPoint& aPress,
                const QPoint& aNow);

// Paints the cells: path-wise shortening in Full Filename and Path, grid
// lines, hints with their line breaks.
class TResultDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

class TResultView : public QTreeView {
    Q_OBJECT

public:
    explicit TResultView(QWidget* parent = nullptr);

    // The model must outlive the view's use of it.
    void SetResultModel(TResultModel* aModel);
    TResultModel* ResultModel() const { return FModel; }
    // The rows under the model; nullptr without a model.
    TResultRows* Rows() const;
    void SetHost(TResultViewHost* aHost) { FHost = aHost; }

    // The row's record; nullptr for no row.
    TTreeData* RowData(const QModelIndex& aIndex) const;
    TTreeData* RowData(int aRow) const;

    // Sorts by the clicked column (left button only): a new column ascending,
    // the current column in the other direction.
    void HeaderClick(int aColumn, Qt::MouseButton aButton);
    // F5 runs the search again, Ctrl+F5 the quick refresh.
    void KeyUp(int aKey, Qt::KeyboardModifiers aModifiers);
    // Opens the focused row's file or folder.
    void DblClick();
    // Shows or hides the file icons.
    void BuildIconList(bool aShowIcons);

    // Full Filename takes the width the other visible columns leave (at least
    // its own default width) until the user sets its width; then the user's wins.
    bool NameWidthSetByUser() const { return FNameWidthSetByUser; }
    void SetNameWidthSetByUser(bool aSet);
    // Full Filename's width before anyone set it (pixels at this view's scale).
    int DefaultNameWidth() const;

    // Where the last press in the list happened: on the screen and within the list.
    QPoint ScreenPoint() const { return FScreenPoint; }
    QPoint DragPoint() const { return FDragPoint; }
    // Started by a right press: when it fires, the press was a long one.
    QTimer* ContextTimer() { return &FContextTimer; }

    // The incremental search (its timeout is the platform's keyboard input
    // interval until set otherwise).
    TKeyboardSearch& KeyboardSearch() { return FKeyboardSearch; }
    // The text typed so far for the incremental search.
    QString IncrementalText() const { return FKeyboardSearch.Text(); }
    void keyboardSearch(const QString& search) override;

protected:
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void ApplyColumns();
    void FitNameColumn();

    TResultModel* FModel = nullptr;
    TResultViewHost* FHost = nullptr;
    QPoint FScreenPoint;
    QPoint FDragPoint;
    QTimer FContextTimer;
    TKeyboardSearch FKeyboardSearch;
    bool FNameWidthSetByUser = false;
    bool FFittingName = false;
};

} // namespace trawlex

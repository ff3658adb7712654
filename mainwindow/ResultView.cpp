/*
 * Implements the result list widget and the delegate that paints its cells. TResultView is a flat
 * QTreeView over a TResultModel set through SetResultModel, which copies column widths, column
 * visibility and the sort indicator from the model's rows. The rows, not the header, hold the sort
 * state: HeaderClick sorts the rows and then copies their state back onto the header.
 * FitNameColumn widens Full Filename to fill whatever the other visible columns leave, until the
 * user resizes it; FFittingName keeps its own resizes from counting as the user's. Refresh, open,
 * drag, mouse release and the context-menu keys only act through a TResultViewHost set with
 * SetHost.
 */
#include "mainwindow/ResultView.h"

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "core/LocaleFormats.h"
#include "mainwindow/PathShortening.h"
#include "platform/ScopeExit.h"
#include "search/ResultModel.h"

namespace trawlex {

namespace {

const QColor GridColor(0xF3, 0xF3, 0xF3);
const QColor FocusedSelectionColor(0x91, 0xC2, 0xEA);
const QColor UnfocusedSelectionColor(0xCC, 0xCC, 0xCC);
// A right press starts the context timer with this interval, so the host can tell a long press by
// the timer firing.
constexpr int ContextPressMs = 500;
constexpr int MinimumListHeight = 54;

} // namespace

// aButtons is compared for equality, so two buttons held together (left plus right) never start a
// drag.
bool DragStarts(Qt::MouseButtons aButtons, Qt::KeyboardModifiers aModifiers, const QPoint& aPress,
                const QPoint& aNow) {
    if (aButtons != Qt::LeftButton && aButtons != Qt::RightButton)
        return false;
    if (aModifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return false;
    const QPoint moved = aNow - aPress;
    // Both axes below the threshold means no drag, and either axis reaching it is enough: a press
    // at (100,50) and a move to (109,58) stays put, while (110,50) passes.
    if (std::abs(moved.x()) < DragThreshold && std::abs(moved.y()) < DragThreshold)
        return false;
    // A negative y refuses the drag, so a pointer above the list's origin does not start one.
    return aNow.y() >= 0;
}

// ---- TResultDelegate

void TResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.state &= ~QStyle::State_HasFocus; // no focus rectangle
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // Only the two path columns are shortened; every other column keeps the style's own eliding.
    if (index.column() == RC_FullFilename || index.column() == RC_Path) {
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        // The margin is taken off both sides. With a text rectangle 200 wide and a focus-frame
        // margin of 2, the margin is 3 and ShortenPathText gets 194.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QFontMetrics metrics = opt.fontMetrics;
        opt.text = ShortenPathText(opt.text, textRect.width() - 2 * margin, [&metrics](const QString& text) {
            return metrics.horizontalAdvance(text);
        });
        // Without ElideNone the style could add its own ellipsis to the shortened text. A name
        // part that still does not fit is clipped instead.
        opt.textElideMode = Qt::ElideNone;
    }
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    // Saving and restoring the painter keeps the grid pen away from whatever is painted after this
    // cell.
    painter->save();
    painter->setPen(GridColor);
    // Each cell draws only its right and bottom edges, and the neighbouring cells' edges complete
    // the grid.
    painter->drawLine(opt.rect.topRight(), opt.rect.bottomRight());
    painter->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());
    painter->restore();
}

bool TResultDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Anything that is not a tooltip, or that has no event or view, is left to the base delegate.
    if (!event || !view || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // Hints keep their line breaks as CR LF; the tip shows them as lines.
    QString hint = index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
    hint.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Passing the cell's rectangle ties the tip to that cell.
    QToolTip::showText(event->globalPos(), hint, view->viewport(), option.rect);
    // An empty hint leaves the event unaccepted, so the method returns false.
    event->setAccepted(!hint.isEmpty());
    return event->isAccepted();
}

// ---- TResultView

TResultView::TResultView(QWidget* parent) : QTreeView(parent) {
    setObjectName(QStringLiteral("vtFiles"));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSortingEnabled(false); // rows are sorted only on request
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setMinimumHeight(MinimumListHeight);
    // The delegate is parented to the view, so the view owns it.
    setItemDelegate(new TResultDelegate(this));

    // The Active group gets the focused selection colour and the Inactive group the grey one, so
    // the selection dims when the list loses focus.
    QPalette colors = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colors.setColor(group, QPalette::Highlight,
                        group == QPalette::Active ? FocusedSelectionColor : UnfocusedSelectionColor);
        colors.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    colors.setColor(QPalette::Disabled, QPalette::Text, Qt::gray);
    setPalette(colors);

    QHeaderView* columns = header();
    columns->setSectionsMovable(true);
    columns->setSectionsClickable(true);
    columns->setSortIndicatorShown(true);
    columns->setStretchLastSection(false);
    columns->setHighlightSections(false);
    // Sorting is off in the view, so a header click does nothing until HeaderClick sorts the rows.
    connect(columns, &QHeaderView::sectionClicked, this,
            [this](int column) { HeaderClick(column, Qt::LeftButton); });
    // Resizes made by FitNameColumn are ignored. Any other resize of Full Filename marks it as set
    // by the user, and a resize of another column refits Full Filename.
    connect(columns, &QHeaderView::sectionResized, this, [this](int column, int, int) {
        if (FFittingName)
            return;
        if (column == RC_FullFilename)
            FNameWidthSetByUser = true;
        else
            FitNameColumn();
    });

    FContextTimer.setSingleShot(true);
    FContextTimer.setInterval(ContextPressMs);
    // The incremental search starts with the platform's keyboard input interval as its timeout.
    FKeyboardSearch.SetTimeout(QApplication::keyboardInputInterval());
}

void TResultView::SetResultModel(TResultModel* aModel) {
    // Every connection from the previous model to this view is dropped, so its signals cannot
    // reach the view once a new model is set.
    if (FModel)
        disconnect(FModel, nullptr, this, nullptr);
    FModel = aModel;
    // setModel runs before the null check, so a null model also clears the view.
    setModel(aModel);
    if (!FModel)
        return;
    FModel->SetFallbackIcons(style()->standardIcon(QStyle::SP_FileIcon),
                             style()->standardIcon(QStyle::SP_DirIcon));
    connect(FModel, &TResultModel::ColumnVisibilityChanged, this, [this](int column, bool visible) {
        setColumnHidden(column, !visible);
        FitNameColumn();
    });
    connect(FModel, &TResultModel::SortChanged, this,
            [this](int column, Qt::SortOrder order) { header()->setSortIndicator(column, order); });
    // ApplyColumns reads Rows() without a check, which is why it only runs once a model is
    // present.
    ApplyColumns();
}

TResultRows* TResultView::Rows() const {
    return FModel ? &FModel->Rows() : nullptr;
}

void TResultView::ApplyColumns() {
    // Widths are stored for 96 dpi. At 144 dpi the scale is 1.5, so a stored width of 100 becomes
    // int(150 + 0.5) = 150.
    const double scale = logicalDpiX() / 96.0;
    for (int column = 0; column < ResultColumnCount; ++column) {
        // The list's widths suit a small font; a caption that needs more
        // (e.g. "Streams" in a desktop's larger font) is not cut.
        const int width = int(ResultColumnInfo(column).Width * scale + 0.5);
        // Caption width is the text advance plus the header margin on both sides plus 2 pixels.
        const int caption =
            header()->fontMetrics().horizontalAdvance(QString::fromLatin1(ResultColumnInfo(column).Caption)) +
            2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header()) + 2;
        header()->resizeSection(column, std::max(width, caption));
        setColumnHidden(column, !Rows()->IsColumnVisible(column));
    }
    header()->setSortIndicator(Rows()->SortColumn(), Rows()->SortDirection());
    // The loop's resizeSection of Full Filename has just marked it as set by the user through the
    // sectionResized handler. This clears that mark and refits the column.
    SetNameWidthSetByUser(false);
}

int TResultView::DefaultNameWidth() const {
    return int(ResultColumnInfo(RC_FullFilename).Width * (logicalDpiX() / 96.0) + 0.5);
}

void TResultView::SetNameWidthSetByUser(bool aSet) {
    FNameWidthSetByUser = aSet;
    FitNameColumn();
}

void TResultView::FitNameColumn() {
    // Nothing is fitted while the user's width stands, while a fit is already running, without a
    // model, or while Full Filename is hidden.
    if (FNameWidthSetByUser || FFittingName || !model() || isColumnHidden(RC_FullFilename))
        return;
    int others = 0;
    for (int column = 0; column < header()->count(); ++column)
        if (column != RC_FullFilename && !isColumnHidden(column))
            others += header()->sectionSize(column);
    // Example: a viewport 900 wide with 500 taken by other columns gives 400; at 600 wide the
    // remaining 100 is below a default of 250, so 250 is used.
    const int width = std::max(DefaultNameWidth(), viewport()->width() - others);
    // An unchanged width returns early, so no resize signal is emitted.
    if (header()->sectionSize(RC_FullFilename) == width)
        return;
    // The flag is raised only around the resize, so the sectionResized handler neither marks a
    // user width nor refits again.
    FFittingName = true;
    header()->resizeSection(RC_FullFilename, width);
    FFittingName = false;
}

bool TResultView::viewportEvent(QEvent* event) {
    const bool handled = QTreeView::viewportEvent(event);
    // Also when a scroll bar comes or goes.
    if (event->type() == QEvent::Resize)
        FitNameColumn();
    return handled;
}

TTreeData* TResultView::RowData(const QModelIndex& aIndex) const {
    return aIndex.isValid() ? RowData(aIndex.row()) : nullptr;
}

TTreeData* TResultView::RowData(int aRow) const {
    return FModel ? FModel->Rows().RowData(aRow) : nullptr;
}

void TResultView::HeaderClick(int aColumn, Qt::MouseButton aButton) {
    if (!FModel || aButton != Qt::LeftButton)
        return;
    TResultRows& rows = FModel->Rows();
    // A new column always starts ascending; clicking the current column flips its direction.
    if (aColumn != rows.SortColumn())
        rows.SetResultSort(aColumn, Qt::AscendingOrder);
    else
        rows.SetResultSort(aColumn, rows.SortDirection() == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                               : Qt::AscendingOrder);
    // The header may have turned its indicator on its own; the rows decide.
    header()->setSortIndicator(rows.SortColumn(), rows.SortDirection());
    {
        // The scope guard restores the wait cursor when the block is left, including when SortRows
        // throws.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const TScopeExit busy([] { QApplication::restoreOverrideCursor(); });
        if (FHost)
            FHost->SetStatusText(QStringLiteral("Sorting %1 items...").arg(FormatNumber0(rows.RowCount())));
        rows.SortRows();
    }
    // The status is reset after the block, once the cursor is back.
    if (FHost)
        FHost->ResetStatus();
}

void TResultView::KeyUp(int aKey, Qt::KeyboardModifiers aModifiers) {
    // Only F5 does anything, and only with a host.
    if (aKey != Qt::Key_F5 || !FHost)
        return;
    // Ctrl+F5 runs the quick refresh. Plain F5 reruns the search with the current slow-search flag
    // and ignores whether the host refused it.
    if (aModifiers & Qt::ControlModifier)
        FHost->QuickRefresh();
    else
        FHost->RunSearch(FHost->SlowSearch());
}

void TResultView::DblClick() {
    // The row opened is the current index, which the base double-click handling has already moved
    // to the clicked row.
    const TTreeData* data = RowData(currentIndex());
    if (data && FHost)
        FHost->ShellOpen(data->Filename, QString());
}

void TResultView::BuildIconList(bool aShowIcons) {
    if (FModel)
        FModel->SetShowIcons(aShowIcons);
    const int size = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    // An empty size makes the view reserve no room for icons.
    setIconSize(aShowIcons ? QSize(size, size) : QSize());
    viewport()->update();
}

void TResultView::keyboardSearch(const QString& search) {
    if (!FModel || search.isEmpty())
        return;
    // The text shown in the status is what Type returns, the search text gathered so far.
    const QString& typed = FKeyboardSearch.Type(search);
    if (FHost)
        FHost->SetStatusText(QStringLiteral("Searching for %1").arg(typed));
    const QModelIndex current = currentIndex();
    // The search runs from the current row, or from row 0 when there is none. A result outside the
    // model's rows, such as a negative one, selects nothing.
    const int row = FKeyboardSearch.Find(FModel->Rows(), current.isValid() ? current.row() : 0);
    if (row < 0 || row >= model()->rowCount())
        return;
    const QModelIndex found = model()->index(row, current.isValid() ? current.column() : 0);
    // ClearAndSelect with Rows replaces the whole selection with the found row. The current column
    // is kept.
    selectionModel()->setCurrentIndex(found, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(found);
}

void TResultView::keyReleaseEvent(QKeyEvent* event) {
    // A held key repeats its presses; only the final release counts.
    if (!event->isAutoRepeat())
        KeyUp(event->key(), event->modifiers());
    QTreeView::keyReleaseEvent(event);
}

void TResultView::mousePressEvent(QMouseEvent* event) {
    // Both points are recorded before the base handler runs, so they are already set when the host
    // reads them.
    FScreenPoint = event->globalPosition().toPoint();
    FDragPoint = event->position().toPoint();
    if (event->button() == Qt::RightButton)
        FContextTimer.start();
    QTreeView::mousePressEvent(event);
}

void TResultView::mouseMoveEvent(QMouseEvent* event) {
    // When the host reports that a drag started, the base handler is skipped, so the press does
    // not go on to extend the selection.
    if (FHost && FHost->FilesMouseMove(event->buttons(), event->modifiers(), event->position().toPoint()))
        return;
    QTreeView::mouseMoveEvent(event);
}

void TResultView::mouseReleaseEvent(QMouseEvent* event) {
    // The base handler runs first, so the release has updated the view before the host acts on it.
    QTreeView::mouseReleaseEvent(event);
    if (FHost)
        FHost->FilesMouseUp(event->button(), event->modifiers(), event->position().toPoint());
}

void TResultView::contextMenuEvent(QContextMenuEvent* event) {
    // A right click shows its menu at the release, after the long press had
    // its chance; the keys open the file menu of the row (keyPressEvent).
    event->accept();
}

void TResultView::keyPressEvent(QKeyEvent* event) {
    // Shift+F10 counts only with Shift alone; Ctrl+Shift+F10 goes to the base handler, as the menu
    // keys do when there is no host.
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey && FHost) {
        event->accept();
        FHost->FilesContextKey();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TResultView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    // The base handler runs first so that currentIndex is the clicked row.
    DblClick();
}

} // namespace trawlex

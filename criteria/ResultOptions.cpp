/*
 * Builds the result-option controls and keeps them in step: the hash and duplicates-only boxes, a
 * page of miscellaneous boxes, a page listing result columns with ticks, and a warning icon.
 * ShowSettings and GrabSettings move the box states to and from TSearchSettings. The version, MP3
 * and hash boxes set the matching column ticks, and lbColsClickCheck sets the boxes back from the
 * user's column ticks. Column ticks set from code run under a QSignalBlocker, so itemChanged
 * reaches that handler only for the user's ticks. UpdateSlowdownWarning collects why a search will
 * be slow into FSlowdownWarning and shows the icon only when there is a reason; clicking it, or
 * the first mouse move over it, shows them as a hint.
 */
#include "criteria/ResultOptions.h"

#include <utility>

#include <QCheckBox>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include "core/SearchSettings.h"
#include "criteria/DriveFormHost.h"
#include "criteria/LinkLabel.h"
#include "criteria/logic/SearchDescription.h"
#include "search/ResultRows.h"

namespace trawlex {

namespace {

constexpr int WarningImageSize = 32;
// The MP3 columns are taken as the inclusive index range from RC_MP3Title to RC_MP3Genre; every
// loop over them walks this range.
constexpr int FirstMp3Column = RC_MP3Title;
constexpr int LastMp3Column = RC_MP3Genre;

// Creates a box parented to aParent and appended to aLayout.
QCheckBox* NewCheckBox(const QString& aCaption, QWidget* aParent, QLayout* aLayout) {
    auto* box = new QCheckBox(aCaption, aParent);
    aLayout->addWidget(box);
    return box;
}

} // namespace

TResultOptions::TResultOptions(TDriveFormHost& aHost, QWidget* aParent) : QObject(aParent), FHost(aHost) {
    cbHash = new QCheckBox(SHashCaption, aParent);
    cbOnlyDupes = new QCheckBox(SOnlyDupesCaption, aParent);
    cbOnlyDupes->setEnabled(false); // only with cbHash ticked
    CreateMiscPage(aParent);
    CreateColumnsPage(aParent);
    CreateWarningImage(aParent);
    const std::pair<QObject*, const char*> controls[] = {{cbHash, "cbHash"},
                                                         {cbOnlyDupes, "cbOnlyDupes"},
                                                         {tsMisc, "tsMisc"},
                                                         {cbGetVersion, "cbGetVersion"},
                                                         {cbGetMp3, "cbGetMp3"},
                                                         {cbSlowSearch, "cbSlowSearch"},
                                                         {cbShowFileIcons, "cbShowFileIcons"},
                                                         {cbDrivesAB, "cbDrivesAB"},
                                                         {hlCreateShortcut, "hlCreateShortcut"},
                                                         {tsColumns, "tsColumns"},
                                                         {lbCols, "lbCols"},
                                                         {imgWarning, "imgWarning"}};
    for (const auto& [control, name] : controls)
        control->setObjectName(QLatin1String(name));

    // toggled fires for setChecked from code as well, so these handlers also run while
    // ShowSettings or SetDuplicateBoxes set the boxes.
    connect(cbHash, &QCheckBox::toggled, this, &TResultOptions::cbHashClick);
    connect(cbOnlyDupes, &QCheckBox::toggled, this, &TResultOptions::cbOnlyDupesClick);
    connect(cbGetVersion, &QCheckBox::toggled, this, &TResultOptions::cbGetVersionClick);
    connect(cbGetMp3, &QCheckBox::toggled, this, &TResultOptions::cbGetMp3Click);
    connect(cbSlowSearch, &QCheckBox::toggled, this, &TResultOptions::cbSlowSearchClick);
    connect(cbDrivesAB, &QCheckBox::toggled, this, &TResultOptions::DrivesABClicked);
    connect(hlCreateShortcut, &TLinkLabel::clicked, this, &TResultOptions::CreateShortcutClicked);
    // Items changed by code are changed under a signal blocker, so this is the user's tick.
    connect(lbCols, &QListWidget::itemChanged, this, [this] { lbColsClickCheck(); });
    connect(lbCols, &QListWidget::itemDoubleClicked, this, [this] { lbColsDblClick(); });
}

void TResultOptions::ShowSettings(const TSearchSettings& aSettings, bool aIsAdmin, bool aShowFileIcons) {
    // HashTag marks SHA-2; any other hash type leaves tag 0, which GrabSettings reads back as MD5.
    cbHash->setChecked(aSettings.HashType != EHT_None);
    SetHashTag(aSettings.HashType == EHT_SHA2 ? HashTagSHA2 : 0);
    // Duplicates-only is ticked only together with hashing and is enabled only with it. For
    // example, MD5 with OnlyDupes gives both boxes ticked and the second one enabled.
    cbOnlyDupes->setChecked(cbHash->isChecked() && aSettings.OnlyDupes);
    cbOnlyDupes->setEnabled(cbHash->isChecked());
    cbGetVersion->setChecked(aSettings.GetVersion);
    cbGetMp3->setChecked(aSettings.GetMp3);
    // Without admin rights the slow search is forced on and the box is locked.
    cbSlowSearch->setChecked(aSettings.SlowSearch || !aIsAdmin);
    cbSlowSearch->setEnabled(aIsAdmin);
    cbDrivesAB->setChecked(aSettings.DrivesAB);
    cbShowFileIcons->setChecked(aShowFileIcons);
}

void TResultOptions::GrabSettings(TSearchSettings& aSettings, bool aEasy) const {
    // Unticked hash gives EHT_None; a ticked one gives SHA-2 when the tag is HashTagSHA2, else
    // MD5.
    aSettings.HashType = !cbHash->isChecked() ? EHT_None : HashTag() == HashTagSHA2 ? EHT_SHA2 : EHT_MD5;
    // The duplicates flag is masked by the hash type, since a disabled box may still carry its
    // tick.
    aSettings.OnlyDupes = aSettings.HashType != EHT_None && cbOnlyDupes->isChecked();
    // Easy mode writes only the two duplicate fields; the others keep the values already in
    // aSettings.
    if (aEasy)
        return;
    aSettings.GetVersion = cbGetVersion->isChecked();
    aSettings.GetMp3 = cbGetMp3->isChecked();
    aSettings.SlowSearch = cbSlowSearch->isChecked();
    aSettings.DrivesAB = cbDrivesAB->isChecked();
}

void TResultOptions::DescribeSettings(TDescriptionInput& aInput) const {
    // Raw box states, not masked the way GrabSettings masks them.
    aInput.Hash = cbHash->isChecked();
    aInput.OnlyDupes = cbOnlyDupes->isChecked();
}

TResultOptions::TDuplicateBoxes TResultOptions::DuplicateBoxes() const {
    return {cbHash->isChecked(), cbOnlyDupes->isChecked()};
}

// Sets both boxes as given, with no masking; their toggled handlers run as usual.
void TResultOptions::SetDuplicateBoxes(const TDuplicateBoxes& aBoxes) {
    cbHash->setChecked(aBoxes.Hash);
    cbOnlyDupes->setChecked(aBoxes.OnlyDupes);
}

QWidget* TResultOptions::HashBox() const {
    return cbHash;
}

QWidget* TResultOptions::OnlyDupesBox() const {
    return cbOnlyDupes;
}

QWidget* TResultOptions::MiscPage() const {
    return tsMisc;
}

QWidget* TResultOptions::ColumnsPage() const {
    return tsColumns;
}

QWidget* TResultOptions::WarningImage() const {
    return imgWarning;
}

bool TResultOptions::ShowFileIcons() const {
    return cbShowFileIcons->isChecked();
}

void TResultOptions::CreateMiscPage(QWidget* aParent) {
    tsMisc = new QWidget(aParent);
    auto* layout = new QVBoxLayout(tsMisc);
    cbGetVersion = NewCheckBox(SGetVersionCaption, tsMisc, layout);
    cbGetMp3 = NewCheckBox(SGetMp3Caption, tsMisc, layout);
    cbSlowSearch = NewCheckBox(SSlowSearchCaption, tsMisc, layout);
    cbShowFileIcons = NewCheckBox(SShowFileIconsCaption, tsMisc, layout);
    cbDrivesAB = NewCheckBox(SDrivesABCaption, tsMisc, layout);
    // Linux has no drives A and B; the choice is kept (and "-drivesab" read)
    // so saved searches keep their value, but no one is offered it.
    cbDrivesAB->hide();
    hlCreateShortcut = new TLinkLabel(SCreateShortcutCaption, tsMisc);
    layout->addWidget(hlCreateShortcut);
    layout->addStretch(1);
}

void TResultOptions::CreateColumnsPage(QWidget* aParent) {
    tsColumns = new QWidget(aParent);
    auto* layout = new QVBoxLayout(tsColumns);
    lbCols = new QListWidget(tsColumns);
    lbCols->setToolTip(SColumnsHint);
    lbCols->setSelectionMode(QAbstractItemView::SingleSelection);
    // The rows' boxes would touch each other without it.
    lbCols->setSpacing(1);
    layout->addWidget(lbCols);
}

void TResultOptions::CreateWarningImage(QWidget* aParent) {
    imgWarning = new QLabel(aParent);
    imgWarning->setFixedSize(WarningImageSize, WarningImageSize);
    imgWarning->setAlignment(Qt::AlignCenter);
    imgWarning->setMouseTracking(true); // moves without a button pressed
    QSizePolicy policy = imgWarning->sizePolicy();
    // The layout keeps the icon's space while it is hidden, so nothing moves when the icon
    // appears.
    policy.setRetainSizeWhenHidden(true);
    imgWarning->setSizePolicy(policy);
    RefreshWarningPicture();
    imgWarning->hide(); // no reasons until they are first counted
    // This object filters the icon's events; see eventFilter.
    imgWarning->installEventFilter(this);
}

void TResultOptions::RefreshWarningPicture() {
    // The theme's warning icon is used when there is one, with the style's standard icon as
    // fallback.
    const QIcon fallback =
        imgWarning->style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, imgWarning);
    const QIcon icon = QIcon::fromTheme(QStringLiteral("dialog-warning"), fallback);
    // Drawn at the label's device pixel ratio, so it stays sharp on high-density screens.
    imgWarning->setPixmap(
        icon.pixmap(QSize(WarningImageSize, WarningImageSize), imgWarning->devicePixelRatioF()));
}

bool TResultOptions::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aWatched == imgWarning) {
        switch (aEvent->type()) {
        case QEvent::MouseMove:
            imgWarningMouseMove();
            break;
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(aEvent);
            // A click counts only when the left button is released inside the icon, so a press
            // dragged off it does nothing.
            if (mouse->button() == Qt::LeftButton && imgWarning->rect().contains(mouse->position().toPoint()))
                imgWarningClick();
            break;
        }
        case QEvent::Show: // on the screen it is drawn on, at that screen's pixel ratio
        case QEvent::StyleChange:
            RefreshWarningPicture();
            break;
        default:
            break;
        }
    }
    // Events are passed on, never consumed.
    return QObject::eventFilter(aWatched, aEvent);
}

// Under a blocker, so filling the list runs no lbColsClickCheck.
void TResultOptions::FillColumns(const QStringList& aCaptions, const QList<bool>& aVisible) {
    const QSignalBlocker blocker(lbCols);
    lbCols->clear();
    for (qsizetype i = 0; i < aCaptions.size(); ++i) {
        auto* item = new QListWidgetItem(aCaptions[i]);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // A caption with no visibility entry starts unticked. For example, three captions and
        // visibility {true} give ticked, unticked, unticked.
        item->setCheckState(i < aVisible.size() && aVisible[i] ? Qt::Checked : Qt::Unchecked);
        lbCols->addItem(item);
    }
}

QList<bool> TResultOptions::ColumnTicks() const {
    QList<bool> ticks;
    ticks.reserve(lbCols->count());
    for (int i = 0; i < lbCols->count(); ++i)
        ticks.append(lbCols->item(i)->checkState() == Qt::Checked);
    return ticks;
}

bool TResultOptions::ColumnTicked(int aColumn) const {
    // An index out of range gives a null item and so false.
    const QListWidgetItem* item = lbCols->item(aColumn);
    return item && item->checkState() == Qt::Checked;
}

void TResultOptions::SetColumnTick(int aColumn, bool aTicked) {
    QListWidgetItem* item = lbCols->item(aColumn);
    // An index out of range is ignored.
    if (!item)
        return;
    // A tick set here is no user's tick.
    const QSignalBlocker blocker(lbCols);
    item->setCheckState(aTicked ? Qt::Checked : Qt::Unchecked);
}

bool TResultOptions::AnyMp3ColumnTicked() const {
    for (int column = FirstMp3Column; column <= LastMp3Column; ++column)
        if (ColumnTicked(column))
            return true;
    return false;
}

void TResultOptions::EnsureHashColumn() {
    // Never unticks the column.
    if (cbHash->isChecked() || cbOnlyDupes->isChecked())
        SetColumnTick(RC_Hash, true);
}

void TResultOptions::cbHashClick() {
    EnsureHashColumn();
    // Unticking the hash box leaves duplicates-only ticked but disabled; GrabSettings masks it by
    // the hash type.
    cbOnlyDupes->setEnabled(cbHash->isChecked());
    FHost.UpdateDescription();
    UpdateSlowdownWarning();
}

void TResultOptions::cbOnlyDupesClick() {
    EnsureHashColumn();
    FHost.UpdateDescription();
}

void TResultOptions::cbGetVersionClick() {
    // The version column follows the box both ways.
    SetColumnTick(RC_Version, cbGetVersion->isChecked());
    FHost.UpdateDescription();
    UpdateSlowdownWarning();
}

void TResultOptions::cbGetMp3Click() {
    // Unticking clears every MP3 column. Ticking ticks all of them only when none is ticked, so a
    // subset the user picked survives.
    if (!cbGetMp3->isChecked()) {
        for (int column = FirstMp3Column; column <= LastMp3Column; ++column)
            SetColumnTick(column, false);
    } else if (!AnyMp3ColumnTicked()) {
        for (int column = FirstMp3Column; column <= LastMp3Column; ++column)
            SetColumnTick(column, true);
    }
    FHost.UpdateDescription();
    UpdateSlowdownWarning();
}

// Slow search affects only the warning, not the columns.
void TResultOptions::cbSlowSearchClick() {
    UpdateSlowdownWarning();
}

void TResultOptions::lbColsClickCheck() {
    // Skipped while the host initializes, as the column list is then still being set up.
    if (FHost.Initializing())
        return;
    if (!ColumnTicked(RC_Hash)) {
        // Unticks duplicates-only before hashing; the handlers these calls trigger act on the
        // column as explained below.
        cbOnlyDupes->setChecked(false);
        cbHash->setChecked(false);
        // Unticking duplicates-only while cbHash is still ticked ticked the
        // column again; the user unticked it, so it ends unticked.
        SetColumnTick(RC_Hash, false);
    }
    // The boxes follow the columns. The box handlers these setChecked calls trigger find the
    // columns already matching, so they change no tick.
    cbGetMp3->setChecked(AnyMp3ColumnTicked());
    cbGetVersion->setChecked(ColumnTicked(RC_Version));
}

void TResultOptions::lbColsDblClick() {
    QListWidgetItem* item = lbCols->currentItem();
    if (!item)
        return;
    // The toggle runs under a blocker, so lbColsClickCheck does not run for a double click.
    const QSignalBlocker blocker(lbCols);
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void TResultOptions::UpdateSlowdownWarning() {
    FSlowdownWarning.clear();
    // Each reason is appended as a new "- reason; " line.
    const auto add = [this](const QString& aReason) {
        FSlowdownWarning += QStringLiteral("\r\n- ") + aReason + QStringLiteral("; ");
    };
    // Without direct access to the volumes every search walks the folders:
    // that is said only beside a choice of the user's that slows it further.
    if (FHost.IsAdmin() && cbSlowSearch->isChecked())
        add(SSlowStandardSearch);
    if (cbHash->isChecked())
        add(SSlowDuplicates);
    if (!FHost.SearchText().isEmpty())
        add(SSlowContents);
    if (cbGetVersion->isChecked())
        add(SSlowVersion);
    if (cbGetMp3->isChecked())
        add(SSlowMp3);
    if (FHost.ScriptFiltering())
        add(SSlowScript);
    // The no-admin reason goes first, and only when another reason exists. For example, a
    // non-admin search with hashing lists the no-admin line, then the duplicates line; with no
    // other reason the text stays empty.
    if (!FHost.IsAdmin() && !FSlowdownWarning.isEmpty())
        FSlowdownWarning.prepend(QStringLiteral("\r\n- ") + SSlowNoAdmin + QStringLiteral("; "));
    // The icon is visible exactly when there is a reason to show.
    imgWarning->setVisible(!FSlowdownWarning.isEmpty());
}

void TResultOptions::imgWarningClick() {
    // A hidden icon shows nothing, even for a mouse event that comes in late.
    if (imgWarning->isHidden())
        return;
    FHost.ShowHintAtControl(imgWarning, SSlowdownHintStart + FSlowdownWarning);
}

void TResultOptions::imgWarningMouseMove() {
    // Only the first move shows the hint; nothing in this file clears the flag, so later moves
    // show nothing, while clicks still do.
    if (!FWarningShowedOnMouseMove)
        imgWarningClick();
    FWarningShowedOnMouseMove = true;
}

} // namespace trawlex

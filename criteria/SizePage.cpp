/*
 * Builds and runs the Size page: two bounds, each made of a tick box, a number box and a unit
 * list. The record's bounds are shown quietly with signals blocked, and GrabSettings turns the
 * boxes back into byte counts. User edits go through BoundClick and BoundExit, which enable the
 * boxes, mark unreadable text and pull the other bound into order. Every path ends by asking the
 * host to update the description. Tick changes made by code also run the click rules, because the
 * page listens to toggled.
 */
#include "criteria/SizePage.h"

#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPalette>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/CommandLine.h"
#include "core/SearchSettings.h"
#include "criteria/BoundMark.h"
#include "criteria/ControlExit.h"
#include "criteria/DriveFormHost.h"
#include "criteria/LinkLabel.h"
#include "criteria/logic/SearchDescription.h"
#include "criteria/logic/SizeUnits.h"

namespace trawlex {

namespace {

QLineEdit* NewNumberBox(QWidget* aParent) {
    auto* box = new QLineEdit(QStringLiteral("0"), aParent);
    // Room for the largest 64-bit number.
    box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("-9223372036854775808")) + 12);
    // Stays greyed until its bound's tick enables it.
    box->setEnabled(false);
    return box;
}

QComboBox* NewUnitList(QWidget* aParent) {
    auto* list = new QComboBox(aParent);
    list->addItems(SizeUnitTexts());
    list->setCurrentIndex(1); // how an unset bound shows
    list->setEnabled(false);
    return list;
}

// A bound's tick, number and unit as a byte count shows them; no rule runs.
void ShowBound(std::int64_t aBytes, bool aHave, QCheckBox* aTick, QLineEdit* aNumber, QComboBox* aUnit) {
    std::int64_t value = 0;
    // BytesToSizeUnit returns the unit index and puts the number to show in value.
    const int unit = BytesToSizeUnit(value, aBytes);
    {
        // Blocking signals keeps code-driven changes from running the exit or click rules.
        const QSignalBlocker unitBlocker(aUnit);
        const QSignalBlocker numberBlocker(aNumber);
        aUnit->setCurrentIndex(unit);
        aNumber->setText(QString::number(value));
    }
    {
        const QSignalBlocker tickBlocker(aTick);
        // A negative byte count shows as unticked even when aHave is set.
        aTick->setChecked(aHave && aBytes >= 0);
    }
    // Enabling follows the tick as it was finally set, because the blocked toggle did not run
    // BoundClick.
    aUnit->setEnabled(aTick->isChecked());
    aNumber->setEnabled(aTick->isChecked());
}

} // namespace

TSizePage::TSizePage(TDriveFormHost& aHost, QWidget* aParent) : QWidget(aParent), FHost(aHost) {
    cbMaxSize = new QCheckBox(QStringLiteral("Files must be &smaller than or equal to:"), this);
    eMaxSize = NewNumberBox(this);
    cbMaxSizes = NewUnitList(this);
    cbMinSize = new QCheckBox(QStringLiteral("Files must be &larger than or equal to:"), this);
    eMinSize = NewNumberBox(this);
    cbMinSizes = NewUnitList(this);
    hlDoNotShowEmpty = new TLinkLabel(QStringLiteral("Click here to &not show empty files"), this);
    hlShowEmpty = new TLinkLabel(QStringLiteral("Click here to only show &empty files"), this);
    const std::pair<QObject*, const char*> controls[] = {{cbMaxSize, "cbMaxSize"},
                                                         {eMaxSize, "eMaxSize"},
                                                         {cbMaxSizes, "cbMaxSizes"},
                                                         {cbMinSize, "cbMinSize"},
                                                         {eMinSize, "eMinSize"},
                                                         {cbMinSizes, "cbMinSizes"},
                                                         {hlDoNotShowEmpty, "hlDoNotShowEmpty"},
                                                         {hlShowEmpty, "hlShowEmpty"}};
    for (const auto& [control, name] : controls)
        control->setObjectName(QLatin1String(name));

    auto* bounds = new QGridLayout;
    bounds->addWidget(cbMaxSize, 0, 0);
    bounds->addWidget(eMaxSize, 0, 1);
    bounds->addWidget(cbMaxSizes, 0, 2);
    bounds->addWidget(cbMinSize, 1, 0);
    bounds->addWidget(eMinSize, 1, 1);
    bounds->addWidget(cbMinSizes, 1, 2);
    // The empty stretching column 3 keeps the bound controls packed at the left.
    bounds->setColumnStretch(3, 1);

    auto* page = new QVBoxLayout(this);
    page->addLayout(bounds);
    page->addSpacing(12);
    page->addWidget(hlDoNotShowEmpty);
    page->addWidget(hlShowEmpty);
    page->addStretch(1);

    setTabOrder(cbMaxSize, eMaxSize);
    setTabOrder(eMaxSize, cbMaxSizes);
    setTabOrder(cbMaxSizes, cbMinSize);
    setTabOrder(cbMinSize, eMinSize);
    setTabOrder(eMinSize, cbMinSizes);
    setTabOrder(cbMinSizes, hlDoNotShowEmpty);
    setTabOrder(hlDoNotShowEmpty, hlShowEmpty);

    connect(cbMaxSize, &QCheckBox::toggled, this, [this] { cbMaxSizeClick(); });
    connect(cbMinSize, &QCheckBox::toggled, this, [this] { cbMinSizeClick(); });
    // The unit lists count only the user's choice; code sets them quietly.
    connect(cbMaxSizes, &QComboBox::activated, this, [this] { eMaxSizeExit(); });
    connect(cbMinSizes, &QComboBox::activated, this, [this] { eMinSizeExit(); });
    ConnectExit(eMaxSize, [this] { eMaxSizeExit(); });
    ConnectExit(eMinSize, [this] { eMinSizeExit(); });
    // A mark goes as soon as the text reads; it comes back only at the next exit.
    for (QLineEdit* box : {eMaxSize, eMinSize})
        connect(box, &QLineEdit::textChanged, this, [box](const QString& aText) {
            // A non-empty tool tip is taken as the sign of a mark. Text that reads as a size
            // clears it at once, while text that fails leaves the mark alone.
            if (!box->toolTip().isEmpty() && SizeBoundError(false, aText).isEmpty())
                MarkBound(box, QString());
        });
    connect(hlDoNotShowEmpty, &TLinkLabel::clicked, this, [this] { hlDoNotShowEmptyClick(); });
    connect(hlShowEmpty, &TLinkLabel::clicked, this, [this] { hlShowEmptyClick(); });
}

void TSizePage::ShowSettings(const TSearchSettings& aSettings) {
    ShowBound(aSettings.MinSizeBytes, aSettings.HaveMinSize, cbMinSize, eMinSize, cbMinSizes);
    ShowBound(aSettings.MaxSizeBytes, aSettings.HaveMaxSize, cbMaxSize, eMaxSize, cbMaxSizes);
}

void TSizePage::GrabSettings(TSearchSettings& aSettings) const {
    aSettings.MaxSizeBytes = MaxSizeValue();
    // A maximum of 0 stays valid and means only empty files, which is what hlShowEmpty sets.
    aSettings.HaveMaxSize = cbMaxSize->isChecked() && aSettings.MaxSizeBytes >= 0;
    aSettings.MinSizeBytes = MinSizeValue();
    // A minimum of 0 bytes bounds nothing.
    aSettings.HaveMinSize = cbMinSize->isChecked() && aSettings.MinSizeBytes > 0;
}

void TSizePage::DescribeSettings(TDescriptionInput& aInput) const {
    // The ticks and raw texts are passed on unchecked, so an unreadable number appears in the
    // description as it was typed.
    aInput.MaxSize = cbMaxSize->isChecked();
    aInput.MaxSizeText = eMaxSize->text();
    aInput.MaxSizeUnit = cbMaxSizes->currentText();
    aInput.MinSize = cbMinSize->isChecked();
    aInput.MinSizeText = eMinSize->text();
    aInput.MinSizeUnit = cbMinSizes->currentText();
}

std::int64_t TSizePage::MaxSizeValue() const {
    // The unit's index and the number read from the text are combined into a byte count.
    return SizeToBytes(cbMaxSizes->currentIndex(), SizeTextNumber(eMaxSize->text()));
}

std::int64_t TSizePage::MinSizeValue() const {
    return SizeToBytes(cbMinSizes->currentIndex(), SizeTextNumber(eMinSize->text()));
}

QWidget* TSizePage::UnreadableBound(QString& aError) const {
    // The upper bound is checked first, so when both fail the user is sent to it. Unticked bounds
    // are never checked.
    for (const bool max : {true, false}) {
        QLineEdit* box = max ? eMaxSize : eMinSize;
        if (!(max ? cbMaxSize : cbMinSize)->isChecked())
            continue;
        aError = SizeBoundError(max, box->text());
        if (!aError.isEmpty())
            return box;
    }
    // aError is emptied when nothing fails, so callers can test either the result or the text.
    aError.clear();
    return nullptr;
}

void TSizePage::FocusUnreadableBound() {
    QString error;
    // The cast holds because UnreadableBound returns only eMaxSize, eMinSize or null.
    auto* box = static_cast<QLineEdit*>(UnreadableBound(error));
    if (!box)
        return;
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
}

void TSizePage::BoundExit(bool aMaxEdited) {
    QLineEdit* edited = aMaxEdited ? eMaxSize : eMinSize;
    QLineEdit* otherNumber = aMaxEdited ? eMinSize : eMaxSize;
    QComboBox* otherUnit = aMaxEdited ? cbMinSizes : cbMaxSizes;
    std::int64_t typed = 0;
    // typed only receives the number the readings produce; only the reading kinds are used.
    const TSizeReading editedReading = ReadSizeText(edited->text(), typed);
    const bool otherReads = ReadSizeText(otherNumber->text(), typed) == TSizeReading::Size;
    const std::int64_t maxBytes = MaxSizeValue();
    const std::int64_t minBytes = MinSizeValue();
    // Both byte values are needed for the order test; editedBytes is the edited one.
    const std::int64_t editedBytes = aMaxEdited ? maxBytes : minBytes;
    const bool ticked = (aMaxEdited ? cbMaxSize : cbMinSize)->isChecked();
    if (editedReading == TSizeReading::NotANumber) {
        // Never taken for 0: that would list everything, or drag the other
        // bound down. The user sees why, and Search refuses it.
        const QString error = ticked ? SizeBoundError(aMaxEdited, edited->text()) : QString();
        MarkBound(edited, error);
        if (!error.isEmpty())
            FHost.ShowHintAtControl(edited, error);
    } else if (editedBytes < 0) {
        // Setting the text fires textChanged, so the box's mark handler runs on "0".
        edited->setText(QStringLiteral("0"));
    } else if (maxBytes < minBytes && otherReads) {
        std::int64_t number = 0;
        // Example: the maximum is set to 100 bytes while the minimum holds 200 bytes. The minimum
        // is rewritten as the edited 100 bytes, in the unit BytesToSizeUnit picks. Setting the
        // index from code does not emit activated, so the other bound's exit rule does not run.
        otherUnit->setCurrentIndex(BytesToSizeUnit(number, editedBytes));
        otherNumber->setText(QString::number(number));
    }
    FHost.UpdateDescription();
}

void TSizePage::eMaxSizeExit() {
    BoundExit(true);
}

void TSizePage::eMinSizeExit() {
    BoundExit(false);
}

void TSizePage::BoundClick(bool aMax) {
    const bool ticked = (aMax ? cbMaxSize : cbMinSize)->isChecked();
    (aMax ? cbMaxSizes : cbMinSizes)->setEnabled(ticked);
    (aMax ? eMaxSize : eMinSize)->setEnabled(ticked);
    // Running the exit rule shows or removes the mark as the tick changes: unticking clears a
    // mark, and ticking a bound with bad text shows its error.
    BoundExit(aMax);
    FHost.UpdateDescription();
}

void TSizePage::cbMaxSizeClick() {
    BoundClick(true);
}

void TSizePage::cbMinSizeClick() {
    BoundClick(false);
}

void TSizePage::hlDoNotShowEmptyClick() {
    // The texts are set before the tick, so the click rule fired by toggled sees "1" in unit 0.
    cbMaxSize->setChecked(false);
    eMinSize->setText(QStringLiteral("1"));
    // Setting the index from code does not emit activated, so no exit rule runs here.
    cbMinSizes->setCurrentIndex(0);
    cbMinSize->setChecked(true);
    // If the tick was already set, toggled does not fire and no rule runs; this call still
    // refreshes the description.
    FHost.UpdateDescription();
}

void TSizePage::hlShowEmptyClick() {
    cbMinSize->setChecked(false);
    // The maximum's unit is left as it is.
    eMaxSize->setText(QStringLiteral("0"));
    cbMaxSize->setChecked(true);
    FHost.UpdateDescription();
}

} // namespace trawlex

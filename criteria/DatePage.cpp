/*
 * Builds the Date page: four rows of a tick box and a date picker (modified on or after, modified
 * on or before, created on or after, created on or before) and three links that fill a bound from
 * the clock. Each picker is a TDatePicker. It reads a short-date or ISO text, and at each exit or
 * Enter it judges what was typed: a date is taken, and any other text stays in the box and is
 * flagged. PickerError and UnreadableBound report that flag so the window can refuse to search. A
 * date change or exit runs PickerExit, which keeps each pair in order and asks the host to refresh
 * the description. ShowSettings and SetQuietly write with signals blocked, so loading a record
 * runs no rule.
 */
#include "criteria/DatePage.h"

#include <functional>
#include <utility>

#include <QCheckBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/LocaleFormats.h"
#include "core/SearchSettings.h"
#include "criteria/BoundMark.h"
#include "criteria/ControlExit.h"
#include "criteria/DriveFormHost.h"
#include "criteria/LinkLabel.h"
#include "criteria/logic/SearchDescription.h"
#include "platform/FileTimes.h"

namespace trawlex {

namespace {

// A date box that reads what is typed in the short date form or as an ISO
// date (YYYY-MM-DD), and keeps a text that is neither, so that it can be
// marked and refused, instead of going back silently to the date it had.
class TDatePicker : public QDateEdit {
public:
    // Starts at today's date. NewPicker sets the lowest date, the display format and the disabled
    // state afterwards.
    explicit TDatePicker(QWidget* aParent) : QDateEdit(QDate::currentDate(), aParent) {}

    // The text left in the box that is no date; empty while it holds one.
    QString UnreadableText;
    // Set only by Judge. Cleared by Judge when the text reads, and by SetQuietly whenever code
    // sets a date, so a stale text no longer marks the picker.
    bool Unreadable = false;
    // Runs after each exit and Enter, once the typed text was judged.
    std::function<void()> Judged;

    void ClearUnreadable() {
        Unreadable = false;
        UnreadableText.clear();
    }

    // A text ReadDateText reads is Acceptable in either form. Anything else goes through
    // QDateEdit's own check, with Invalid turned into Intermediate, so the line edit never refuses
    // a keystroke. A half-typed or odd text stays until Judge sees it.
    QValidator::State validate(QString& aInput, int& aPos) const override {
        QDate date;
        if (ReadDateText(aInput, UserLocale(), date))
            return QValidator::Acceptable;
        // Anything may be typed on the way; the exit judges the text.
        const QValidator::State own = QDateEdit::validate(aInput, aPos);
        // Acceptable and Intermediate from the base check pass through unchanged.
        return own == QValidator::Invalid ? QValidator::Intermediate : own;
    }
    // A text that is no date stays as it is.
    void fixup(QString&) const override {}

protected:
    // QDateEdit converts text through this when it commits, so an ISO text also becomes the
    // picker's value, at midnight. Other texts fall back to the display format.
    QDateTime dateTimeFromText(const QString& aText) const override {
        QDate date;
        if (ReadDateText(aText, UserLocale(), date))
            return QDateTime(date, QTime(0, 0));
        return QDateEdit::dateTimeFromText(aText);
    }
    // The text is taken before the base handler runs, because that handler can put the last valid
    // date back into the line edit. Judge must see what the user left, not the restored text.
    void focusOutEvent(QFocusEvent* aEvent) override {
        const QString typed = lineEdit()->text();
        QDateEdit::focusOutEvent(aEvent);
        Judge(typed);
    }
    // Enter gets the same capture-then-judge order as an exit. Other keys are only passed on.
    void keyPressEvent(QKeyEvent* aEvent) override {
        const bool enter = aEvent->key() == Qt::Key_Return || aEvent->key() == Qt::Key_Enter;
        const QString typed = lineEdit()->text();
        QDateEdit::keyPressEvent(aEvent);
        // Judged before the window's Search sees the key.
        if (enter)
            Judge(typed);
    }

private:
    // There are three cases. If the text equals the current value as displayed, nothing is wrong.
    // If the text is a readable date in another form (an ISO text, for example), the date is set,
    // which emits dateChanged and runs the pair rule. Otherwise the picker keeps its old date, but
    // the typed text is put back and flagged. Judged then runs MarkPicker with a hint in every
    // case, so an earlier mark is cleared once the text reads.
    void Judge(const QString& aTyped) {
        QDate date;
        if (aTyped == textFromDateTime(dateTime())) {
            ClearUnreadable();
        } else if (ReadDateText(aTyped, UserLocale(), date)) {
            ClearUnreadable();
            setDate(date);
        } else {
            Unreadable = true;
            UnreadableText = aTyped;
            // Putting the text back emits no edit signals, so no edit handler reacts to it.
            const QSignalBlocker blocker(lineEdit());
            lineEdit()->setText(aTyped);
        }
        if (Judged)
            Judged();
    }
};

// Valid only for pickers made by NewPicker, which all four pickers of the page are.
TDatePicker* AsPicker(QDateEdit* aPicker) {
    return static_cast<TDatePicker*>(aPicker);
}

// A new picker is disabled. Its box's click handler enables it while the box is ticked.
QDateEdit* NewPicker(QWidget* aParent) {
    auto* picker = new TDatePicker(aParent);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(ShortDateFormat());
    picker->setMinimumDate(TDatePage::LowestDate());
    // A typed date counts once it is complete, not at every digit.
    picker->setKeyboardTracking(false);
    // Enabled later only by ShowSettings or the tick box's handler.
    picker->setEnabled(false);
    return picker;
}

// With the picker's signals blocked, dateChanged does not fire, so PickerExit and the description
// refresh do not run. The unreadable flag and the mark are cleared, because the new date replaces
// whatever text was judged.
void SetQuietly(QDateEdit* aPicker, const QDate& aDate) {
    const QSignalBlocker blocker(aPicker);
    AsPicker(aPicker)->ClearUnreadable();
    MarkBound(aPicker, QString());
    aPicker->setDate(aDate);
}

// Sets a picker as the record's exchange does: no rule runs. Dates before
// the lowest date are raised to it.
void SetPickerDate(QDateEdit* aPicker, TDate aDate) {
    // A stored date that converts to an invalid date or lies before LowestDate is shown as
    // LowestDate, because the picker's minimum would refuse it anyway.
    QDate date = TDateToDateTime(aDate).date();
    if (!date.isValid() || date < TDatePage::LowestDate())
        date = TDatePage::LowestDate();
    SetQuietly(aPicker, date);
}

// A picker's date without the time of day.
TDate PickerDate(const QDateEdit* aPicker) {
    // Only the date part is kept, so a bound read back never carries a time of day.
    return EncodeTDate(aPicker->date());
}

} // namespace

// Creates the controls, lays them out, and then wires them. Dates and exits run the pair rules,
// the boxes enable their pickers, and the links fill a bound. FNow defaults to the system clock
// until SetNow replaces it.
TDatePage::TDatePage(TDriveFormHost& aHost, QWidget* aParent)
    : QWidget(aParent), FHost(aHost), FNow([] { return QDateTime::currentDateTime(); }) {
    cbMinMDate = new QCheckBox(QStringLiteral("Items must have been modified on or &after:"), this);
    dtMinMDate = NewPicker(this);
    cbMaxMDate = new QCheckBox(QStringLiteral("Items must have been modified on or &before:"), this);
    dtMaxMDate = NewPicker(this);
    cbMinCDate = new QCheckBox(QStringLiteral("Items must have been created on or a&fter:"), this);
    dtMinCDate = NewPicker(this);
    cbMaxCDate = new QCheckBox(QStringLiteral("Items must have been created on or b&efore:"), this);
    dtMaxCDate = NewPicker(this);
    hlOnlyModToday =
        new TLinkLabel(QStringLiteral("Click here to only show items that were &modified today"), this);
    hlOnlyModWeek = new TLinkLabel(
        QStringLiteral("Click here to only show items that were modified within the last &week"), this);
    hlCreatedToday =
        new TLinkLabel(QStringLiteral("Click here to only show items that were created to&day"), this);
    // Each control's object name is its member name.
    const std::pair<QObject*, const char*> controls[] = {
        {cbMinMDate, "cbMinMDate"},         {dtMinMDate, "dtMinMDate"},
        {cbMaxMDate, "cbMaxMDate"},         {dtMaxMDate, "dtMaxMDate"},
        {cbMinCDate, "cbMinCDate"},         {dtMinCDate, "dtMinCDate"},
        {cbMaxCDate, "cbMaxCDate"},         {dtMaxCDate, "dtMaxCDate"},
        {hlOnlyModToday, "hlOnlyModToday"}, {hlOnlyModWeek, "hlOnlyModWeek"},
        {hlCreatedToday, "hlCreatedToday"}};
    for (const auto& [control, name] : controls)
        control->setObjectName(QLatin1String(name));

    auto* bounds = new QGridLayout;
    const struct {
        QCheckBox* Box;
        QDateEdit* Picker;
    } rows[] = {{cbMinMDate, dtMinMDate},
                {cbMaxMDate, dtMaxMDate},
                {cbMinCDate, dtMinCDate},
                {cbMaxCDate, dtMaxCDate}};
    // Rows 0 and 1 hold the modified pair, row 2 is an 8-pixel gap, and rows 3 and 4 hold the
    // created pair. The tab order runs box, picker, next box, and so on down the rows.
    int row = 0;
    QWidget* previous = nullptr;
    for (const auto& r : rows) {
        // A gap between the modified pair and the created pair.
        if (row == 2)
            bounds->setRowMinimumHeight(row++, 8);
        bounds->addWidget(r.Box, row, 0);
        bounds->addWidget(r.Picker, row, 1);
        ++row;
        if (previous)
            setTabOrder(previous, r.Box);
        setTabOrder(r.Box, r.Picker);
        previous = r.Picker;
    }
    // The empty third column takes any extra width, so the boxes and pickers keep their natural
    // widths.
    bounds->setColumnStretch(2, 1);

    auto* page = new QVBoxLayout(this);
    page->addLayout(bounds);
    page->addSpacing(12);
    page->addWidget(hlOnlyModToday);
    page->addWidget(hlOnlyModWeek);
    page->addWidget(hlCreatedToday);
    page->addStretch(1);
    // The tab chain goes on from the last picker to the three links, top to bottom.
    setTabOrder(previous, hlOnlyModToday);
    setTabOrder(hlOnlyModToday, hlOnlyModWeek);
    setTabOrder(hlOnlyModWeek, hlCreatedToday);

    // toggled also fires when DateLink ticks or unticks a box, so each of those changes runs the
    // box's click handler too.
    connect(cbMinMDate, &QCheckBox::toggled, this, [this] { cbMinMDateClick(); });
    connect(cbMaxMDate, &QCheckBox::toggled, this, [this] { cbMaxMDateClick(); });
    connect(cbMinCDate, &QCheckBox::toggled, this, [this] { cbMinCDateClick(); });
    connect(cbMaxCDate, &QCheckBox::toggled, this, [this] { cbMaxCDateClick(); });
    const struct {
        QDateEdit* Picker;
        void (TDatePage::*Rule)();
    } pickers[] = {{dtMinMDate, &TDatePage::dtMinMDateExit},
                   {dtMaxMDate, &TDatePage::dtMaxMDateExit},
                   {dtMinCDate, &TDatePage::dtMinCDateExit},
                   {dtMaxCDate, &TDatePage::dtMaxCDateExit}};
    // A date change and an exit both run the pair's rule. A date committed by Enter can therefore
    // run it once per route, and the rule gives the same result when it is run again.
    for (const auto& p : pickers) {
        const auto rule = p.Rule;
        connect(p.Picker, &QDateEdit::dateChanged, this, [this, rule] { (this->*rule)(); });
        ConnectExit(p.Picker, [this, rule] { (this->*rule)(); });
        QDateEdit* picker = p.Picker;
        // The picker is captured by value, so each callback marks its own picker, with the error
        // shown as a hint.
        AsPicker(picker)->Judged = [this, picker] { MarkPicker(picker, true); };
    }
    connect(hlOnlyModToday, &TLinkLabel::clicked, this, [this] { hlOnlyModTodayClick(); });
    connect(hlOnlyModWeek, &TLinkLabel::clicked, this, [this] { hlOnlyModWeekClick(); });
    connect(hlCreatedToday, &TLinkLabel::clicked, this, [this] { hlCreatedTodayClick(); });
}

// Writes each picker quietly, then sets its tick with the box's signals blocked, so the click
// handler and the pair rule do not run. The enabled state is set directly to match the tick.
void TDatePage::ShowSettings(const TSearchSettings& aSettings) {
    const struct {
        QDateEdit* Picker;
        QCheckBox* Box;
        TDate Date;
        bool Have;
    } bounds[] = {
        {dtMinMDate, cbMinMDate, aSettings.MinMDate, aSettings.HaveMinMDate},
        {dtMaxMDate, cbMaxMDate, aSettings.MaxMDate, aSettings.HaveMaxMDate},
        {dtMinCDate, cbMinCDate, aSettings.MinCDate, aSettings.HaveMinCDate},
        {dtMaxCDate, cbMaxCDate, aSettings.MaxCDate, aSettings.HaveMaxCDate},
    };
    for (const auto& bound : bounds) {
        SetPickerDate(bound.Picker, bound.Date);
        {
            const QSignalBlocker blocker(bound.Box);
            bound.Box->setChecked(bound.Have);
        }
        bound.Picker->setEnabled(bound.Have);
    }
}

// Each date is stored whether its box is ticked or not. The Have flag says whether the bound
// applies.
void TDatePage::GrabSettings(TSearchSettings& aSettings) const {
    aSettings.MaxMDate = PickerDate(dtMaxMDate);
    aSettings.HaveMaxMDate = cbMaxMDate->isChecked();
    aSettings.MinMDate = PickerDate(dtMinMDate);
    aSettings.HaveMinMDate = cbMinMDate->isChecked();
    aSettings.MinCDate = PickerDate(dtMinCDate);
    aSettings.HaveMinCDate = cbMinCDate->isChecked();
    aSettings.MaxCDate = PickerDate(dtMaxCDate);
    aSettings.HaveMaxCDate = cbMaxCDate->isChecked();
}

// The description gets the pickers' QDate values and ticks as shown.
void TDatePage::DescribeSettings(TDescriptionInput& aInput) const {
    aInput.MaxMDate = cbMaxMDate->isChecked();
    aInput.MaxMDateValue = dtMaxMDate->date();
    aInput.MinMDate = cbMinMDate->isChecked();
    aInput.MinMDateValue = dtMinMDate->date();
    aInput.MaxCDate = cbMaxCDate->isChecked();
    aInput.MaxCDateValue = dtMaxCDate->date();
    aInput.MinCDate = cbMinCDate->isChecked();
    aInput.MinCDateValue = dtMinCDate->date();
}

// Only the two modified-date pickers are checked. isAncestorOf covers the picker's inner line
// edit, which is the widget that actually holds the focus.
bool TDatePage::KeepsPageKeys(const QWidget* aFocus) const {
    if (!aFocus)
        return false;
    for (const QWidget* picker :
         {static_cast<const QWidget*>(dtMinMDate), static_cast<const QWidget*>(dtMaxMDate)})
        if (aFocus == picker || picker->isAncestorOf(aFocus))
            return true;
    return false;
}

// An error is returned only for the given picker when its box is ticked and Judge flagged its
// text. An unticked picker holding any text gives an empty string.
QString TDatePage::PickerError(const QDateEdit* aPicker) const {
    const struct {
        const QDateEdit* Picker;
        const QCheckBox* Box;
        const char* Bound;
    } bounds[] = {{dtMinMDate, cbMinMDate, "minimum file modification"},
                  {dtMaxMDate, cbMaxMDate, "maximum file modification"},
                  {dtMinCDate, cbMinCDate, "minimum file creation"},
                  {dtMaxCDate, cbMaxCDate, "maximum file creation"}};
    for (const auto& bound : bounds) {
        const auto* picker = static_cast<const TDatePicker*>(bound.Picker);
        if (bound.Picker == aPicker && bound.Box->isChecked() && picker->Unreadable)
            return SDateBoxNotADate.arg(QString::fromLatin1(bound.Bound), ShortDateFormat(), picker->UnreadableText);
    }
    return QString();
}

// An empty error clears the mark. The hint shows only when asked for and only when there is an
// error.
void TDatePage::MarkPicker(QDateEdit* aPicker, bool aHint) {
    const QString error = PickerError(aPicker);
    MarkBound(aPicker, error);
    if (aHint && !error.isEmpty())
        FHost.ShowHintAtControl(aPicker, error);
}

// The bounds are checked in the order min modified, max modified, min created, max created, and
// the first error wins. aError is left empty when none is found.
QWidget* TDatePage::UnreadableBound(QString& aError) const {
    for (QDateEdit* picker : {dtMinMDate, dtMaxMDate, dtMinCDate, dtMaxCDate}) {
        aError = PickerError(picker);
        if (!aError.isEmpty())
            return picker;
    }
    aError.clear();
    return nullptr;
}

// The text is selected so that typing replaces the unreadable text at once.
void TDatePage::FocusUnreadableBound() {
    QString error;
    auto* picker = static_cast<QDateEdit*>(UnreadableBound(error));
    if (!picker)
        return;
    picker->setFocus(Qt::OtherFocusReason);
    picker->selectAll();
}

QDate TDatePage::LowestDate() {
    return QDate(1899, 12, 31);
}

// A date at or below LowestDate is set quietly to LowestDate. Otherwise, when min lies after max,
// the picker not edited takes the edited date. For example, with max on the 1st, setting min to
// the 10th moves max to the 10th. Setting max to the 1st while min is on the 10th moves min to the
// 1st. The rule ignores the ticks. The description is refreshed in every case.
void TDatePage::PickerExit(QDateEdit* aEdited, QDateEdit* aMin, QDateEdit* aMax) {
    QDateEdit* other = aEdited == aMin ? aMax : aMin;
    if (aEdited->date() <= LowestDate())
        SetQuietly(aEdited, LowestDate());
    else if (aMin->date() > aMax->date() && other->date() >= LowestDate())
        SetQuietly(other, aEdited->date());
    FHost.UpdateDescription();
}

void TDatePage::dtMaxMDateExit() {
    PickerExit(dtMaxMDate, dtMinMDate, dtMaxMDate);
}

void TDatePage::dtMinMDateExit() {
    PickerExit(dtMinMDate, dtMinMDate, dtMaxMDate);
}

void TDatePage::dtMaxCDateExit() {
    PickerExit(dtMaxCDate, dtMinCDate, dtMaxCDate);
}

void TDatePage::dtMinCDateExit() {
    PickerExit(dtMinCDate, dtMinCDate, dtMaxCDate);
}

// Unticking clears the error mark, because PickerError needs the tick, and ticking shows any
// stored one. No hint is shown here. The pair rule then runs and refreshes the description.
void TDatePage::cbMaxMDateClick() {
    dtMaxMDate->setEnabled(cbMaxMDate->isChecked());
    MarkPicker(dtMaxMDate, false);
    dtMaxMDateExit();
}

void TDatePage::cbMinMDateClick() {
    dtMinMDate->setEnabled(cbMinMDate->isChecked());
    MarkPicker(dtMinMDate, false);
    dtMinMDateExit();
}

void TDatePage::cbMaxCDateClick() {
    dtMaxCDate->setEnabled(cbMaxCDate->isChecked());
    MarkPicker(dtMaxCDate, false);
    dtMaxCDateExit();
}

void TDatePage::cbMinCDateClick() {
    dtMinCDate->setEnabled(cbMinCDate->isChecked());
    MarkPicker(dtMinCDate, false);
    dtMinCDateExit();
}

// The other boxes are unticked first, and then aTicked is ticked. Each change runs that box's
// click handler through toggled. The picker is then set quietly to the clock's date minus
// aDaysBack days; with aDaysBack 7, that is a week before today.
void TDatePage::DateLink(QCheckBox* aTicked, QDateEdit* aPicker, int aDaysBack,
                         std::initializer_list<QCheckBox*> aUnticked) {
    for (QCheckBox* box : aUnticked)
        box->setChecked(false);
    aTicked->setChecked(true);
    SetQuietly(aPicker, FNow().addDays(-aDaysBack).date());
    FHost.UpdateDescription();
}

// Leaves only "modified on or after today".
void TDatePage::hlOnlyModTodayClick() {
    DateLink(cbMinMDate, dtMinMDate, 0, {cbMaxMDate, cbMaxCDate, cbMinCDate});
}

// Leaves only "modified on or after" the date seven days back.
void TDatePage::hlOnlyModWeekClick() {
    DateLink(cbMinMDate, dtMinMDate, 7, {cbMaxMDate, cbMaxCDate, cbMinCDate});
}

// Leaves only "created on or after today".
void TDatePage::hlCreatedTodayClick() {
    DateLink(cbMinCDate, dtMinCDate, 0, {cbMaxCDate, cbMaxMDate, cbMinMDate});
}

} // namespace trawlex

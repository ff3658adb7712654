#pragma once
// The search window's Date page: modified and created after/before bounds,
// each a tick box with a date picker, kept in order per pair; and three links
// for today's and this week's items.

#include <functional>
#include <initializer_list>

#include <QDateTime>
#include <QWidget>

#include "criteria/LinkLabel.h"
#include "platform/WinTypes.h"

class QCheckBox;
class QDateEdit;

namespace trawlex {

inline const QString SDateBoxNotADate =
    QStringLiteral("The %1 date is not a date of the form %2 or YYYY-MM-DD: \"%3\"");

class TDriveFormHost;
struct TDescriptionInput;
struct TSearchSettings;

class TDatePage : public QWidget {
    Q_OBJECT

public:
    TDatePage(TDriveFormHost& aHost, QWidget* aParent);

    // The record's date bounds: pickers and ticks as stored, no rule runs;
    // read back as each picker's date without the time of day.
    void ShowSettings(const TSearchSettings& aSettings);
    void GrabSettings(TSearchSettings& aSettings) const;
    void DescribeSettings(TDescriptionInput& aInput) const;
    // The modified-date pickers keep PageUp and PageDown for themselves.
    bool KeepsPageKeys(const QWidget* aFocus) const;

    // The first ticked bound whose box holds a text that is no date, with the
    // error in aError; null when every ticked bound reads.
    QWidget* UnreadableBound(QString& aError) const;
    // Puts the focus on that bound, its text selected.
    void FocusUnreadableBound();

    // The lowest date a picker takes (the date-time value 1.0).
    static QDate LowestDate();

    // The clock of the date links; tests fix it.
    void SetNow(std::function<QDateTime()> aNow) { FNow = std::move(aNow); }

    // A picker changed or was left: raised to the lowest date, or else the
    // other picker of its pair follows it when the pair is out of order.
    void dtMaxMDateExit();
    void dtMinMDateExit();
    void dtMaxCDateExit();
    void dtMinCDateExit();
    // A picker is usable only while its box is ticked.
    void cbMaxMDateClick();
    void cbMinMDateClick();
    void cbMaxCDateClick();
    void cbMinCDateClick();
    void hlOnlyModTodayClick();
    void hlOnlyModWeekClick();
    void hlCreatedTodayClick();

private:
    // The page's controls, each named as its object.
    QCheckBox* cbMinMDate;
    QDateEdit* dtMinMDate;
    QCheckBox* cbMaxMDate;
    QDateEdit* dtMaxMDate;
    QCheckBox* cbMinCDate;
    QDateEdit* dtMinCDate;
    QCheckBox* cbMaxCDate;
    QDateEdit* dtMaxCDate;
    TLinkLabel* hlOnlyModToday;
    TLinkLabel* hlOnlyModWeek;
    TLinkLabel* hlCreatedToday;

    void PickerExit(QDateEdit* aEdited, QDateEdit* aMin, QDateEdit* aMax);
    // The error of a ticked picker left holding a text that is no date.
    QString PickerError(const QDateEdit* aPicker) const;
    // Marks the picker by its error (or clears the mark); with aHint the
    // error shows at it.
    void MarkPicker(QDateEdit* aPicker, bool aHint);
    void DateLink(QCheckBox* aTicked, QDateEdit* aPicker, int aDaysBack,
                  std::initializer_list<QCheckBox*> aUnticked);

    TDriveFormHost& FHost;
    std::function<QDateTime()> FNow;
};

} // namespace trawlex

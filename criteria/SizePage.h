#pragma once
// The search window's Size page: an upper and a lower size bound, each a tick
// box, a number box and a unit list, kept in order whenever one is edited;
// and two links for the common cases "not empty" and "only empty".

#include <cstdint>

#include <QWidget>

#include "criteria/LinkLabel.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace trawlex {

class TDriveFormHost;
struct TDescriptionInput;
struct TSearchSettings;

class TSizePage : public QWidget {
    Q_OBJECT

public:
    TSizePage(TDriveFormHost& aHost, QWidget* aParent);

    // The record's size bounds: shown as stored (the rules that keep the pair
    // in order belong to the user's edits), read back from the boxes.
    void ShowSettings(const TSearchSettings& aSettings);
    void GrabSettings(TSearchSettings& aSettings) const;
    // The bounds as the boxes show them: ticks, texts and units.
    void DescribeSettings(TDescriptionInput& aInput) const;

    // The byte values of the two boxes (a text that is no number counts as 0).
    std::int64_t MaxSizeValue() const;
    std::int64_t MinSizeValue() const;

    // The first ticked bound whose text is not a size (upper bound first), or
    // null; aError receives what is wrong with it.
    QWidget* UnreadableBound(QString& aError) const;
    // That bound takes the focus with its text selected, for the user to mend.
    void FocusUnreadableBound();

    // Leaving a number box or choosing a unit: a negative bound becomes "0"; a
    // text that is no number is marked and its error shown beside it, and no
    // other box changes; otherwise the other bound follows the edited one when
    // they are out of order.
    void eMaxSizeExit();
    void eMinSizeExit();
    // A bound's number and unit are usable only while its box is ticked.
    void cbMaxSizeClick();
    void cbMinSizeClick();
    void hlDoNotShowEmptyClick();
    void hlShowEmptyClick();

private:
    // The page's controls, each named as its object.
    QCheckBox* cbMaxSize;
    QLineEdit* eMaxSize;
    QComboBox* cbMaxSizes;
    QCheckBox* cbMinSize;
    QLineEdit* eMinSize;
    QComboBox* cbMinSizes;
    TLinkLabel* hlDoNotShowEmpty;
    TLinkLabel* hlShowEmpty;

    void BoundExit(bool aMaxEdited);
    void BoundClick(bool aMax);

    TDriveFormHost& FHost;
};

} // namespace trawlex

// The columns dialog: one tick per column in index order, OK applies the
// ticks (also all unticked), Cancel changes nothing, and a double click on
// an item's text flips its tick once.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "mainwindow/ColumnsDialog.h"
#include "search/ResultRows.h"

namespace trawlex {
namespace {

QList<bool> Visibility(const TResultRows& aRows) {
    QList<bool> visible;
    for (int i = 0; i < ResultColumnCount; ++i)
        visible.append(aRows.IsColumnVisible(i));
    return visible;
}

TEST(ColumnsDialog, OkAppliesTheTicksAndCancelNothing) {
    TResultRows rows;
    const QList<bool> before = Visibility(rows);
    QList<int> help;
    for (const bool ok : {false, true}) {
        TfrmColumns dialog(rows, [&](int aContext) { help.append(aContext); });
        dialog.FormShow();
        ASSERT_EQ(dialog.lbCols->count(), ResultColumnCount);
        for (int i = 0; i < ResultColumnCount; ++i) {
            EXPECT_EQ(dialog.lbCols->item(i)->text(), QString::fromLatin1(ResultColumnInfo(i).Caption));
            EXPECT_EQ(dialog.lbCols->item(i)->checkState() == Qt::Checked, before[i]);
            dialog.lbCols->item(i)->setCheckState(Qt::Unchecked);
        }
        dialog.bHelp->click();
        (ok ? dialog.bOK : dialog.bCancel)->click();
        EXPECT_EQ(Visibility(rows), ok ? QList<bool>(ResultColumnCount, false) : before);
    }
    EXPECT_EQ(help, (QList<int>{330, 330}));
}

TEST(ColumnsDialog, ADoubleClickFlipsTheTickOnce) {
    TResultRows rows;
    TfrmColumns dialog(rows, {});
    dialog.FormShow();
    dialog.show();
    QListWidgetItem* item = dialog.lbCols->item(RC_Hash);
    const Qt::CheckState before = item->checkState();
    dialog.lbCols->scrollToItem(item);
    const QRect text = dialog.lbCols->visualItemRect(item);
    const QPoint onText(text.right() - 4, text.center().y());
    QTest::mouseClick(dialog.lbCols->viewport(), Qt::LeftButton, {}, onText);
    QTest::mouseDClick(dialog.lbCols->viewport(), Qt::LeftButton, {}, onText);
    EXPECT_NE(item->checkState(), before);
    // ShowForm runs the dialog modally and tells OK from Cancel.
    QTimer::singleShot(0, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<TfrmColumns*>(widget); shown && shown->isVisible())
                shown->bOK->click();
    });
    EXPECT_TRUE(TfrmColumns::ShowForm(rows, nullptr, {}));
}

} // namespace
} // namespace trawlex

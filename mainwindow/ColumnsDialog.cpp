/*
 * Builds the modal column chooser over a TResultRows, with one tickable list item per result
 * column in column-index order. ShowForm fills the list from the rows' current visibility before
 * running the dialog. Ticks change only the list until the dialog closes: done passes every result
 * through FormClose, which writes visibility back to the rows only on OK, and only for the columns
 * whose tick differs. Help and F1 go through the caller's callback with the columns help context.
 */
#include "mainwindow/ColumnsDialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "core/HelpContexts.h"
#include "search/ResultRows.h"

namespace trawlex {

// The dialog lives on the stack for one showing, and FormShow runs before exec so the ticks match
// the rows' visibility at the moment it opens.
bool TfrmColumns::ShowForm(TResultRows& aHeader, QWidget* aParent, THelpRequest aHelp) {
    TfrmColumns dialog(aHeader, std::move(aHelp), aParent);
    dialog.FormShow();
    return dialog.exec() == QDialog::Accepted;
}

TfrmColumns::TfrmColumns(TResultRows& aHeader, THelpRequest aHelp, QWidget* aParent)
    : QDialog(aParent), FHeader(aHeader), FHelp(std::move(aHelp)) {
    setObjectName(QStringLiteral("frmColumns"));
    setWindowTitle(QStringLiteral("Columns Displayed"));
    // Without the title-bar help button, the Help button and F1 are the only ways to reach help.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    lbCols = new QListWidget(this);
    lbCols->setObjectName(QStringLiteral("lbCols"));
    lbCols->setToolTip(QStringLiteral("Only the ticked columns are displayed"));
    bOK = new QPushButton(QStringLiteral("&OK"), this);
    bOK->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    bHelp = new QPushButton(QStringLiteral("&Help"), this);
    // Cancel and Help never become the default button when focused, so Enter still presses OK.
    bCancel->setAutoDefault(false);
    bHelp->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bHelp);
    buttons->addStretch(1);
    buttons->addWidget(bOK);
    buttons->addWidget(bCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbCols, 1);
    layout->addLayout(buttons);
    setMinimumSize(ColumnsMinWidth, ColumnsMinHeight);
    // Room for every column without scrolling where the screen allows.
    resize(ColumnsMinWidth, std::max(ColumnsMinHeight, lbCols->fontMetrics().height() * 24));

    connect(bOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bHelp, &QPushButton::clicked, this, [this] { bHelpClick(); });
    connect(lbCols, &QListWidget::itemDoubleClicked, this, [this] { lbColsDblClick(); });
    new QShortcut(QKeySequence(Qt::Key_F1), this, this, [this] { bHelpClick(); });
    setTabOrder(lbCols, bOK);
    setTabOrder(bOK, bCancel);
    setTabOrder(bCancel, bHelp);
}

void TfrmColumns::FormShow() {
    lbCols->clear();
    // Item i stands for column i, and FormClose relies on this order when it reads the ticks back.
    for (int i = 0; i < ResultColumnCount; ++i) {
        auto* item = new QListWidgetItem(QString::fromLatin1(ResultColumnInfo(i).Caption), lbCols);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(FHeader.IsColumnVisible(i) ? Qt::Checked : Qt::Unchecked);
    }
}

// With no current item, a double-click changes nothing.
void TfrmColumns::lbColsDblClick() {
    if (QListWidgetItem* item = lbCols->currentItem())
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// Anything but OK (Cancel, Esc or the close box) leaves the rows untouched.
void TfrmColumns::FormClose(int aResult) {
    if (aResult != QDialog::Accepted)
        return;
    // Bounded by both counts, so a list shorter than the column count is never read past its end.
    for (int i = 0; i < ResultColumnCount && i < lbCols->count(); ++i) {
        const bool ticked = lbCols->item(i)->checkState() == Qt::Checked;
        // Only columns whose tick differs are set; for example, a ticked column that is already
        // visible gets no call.
        if (ticked != FHeader.IsColumnVisible(i))
            FHeader.SetColumnVisible(i, ticked);
    }
}

// Every way of closing the dialog passes through here, so FormClose always sees the final result
// before the dialog ends.
void TfrmColumns::done(int aResult) {
    FormClose(aResult);
    QDialog::done(aResult);
}

// With no callback, Help and F1 do nothing.
void TfrmColumns::bHelpClick() {
    if (FHelp)
        FHelp(HelpContextColumns);
}

} // namespace trawlex

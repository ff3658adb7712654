#pragma once
// The "Columns Displayed" dialog: one tick per result column, by column
// index; OK shows the ticked columns and hides the others, Cancel changes
// nothing.

#include <functional>

#include <QDialog>

class QListWidget;
class QPushButton;

namespace trawlex {

class TResultRows;

inline constexpr int ColumnsMinWidth = 482;
inline constexpr int ColumnsMinHeight = 250;

class TfrmColumns : public QDialog {
    Q_OBJECT

public:
    using THelpRequest = std::function<void(int aContext)>;

    // Shows the dialog for the columns of aHeader modally; True on OK.
    static bool ShowForm(TResultRows& aHeader, QWidget* aParent, THelpRequest aHelp);

    TfrmColumns(TResultRows& aHeader, THelpRequest aHelp, QWidget* aParent = nullptr);

    void FormShow();
    void FormClose(int aResult);
    void lbColsDblClick();
    void bHelpClick();

    QListWidget* lbCols;
    QPushButton* bOK;
    QPushButton* bCancel;
    QPushButton* bHelp;

    void done(int aResult) override;

private:
    TResultRows& FHeader;
    THelpRequest FHelp;
};

} // namespace trawlex

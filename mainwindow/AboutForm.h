#pragma once
// The About box: the program's picture with its name, version, licence and
// the maker's address (opened in the desktop's browser); a click elsewhere on
// the box closes it.

#include <functional>

#include <QDialog>

class QLabel;
class QPushButton;

namespace trawlex {

inline constexpr int AboutClientWidth = 552;
inline constexpr int AboutClientHeight = 259;
// The maker's product page.
inline const QString ProductPagePath = QStringLiteral("/tapline/index.html");

// The caption: the title, " V" and the version text.
QString AboutCaption(const QString& aTitle, const QString& aVersionText);

class TfrmAbout : public QDialog {
    Q_OBJECT

public:
    // Opens an address in the desktop's browser.
    using TUrlOpener = std::function<void(const QString& aUrl)>;

    TfrmAbout(TUrlOpener aOpener, QWidget* aParent = nullptr);
    // F1 shows the help of the box's context.
    void SetHelp(std::function<void(int aContext)> aHelp) { FHelp = std::move(aHelp); }

    void TntFormShow();
    void TntFormClick();

    QWidget* ImgAbout;
    QLabel* lText;
    QPushButton* bClose;

protected:
    void showEvent(QShowEvent* aEvent) override;
    void mousePressEvent(QMouseEvent* aEvent) override;
    void keyPressEvent(QKeyEvent* aEvent) override;

private:
    TUrlOpener FOpener;
    std::function<void(int)> FHelp;
};

} // namespace trawlex

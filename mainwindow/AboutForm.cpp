/*
 * Shows the program's about dialog. A painted gradient widget fills the whole dialog and carries a
 * rich-text label and a Close button. The label's version, description and product link are filled
 * in each time the program shows the dialog. Link clicks go to the opener given at construction.
 * F1 goes to the help callback if one is set. A left click, the Close button or the usual dialog
 * keys reject the dialog.
 */
#include "mainwindow/AboutForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QKeyEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include "core/HelpContexts.h"
#include "core/VersionUtils.h"
#include "mainwindow/Help.h"

namespace trawlex {

namespace {

// The picture: a calm gradient that the texts stand on.
class TAboutPicture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The gradient runs corner to corner over the current rect on every paint, so it stretches
        // with the dialog.
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0.0, QColor(0x1f, 0x4e, 0x79));
        gradient.setColorAt(1.0, QColor(0x5b, 0x9b, 0xd5));
        painter.fillRect(rect(), gradient);
    }
};

QString ProductPageUrl() {
    // The link target adds the https scheme. The visible link text built at the label omits it.
    return QStringLiteral("https://") + MakerWebHost + ProductPagePath;
}

} // namespace

QString AboutCaption(const QString& aTitle, const QString& aVersionText) {
    // For example, ("Trawlex", "1.2") gives "Trawlex V1.2".
    return QStringLiteral("%1 V%2").arg(aTitle, aVersionText);
}

TfrmAbout::TfrmAbout(TUrlOpener aOpener, QWidget* aParent) : QDialog(aParent), FOpener(std::move(aOpener)) {
    setObjectName(QStringLiteral("frmAbout"));
    // Fixed-size hint, title, system menu and close button only. No minimize or maximize button is
    // requested.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    ImgAbout = new TAboutPicture(this);
    ImgAbout->setObjectName(QStringLiteral("ImgAbout"));
    // The label and the button are children of the picture, so they are drawn over the gradient.
    lText = new QLabel(ImgAbout);
    lText->setObjectName(QStringLiteral("lText"));
    lText->setTextFormat(Qt::RichText);
    // Links can be reached by mouse and keyboard, but the text itself cannot be selected.
    lText->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    lText->setWordWrap(true);
    lText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect(lText, &QLabel::linkActivated, this, [this](const QString& aUrl) {
        // An empty opener leaves link clicks without effect.
        if (FOpener)
            FOpener(aUrl);
    });
    bClose = new QPushButton(QStringLiteral("&Close"), ImgAbout);
    bClose->setObjectName(QStringLiteral("bClose"));
    // As the default button, Close also answers Enter.
    bClose->setDefault(true);
    connect(bClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* inner = new QVBoxLayout(ImgAbout);
    // The margins follow the font. With a line height of 16, the margin is 24, giving 24 at left
    // and top and 12 at right and bottom.
    const int margin = fontMetrics().height() * 3 / 2;
    inner->setContentsMargins(margin, margin, margin / 2, margin / 2);
    // The button sits near the corner; the text keeps the room on its right
    // that it has on its left, so its lines never run up to the edge.
    lText->setContentsMargins(0, 0, margin - margin / 2, 0);
    inner->addWidget(lText, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bClose);
    inner->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ImgAbout);
    setMinimumSize(293, 137);
    // The minimum size still lets the user shrink the dialog below this starting size.
    resize(AboutClientWidth, AboutClientHeight);
}

void TfrmAbout::showEvent(QShowEvent* aEvent) {
    QDialog::showEvent(aEvent);
    // Only shows that the program asks for refill the texts. A show sent by the window system,
    // such as a restore, leaves them as they are.
    if (!aEvent->spontaneous())
        TntFormShow();
}

void TfrmAbout::TntFormShow() {
    const QString version = GetFileVersionText(QString());
    setWindowTitle(AboutCaption(QStringLiteral("Trawlex"), version));
    const QString url = ProductPageUrl();
    // The version and URL are HTML-escaped, so any markup characters in them show literally in the
    // rich text.
    lText->setText(
        QStringLiteral("<div style='color:white'><p style='font-size:xx-large; font-weight:bold'>Trawlex</p>"
                       "<p>Version %1</p>"
                       "<p>Finds files by name, path, size, date, attributes, kind and content, finds "
                       "duplicates and filters with scripts.</p>"
                       "<p>Free software under the GNU General Public License, version 3 or later.</p>"
                       "<p><a style='color:white' href='%2'>%3</a></p></div>")
            .arg(version.toHtmlEscaped(), url.toHtmlEscaped(), (MakerWebHost + ProductPagePath).toHtmlEscaped()));
}

void TfrmAbout::mousePressEvent(QMouseEvent* aEvent) {
    QDialog::mousePressEvent(aEvent);
    // Any left click on the dialog closes it.
    if (aEvent->button() == Qt::LeftButton)
        TntFormClick();
}

void TfrmAbout::keyPressEvent(QKeyEvent* aEvent) {
    // Only a plain F1 asks for help, and it is consumed even when no help callback is set. Other
    // keys, including Esc, go to QDialog.
    if (aEvent->key() == Qt::Key_F1 && aEvent->modifiers() == Qt::NoModifier) {
        if (FHelp)
            FHelp(HelpContextAbout);
        return;
    }
    QDialog::keyPressEvent(aEvent);
}

void TfrmAbout::TntFormClick() {
    // Closing this way gives the same rejected result as the Close button.
    reject();
}

} // namespace trawlex

/*
 * Shows a caption as a clickable rich-text link that emits clicked on link activation or on its
 * mnemonic shortcut, and draws the link greyed while it is disabled.
 */
#include "criteria/LinkLabel.h"

#include <QEvent>
#include <QKeySequence>
#include <QShortcut>

namespace trawlex {

namespace {

// The caption without its accelerator mark ("&&" stands for one "&").
QString PlainCaption(const QString& aCaption) {
    QString text;
    text.reserve(aCaption.size());
    for (qsizetype i = 0; i < aCaption.size(); ++i) {
        // Each "&" that has a character after it is dropped and that character kept, so "Click
        // &here" gives "Click here" and "A&&B" gives "A&B"; a trailing "&" stays.
        if (aCaption[i] == u'&' && i + 1 < aCaption.size())
            ++i;
        text.append(aCaption[i]);
    }
    return text;
}

} // namespace

TLinkLabel::TLinkLabel(const QString& aCaption, QWidget* aParent) : QLabel(aParent), FCaption(aCaption) {
    setTextFormat(Qt::RichText);
    UpdateText();
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    connect(this, &QLabel::linkActivated, this, [this] { Q_EMIT clicked(); });
    const QKeySequence accelerator = QKeySequence::mnemonic(aCaption);
    if (!accelerator.isEmpty()) {
        // Active only while the link is visible and enabled, like a button's accelerator.
        auto* shortcut = new QShortcut(accelerator, this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (isEnabled())
                Q_EMIT clicked();
        });
    }
}

void TLinkLabel::changeEvent(QEvent* aEvent) {
    QLabel::changeEvent(aEvent);
    if (aEvent->type() == QEvent::EnabledChange || aEvent->type() == QEvent::PaletteChange)
        UpdateText();
}

void TLinkLabel::UpdateText() {
    // The caption is HTML-escaped because it sits inside rich text.
    const QString caption = PlainCaption(FCaption).toHtmlEscaped();
    if (isEnabled()) {
        setText(QStringLiteral("<a href=\"#\">%1</a>").arg(caption));
    } else {
        // The colour is the palette's disabled text colour, named as #rrggbb, which is why a
        // palette change redraws the text.
        const QString grey = palette().color(QPalette::Disabled, QPalette::WindowText).name();
        setText(QStringLiteral("<a href=\"#\" style=\"color:%1\">%2</a>").arg(grey, caption));
    }
}

} // namespace trawlex

#pragma once
// A text link that runs a command, as the search window's "Click here to ..."
// lines do. The caption's "&" marks the accelerator, which activates the link
// like a click.

#include <QLabel>

namespace trawlex {

class TLinkLabel : public QLabel {
    Q_OBJECT

public:
    TLinkLabel(const QString& aCaption, QWidget* aParent);

    // The caption as given, with its "&".
    const QString& Caption() const { return FCaption; }

Q_SIGNALS:
    // A click on the link, its accelerator, or Enter while it has the focus.
    void clicked();

protected:
    void changeEvent(QEvent* aEvent) override;

private:
    // The link in the link colour, or greyed while disabled (a rich-text
    // link keeps its colour otherwise).
    void UpdateText();

    QString FCaption;
};

} // namespace trawlex

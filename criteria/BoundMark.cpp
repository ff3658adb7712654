/*
 * Sets the error as the box's tip and reds its text; an empty error restores the parent's palette.
 */
#include "criteria/BoundMark.h"

#include <QPalette>
#include <QWidget>

namespace trawlex {

void MarkBound(QWidget* aBox, const QString& aError) {
    aBox->setToolTip(aError);
    QPalette palette = aBox->parentWidget() ? aBox->parentWidget()->palette() : QPalette();
    if (!aError.isEmpty())
        palette.setColor(QPalette::Text, Qt::red);
    aBox->setPalette(palette);
}

} // namespace trawlex

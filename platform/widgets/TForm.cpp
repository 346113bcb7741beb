/*
 * A dialog base class: it installs the focused-wheel filter, clears default buttons before it is
 * shown, and handles Escape and Enter itself.
 */
#include "TForm.h"

#include "FocusedWheel.h"

#include <QKeyEvent>
#include <QPushButton>

TForm::TForm(QWidget *parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    FocusedWheel::install();
}

void TForm::Show()
{
    show();
    raise();
    activateWindow();
}

void TForm::setVisible(bool visible)
{
    // Before the dialog looks for a button to make its default.
    if (visible)
        dropDefaultButtons();
    QDialog::setVisible(visible);
}

void TForm::dropDefaultButtons()
{
    // Only the buttons that exist when the dialog is shown are changed.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

void TForm::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (event->matches(QKeySequence::Cancel)) {
        // Escape is accepted and not passed to QDialog, so it neither rejects nor closes the
        // dialog.
        event->accept();
    } else if (enter && (event->modifiers() & ~Qt::KeypadModifier) == 0) {
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()); button && button->isEnabled())
            button->click();
        event->accept();
    } else {
        QDialog::keyPressEvent(event);
    }
}

// Centres this window's frame, including its title bar, over the owner's frame. owner must not be
// null.
void TForm::centreOver(const QWidget *owner)
{
    QRect area = frameGeometry();
    area.moveCenter(owner->frameGeometry().center());
    move(area.topLeft());
}

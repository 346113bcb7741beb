#pragma once

#include <QDialog>

class QKeyEvent;

// A window of the program as its handlers expect it to behave. Unlike a dialog, no button is the
// default: Enter presses the push button that has the focus and nothing else, so Enter in an edit
// does nothing; Escape does not close the window. Creating a form also makes the mouse wheel go
// to the focused control only, in every window of the program (FocusedWheel).
class TForm : public QDialog
{
    Q_OBJECT
public:
    explicit TForm(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    // Shows the window, brings it to the front and activates it, also when it is visible already.
    void Show();

    void setVisible(bool visible) override;

protected:
    // Puts the window's frame in the middle of the owner's.
    void centreOver(const QWidget *owner);

    void keyPressEvent(QKeyEvent *event) override;

private:
    void dropDefaultButtons();
};

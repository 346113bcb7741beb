#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

// Message boxes and beeps go through here, so that tests record what would be shown
// instead of blocking on a modal box.
namespace Dialogs {

enum class Icon { None, Information, Warning, Error, Question };

struct Message
{
    QString text;
    QString title;
    Icon icon = Icon::None;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

// Shows the box modally and returns the button pressed.
QMessageBox::StandardButton messageBox(const QString &text, const QString &title,
                                       Icon icon = Icon::None,
                                       QMessageBox::StandardButtons buttons = QMessageBox::Ok);
// The framework's standard error box for an exception's text (title: the application's name).
void showException(const QString &text);
void beep();

using MessageHook = std::function<QMessageBox::StandardButton(const Message &)>;
using BeepHook = std::function<void()>;
// An empty hook restores the real box or beep.
void setMessageHook(MessageHook hook);
void setBeepHook(BeepHook hook);

} // namespace Dialogs

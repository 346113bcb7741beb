/*
 * Routes message boxes and beeps through replaceable hooks held in function-local statics. When a
 * hook is set, it receives the request and its return value stands in for the user's answer.
 * Otherwise a real modal QMessageBox or the application beep is used.
 */
#include "Dialogs.h"

#include <QApplication>

namespace Dialogs {
namespace {
MessageHook &messageHook()
{
    static MessageHook hook;
    return hook;
}

BeepHook &beepHook()
{
    static BeepHook hook;
    return hook;
}

QMessageBox::Icon toQt(Icon icon)
{
    switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: break;
    }
    // Icon::None, and any value outside the enum, fall through to no icon.
    return QMessageBox::NoIcon;
}
} // namespace

QMessageBox::StandardButton messageBox(const QString &text, const QString &title, Icon icon,
                                       QMessageBox::StandardButtons buttons)
{
    const Message message{text, title, icon, buttons};
    if (messageHook())
        return messageHook()(message);
    QMessageBox box(toQt(icon), title, text, buttons, QApplication::activeWindow());
    // For a box built from standard buttons, exec returns the pressed button as an int.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void showException(const QString &text)
{
    messageBox(text, QApplication::applicationName(), Icon::Error);
}

void beep()
{
    if (beepHook())
        beepHook()();
    else
        QApplication::beep();
}

void setMessageHook(MessageHook hook)
{
    messageHook() = std::move(hook);
}

void setBeepHook(BeepHook hook)
{
    beepHook() = std::move(hook);
}

} // namespace Dialogs

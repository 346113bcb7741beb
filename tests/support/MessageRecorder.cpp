#include "MessageRecorder.h"

MessageRecorder::MessageRecorder()
{
    // The hook answers a box from the answers queue first. Otherwise it returns the lowest-valued
    // standard button the box offers, testing bits from 1 upward, so Yes|No gives Yes; a box that
    // offers none gets Ok.
    Dialogs::setMessageHook([this](const Dialogs::Message &m) {
        messages.append(m);
        if (!answers.isEmpty())
            return answers.dequeue();
        for (int bit = 0; bit < 32; ++bit) {
            const auto button = static_cast<QMessageBox::StandardButton>(1u << bit);
            if (m.buttons.testFlag(button))
                return button;
        }
        return QMessageBox::Ok;
    });
    Dialogs::setBeepHook([this] { ++beeps; });
}

MessageRecorder::~MessageRecorder()
{
    // Clearing both hooks ensures that no later box calls a lambda that holds this destroyed
    // object.
    Dialogs::setMessageHook({});
    Dialogs::setBeepHook({});
}

QStringList MessageRecorder::texts() const
{
    QStringList list;
    for (const auto &m : messages)
        list << m.text;
    return list;
}

void MessageRecorder::clear()
{
    messages.clear();
    beeps = 0;
}

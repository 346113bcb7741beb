#pragma once

#include "Dialogs.h"

#include <QList>
#include <QQueue>

// Records every message box and beep while it lives; boxes are answered from a queue of
// buttons, or with the first of their buttons when the queue is empty.
class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    QList<Dialogs::Message> messages;
    int beeps = 0;
    QQueue<QMessageBox::StandardButton> answers;

    QStringList texts() const;
    void clear();
};

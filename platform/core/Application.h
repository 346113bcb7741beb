#pragma once

#include <QApplication>

// The application object. An exception that leaves an event handler is shown in the framework's
// standard error box and the event loop goes on.
class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // The default handler: shows the exception being handled. Call it inside a catch block.
    // A framework exception shows its text; anything else an empty text.
    static void HandleException();
};

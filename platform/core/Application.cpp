/*
 * Takes the application's name and version from ExeInfo and wraps each event dispatch in a try
 * block. An escaping exception goes to HandleException, and notify returns false.
 */
#include "Application.h"

#include "Dialogs.h"
#include "Exceptions.h"
#include "ExeInfo.h"

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(ExeInfo::ProductName());
    setApplicationVersion(ExeInfo::FileVersion());
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException();
    }
    return false;
}

void Application::HandleException()
{
    try {
        // This rethrows the exception in flight, so it works only inside a catch.
        throw;
    } catch (const Exception &e) {
        Dialogs::showException(e.Message());
    } catch (...) {
        Dialogs::showException(QString());
    }
}

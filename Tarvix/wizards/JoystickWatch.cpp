#include "JoystickWatch.h"

void JoystickWatch::replyDecoded(bool refused)
{
    refusedInRow = refused ? refusedInRow + 1 : 0;
}

void JoystickWatch::stop()
{
    watching = false;
    programmingSeen = false;
}

// Right after the catch the model may still hold the mode from before it: only operation mode
// after programming mode was seen counts as a restart.
QString JoystickWatch::trouble(int joystickMode)
{
    if (!watching) {
        watching = true;
        refusedInRow = 0; // what others were refused before does not count
    }
    if (joystickMode >= 1)
        programmingSeen = true;
    else if (joystickMode == 0 && programmingSeen)
        return QStringLiteral("The Joystick was restarted!");
    if (refusedInRow >= RefusalLimit)
        return QStringLiteral("The Joystick refuses the requests!");
    return {};
}

QString JoystickWatch::check(bool onWatchedPage, int joystickMode)
{
    if (onWatchedPage)
        return trouble(joystickMode);
    stop();
    return {};
}

#pragma once

#include <QString>

// Watches the joystick while a wizard works with it after the power-on catch. A joystick that
// reports its operation mode again after it was seen in programming mode has been restarted: it
// has forgotten its selected sensor and whatever was not saved. One that refuses request after
// request without naming a sensor will not change its mind. Either way, asking again is no use.
class JoystickWatch
{
public:
    static constexpr int RefusalLimit = 5; // refused replies in a row

    // The reply decoding's verdict on each answered request but the identification.
    void replyDecoded(bool refused);
    // Off the watched pages: nothing seen, nothing counted.
    void stop();
    // Once per tick on the watched pages: why the wizard cannot go on, or an empty string.
    QString trouble(int joystickMode);
    // Once per tick: trouble() on a watched page, stop() on any other.
    QString check(bool onWatchedPage, int joystickMode);

private:
    bool watching = false;
    bool programmingSeen = false;
    int refusedInRow = 0;
};

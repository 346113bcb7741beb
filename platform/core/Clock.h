#pragma once

#include <QTime>
#include <QtGlobal>

// The one clock of the program: the tick count (milliseconds since start, wrapping at 2^32)
// and the time of day. Tests set both so that nothing depends on the wall clock.
class Clock
{
public:
    static quint32 GetTickCount();
    static QTime timeOfDay();

    // Test control: once set, the clock stands still until advanced or set again.
    static void setTickCount(quint32 ticks);
    static void setTimeOfDay(const QTime &time);
    static void advance(quint32 ms); // moves both the tick count and the time of day
    static void useSystemClock();
    static bool isSet();
};

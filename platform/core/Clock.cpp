#include "Clock.h"

#include <QElapsedTimer>
#include <optional>

namespace {
struct ClockState
{
    std::optional<quint32> ticks;
    std::optional<QTime> time;
};

ClockState &state()
{
    static ClockState s;
    return s;
}

QElapsedTimer &sinceStart()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t;
}
} // namespace

quint32 Clock::GetTickCount()
{
    if (state().ticks)
        return *state().ticks;
    return static_cast<quint32>(sinceStart().elapsed());
}

QTime Clock::timeOfDay()
{
    if (state().time)
        return *state().time;
    return QTime::currentTime();
}

void Clock::setTickCount(quint32 ticks)
{
    state().ticks = ticks;
}

void Clock::setTimeOfDay(const QTime &time)
{
    state().time = time;
}

void Clock::advance(quint32 ms)
{
    state().ticks = GetTickCount() + ms;
    state().time = timeOfDay().addMSecs(static_cast<int>(ms));
}

void Clock::useSystemClock()
{
    state() = {};
}

bool Clock::isSet()
{
    return state().ticks.has_value();
}

#include "Clock.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <ctime>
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
// The local time of day as QTime::currentTime gives it, without its cost: Qt re-reads the time
// zone on every call (a stat of /etc/localtime), localtime_r only when told to. A changed zone
// is still taken up within a minute.
QTime systemTimeOfDay()
{
    constexpr time_t ZoneRecheckSeconds = 60;
    static std::atomic<time_t> zoneReadAt = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t readAt = zoneReadAt.load(std::memory_order_relaxed);
    const bool zoneReread = now.tv_sec - readAt >= ZoneRecheckSeconds || now.tv_sec < readAt;
    if (zoneReread) {
        tzset();
        zoneReadAt.store(now.tv_sec, std::memory_order_relaxed);
    }
    // The main window asks on every tick: the broken-down time is worked out once a second.
    thread_local time_t localFor = -1;
    thread_local tm local{};
    if (now.tv_sec != localFor || zoneReread) {
        if (!localtime_r(&now.tv_sec, &local)) {
            localFor = -1;
            return QTime::currentTime();
        }
        localFor = now.tv_sec;
    }
    // QTime has no 61st second: a leap second reads as the last one of its minute.
    return QTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), int(now.tv_nsec / 1000000));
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
    return systemTimeOfDay();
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

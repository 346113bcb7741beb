#include "VirtualTime.h"

#include "Clock.h"
#include "TTimer.h"
#include "TVrHPTimer.h"

#include <QObject>
#include <QTime>

VirtualTime::VirtualTime(quint32 startTick) : m_now(startTick)
{
    Clock::setTickCount(startTick);
    Clock::setTimeOfDay(QTime(10, 20, 30, 400));
}

VirtualTime::~VirtualTime()
{
    Clock::useSystemClock();
}

void VirtualTime::drive(QObject *window)
{
    for (TTimer *timer : window->findChildren<TTimer *>())
        m_timers.append({timer});
    for (TVrHPTimer *timer : window->findChildren<TVrHPTimer *>()) {
        timer->setTimeSource([this] { return m_now * 1'000'000; });
        m_hpTimers.append(timer);
    }
    sync();
}

// A timer's own schedule is private; what shows is whether it runs and at which interval. A
// restart of a running timer that keeps its interval goes unseen: the tick then comes earlier than
// the program would have it, which the handlers of this program take as they take any tick.
void VirtualTime::sync()
{
    for (Watched &w : m_timers) {
        const bool running = w.timer && w.timer->Enabled() && w.timer->Interval() > 0;
        if (running && (!w.running || w.interval != w.timer->Interval()))
            w.due = m_now + w.timer->Interval();
        w.running = running;
        w.interval = w.timer ? w.timer->Interval() : 0;
        if (!running)
            w.due = Never;
    }
}

qint64 VirtualTime::hpDue(const TVrHPTimer *timer) const
{
    if (!timer || !timer->Enabled())
        return Never;
    return (timer->nextDeadline() + 999'999) / 1'000'000;
}

qint64 VirtualTime::nextDue() const
{
    qint64 due = Never;
    for (const Watched &w : m_timers)
        due = std::min(due, w.due);
    for (const auto &timer : m_hpTimers)
        due = std::min(due, hpDue(timer));
    return due;
}

void VirtualTime::advanceTo(qint64 moment)
{
    if (moment <= m_now)
        return;
    Clock::advance(quint32(moment - m_now));
    m_now = moment;
}

bool VirtualTime::fireOneDue()
{
    for (Watched &w : m_timers) {
        if (w.due > m_now)
            continue;
        // Armed afresh before the handler runs, as the program's timer is.
        w.due = m_now + w.interval;
        w.timer->fire();
        return true;
    }
    for (const auto &timer : m_hpTimers) {
        if (hpDue(timer) <= m_now) {
            timer->expire();
            return true;
        }
    }
    return false;
}

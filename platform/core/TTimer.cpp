#include "TTimer.h"

#include <QPointer>

TTimer::TTimer(QObject *parent, int interval, bool enabled)
    : QObject(parent), m_interval(interval), m_enabled(enabled)
{
    // A repeating Qt timer keeps a fixed schedule, so a tick that came late is followed by one
    // that comes early, and a coarse one may come early by itself. Each tick is therefore armed
    // afresh from the one before, as a precise single shot.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TTimer::expire);
    apply();
}

void TTimer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    apply();
}

void TTimer::setInterval(int ms)
{
    if (ms == m_interval)
        return;
    m_interval = ms;
    apply();
}

void TTimer::apply()
{
    if (m_enabled && m_interval > 0)
        arm();
    else
        m_timer.stop();
}

void TTimer::arm()
{
    m_due = QDeadlineTimer(m_interval, Qt::PreciseTimer);
    m_timer.start(m_interval);
}

void TTimer::expire()
{
    // Qt's precise timers have not been seen to fire early; should one, the rest is waited out.
    if (!m_due.hasExpired()) {
        m_timer.start(int((m_due.remainingTimeNSecs() + 999'999) / 1'000'000));
        return;
    }
    arm();
    if (m_ticking)
        return;
    const QPointer<TTimer> alive(this);
    m_ticking = true;
    emit OnTimer();
    if (alive)
        m_ticking = false;
}

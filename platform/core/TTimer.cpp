#include "TTimer.h"

TTimer::TTimer(QObject *parent, int interval, bool enabled)
    : QObject(parent), m_interval(interval), m_enabled(enabled)
{
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TTimer::OnTimer);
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

void TTimer::setPrecise(bool precise)
{
    m_timer.setTimerType(precise ? Qt::PreciseTimer : Qt::CoarseTimer);
}

void TTimer::apply()
{
    if (m_enabled && m_interval > 0)
        m_timer.start(m_interval);
    else
        m_timer.stop();
}

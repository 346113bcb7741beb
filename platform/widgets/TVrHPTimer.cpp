#include "TVrHPTimer.h"

#include <algorithm>

TVrHPTimer::TVrHPTimer(QObject *parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TVrHPTimer::OnHighPrecisionTimer);
}

void TVrHPTimer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    apply();
}

void TVrHPTimer::setFrequency(int hertz)
{
    hertz = std::clamp(hertz, 1, 1000);
    if (hertz == m_frequency)
        return;
    m_frequency = hertz;
    apply();
}

int TVrHPTimer::period() const
{
    return std::max(1, (1000 + m_frequency / 2) / m_frequency);
}

void TVrHPTimer::apply()
{
    if (m_enabled)
        m_timer.start(period());
    else
        m_timer.stop();
}

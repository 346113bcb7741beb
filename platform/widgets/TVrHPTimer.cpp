/*
 * Beats are driven by one single-shot precise QTimer, re-armed after each beat for the time left
 * to the next deadline as read from m_now; apply restarts the schedule from now on any change of
 * Enabled or Frequency.
 */
#include "TVrHPTimer.h"

#include <algorithm>

TVrHPTimer::TVrHPTimer(QObject *parent) : QObject(parent)
{
    m_elapsed.start();
    m_now = [this] { return m_elapsed.nsecsElapsed(); };
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TVrHPTimer::expire);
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

void TVrHPTimer::apply()
{
    ++m_starts;
    m_timer.stop();
    if (!m_enabled)
        return;
    m_origin = m_now();
    m_beats = 0;
    arm();
}

void TVrHPTimer::arm()
{
    const qint64 wait = std::max<qint64>(0, nextDeadline() - m_now());
    // Rounded up to whole milliseconds so it cannot fire early: 4,200,000 ns waits 5 ms.
    m_timer.start(int((wait + 999'999) / 1'000'000));
}

void TVrHPTimer::expire()
{
    if (!m_enabled)
        return;
    const qint64 now = m_now();
    if (now < nextDeadline()) { // the timer's millisecond came before the deadline
        arm();
        return;
    }
    ++m_beats;
    if (now - deadline(m_beats) > MaxLagNs) {
        m_origin = now;
        m_beats = 0;
    }
    // If the handler restarted the timer, apply has armed it already.
    const quint64 starts = m_starts;
    emit OnHighPrecisionTimer();
    if (m_enabled && starts == m_starts)
        arm();
}

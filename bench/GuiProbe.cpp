/*
 * Measures the GUI thread's gaps. start resets the tallies and the clock, and each tick of the
 * precise 1 ms timer records the time since the previous tick. stop takes one last tick, so a
 * block that is still running at the end also counts.
 */
#include "GuiProbe.h"

GuiProbe::GuiProbe(QObject *parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    connect(&m_timer, &QTimer::timeout, this, &GuiProbe::tick);
}

void GuiProbe::start()
{
    m_longestNs = m_totalNs = m_ticks = 0;
    m_longGaps = 0;
    m_clock.start();
    m_last = 0;
    m_timer.start();
}

void GuiProbe::stop()
{
    m_timer.stop();
    tick(); // a block that lasts until the end counts too
}

void GuiProbe::tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 gap = now - m_last;
    m_last = now;
    m_longestNs = std::max(m_longestNs, gap);
    m_totalNs += gap;
    // LongGapMs 10 is 10,000,000 ns; a gap must exceed it to count.
    if (gap > qint64(LongGapMs) * 1000000)
        ++m_longGaps;
    ++m_ticks;
}

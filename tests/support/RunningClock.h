#pragma once

#include <QElapsedTimer>
#include <QTimer>

// The program's clock set to a fixed hour and then running at the real pace, so that nothing
// depends on the time of day while the bus traffic keeps its real timing. A test may jump it.
class RunningClock
{
public:
    RunningClock();
    ~RunningClock();
    RunningClock(const RunningClock &) = delete;
    RunningClock &operator=(const RunningClock &) = delete;

private:
    QElapsedTimer m_real;
    qint64 m_last = 0;
    QTimer m_timer;
};

#include "RunningClock.h"

#include "Clock.h"

#include <QTime>

// Sets the program's Clock to tick count 100000 at 10:20:30.400. Every 5 ms it then advances the
// clock by the real milliseconds elapsed since the last step, but only while an event loop runs
// the timer. The destructor returns the clock to the system time.
RunningClock::RunningClock()
{
    Clock::setTickCount(100000);
    Clock::setTimeOfDay(QTime(10, 20, 30, 400));
    m_real.start();
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        const qint64 now = m_real.elapsed();
        Clock::advance(quint32(now - m_last));
        m_last = now;
    });
    m_timer.start();
}

RunningClock::~RunningClock()
{
    Clock::useSystemClock();
}

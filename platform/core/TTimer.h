#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

// A timer with the semantics the program's handlers rely on: Enabled, Interval, Tag and OnTimer.
// Enabling an enabled timer does not restart it; changing Interval restarts a running one;
// an Interval of 0 keeps it from firing.
// A tick never comes before a whole Interval has passed since the timer was started or since
// the tick before, however late that one came: the watchdogs and polls count on their times.
// While a tick's handler still runs (a message box in it), the ticks that fall due meanwhile
// are dropped, not run inside it.
class TTimer : public QObject
{
    Q_OBJECT
public:
    explicit TTimer(QObject *parent = nullptr, int interval = 1000, bool enabled = true);

    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int Interval() const { return m_interval; }
    void setInterval(int ms);

    int Tag = 0;

    // Runs OnTimer once, as an expired interval would (tests drive handlers this way).
    void fire() { emit OnTimer(); }
    bool isActive() const { return m_timer.isActive(); }

signals:
    void OnTimer();

private:
    void apply();
    void arm();
    void expire();

    QTimer m_timer;
    QDeadlineTimer m_due;
    int m_interval = 1000;
    bool m_enabled = true;
    bool m_ticking = false;
};

#pragma once

#include <QObject>
#include <QTimer>

// A timer with the semantics the program's handlers rely on: Enabled, Interval, Tag and OnTimer.
// Enabling an enabled timer does not restart it; changing Interval restarts a running one;
// an Interval of 0 keeps it from firing.
class TTimer : public QObject
{
    Q_OBJECT
public:
    explicit TTimer(QObject *parent = nullptr, int interval = 1000, bool enabled = true);

    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int Interval() const { return m_interval; }
    void setInterval(int ms);
    void setPrecise(bool precise);

    int Tag = 0;

    // Runs OnTimer once, as an expired interval would (tests drive handlers this way).
    void fire() { emit OnTimer(); }
    bool isActive() const { return m_timer.isActive(); }

signals:
    void OnTimer();

private:
    void apply();

    QTimer m_timer;
    int m_interval = 1000;
    bool m_enabled = true;
};

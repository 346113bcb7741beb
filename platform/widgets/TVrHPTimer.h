#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

// The wizards' high-precision timer: beats at Frequency hertz while Enabled. Beat k is due at
// k / Frequency seconds after the timer was started, however late the beats before it ran, so
// the set rate holds on average. Setting Frequency restarts a running timer at the new rate.
class TVrHPTimer : public QObject
{
    Q_OBJECT
public:
    using TimeSource = std::function<qint64()>; // monotonic nanoseconds

    explicit TVrHPTimer(QObject *parent = nullptr);

    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int Frequency() const { return m_frequency; }
    void setFrequency(int hertz);
    bool isActive() const { return m_enabled; }

    // Runs OnHighPrecisionTimer once, as a beat would (tests drive the step machines this way).
    void fire() { emit OnHighPrecisionTimer(); }

    // Test control of the schedule: the time it reads, when the next beat is due, and what the
    // expiry of the underlying timer does.
    void setTimeSource(TimeSource now) { m_now = std::move(now); }
    qint64 nextDeadline() const { return deadline(m_beats + 1); }
    void expire();

    // Behind its schedule by more than this, the timer counts its beats from now on instead of
    // running the missed ones one after the other.
    static constexpr qint64 MaxLagNs = 100'000'000;

signals:
    void OnHighPrecisionTimer();

private:
    void apply();
    void arm();
    qint64 deadline(qint64 beat) const { return m_origin + beat * 1'000'000'000 / m_frequency; }

    QTimer m_timer;
    QElapsedTimer m_elapsed;
    TimeSource m_now;
    qint64 m_origin = 0;
    qint64 m_beats = 0;
    quint64 m_starts = 0; // grows with every (re)start, so a beat knows its handler restarted it
    int m_frequency = 200;
    bool m_enabled = false;
};

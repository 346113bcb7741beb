#pragma once

#include <QObject>
#include <QTimer>

// The wizards' high-precision timer: beats at Frequency hertz on a precise timer while Enabled.
// Setting Frequency restarts a running timer at the new rate.
class TVrHPTimer : public QObject
{
    Q_OBJECT
public:
    explicit TVrHPTimer(QObject *parent = nullptr);

    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int Frequency() const { return m_frequency; }
    void setFrequency(int hertz);
    // Milliseconds between beats at the current frequency (at least 1).
    int period() const;
    bool isActive() const { return m_timer.isActive(); }

    // Runs OnHighPrecisionTimer once, as a beat would (tests drive the step machines this way).
    void fire() { emit OnHighPrecisionTimer(); }

signals:
    void OnHighPrecisionTimer();

private:
    void apply();

    QTimer m_timer;
    int m_frequency = 200;
    bool m_enabled = false;
};

#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// A 1 ms timer on the GUI thread; the longest gap between two of its ticks is the longest time
// the thread was busy with something else (a drain, a copy of the list, painting).
class GuiProbe : public QObject
{
    Q_OBJECT
public:
    explicit GuiProbe(QObject *parent = nullptr);

    void start();
    void stop();
    double longestGapMs() const { return double(m_longestNs) / 1e6; }
    int longGaps() const { return m_longGaps; } // gaps over LongGapMs
    static constexpr int LongGapMs = 10;
    double meanGapMs() const { return m_ticks ? double(m_totalNs) / 1e6 / double(m_ticks) : 0; }

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longestNs = 0;
    qint64 m_totalNs = 0;
    qint64 m_ticks = 0;
    int m_longGaps = 0;
};

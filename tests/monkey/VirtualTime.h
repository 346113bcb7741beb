#pragma once

#include <QList>
#include <QPointer>
#include <QtGlobal>

#include <limits>

class QObject;
class TTimer;
class TVrHPTimer;

// Simulated time for the program's windows: the program's clock stands still between steps and
// the program's timers fire only when the test moves the time to their due moment. Nothing runs
// the event loop, so nothing but the test's own steps reaches the program.
class VirtualTime
{
public:
    explicit VirtualTime(quint32 startTick);
    ~VirtualTime();
    VirtualTime(const VirtualTime &) = delete;
    VirtualTime &operator=(const VirtualTime &) = delete;

    qint64 now() const { return m_now; }
    // Every timer of the window and its children is driven from now on.
    void drive(QObject *window);
    // Notes timers started, stopped or given another interval since the last call.
    void sync();
    // The earliest moment a driven timer is due; a far moment when none runs.
    qint64 nextDue() const;
    void advanceTo(qint64 moment);
    // Fires one timer that is due now; false when none is.
    bool fireOneDue();

    static constexpr qint64 Never = std::numeric_limits<qint64>::max() / 4;

private:
    struct Watched
    {
        QPointer<TTimer> timer;
        bool running = false;
        int interval = 0;
        qint64 due = Never;
    };
    qint64 hpDue(const TVrHPTimer *timer) const;

    qint64 m_now = 0;
    QList<Watched> m_timers;
    QList<QPointer<TVrHPTimer>> m_hpTimers;
};

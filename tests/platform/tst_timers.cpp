#include "TTimer.h"
#include "TVrHPTimer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr qint64 NsPerMs = 1'000'000;

enum Change {
    EnableAgain,
    SameInterval,
    NewInterval,
    DisableEnable,
    ZeroInterval,
    Disable,
    ShortInterval
};
enum Outcome { TimerFirst, ReferenceFirst, NoTick };

void applyChange(TTimer &timer, Change change)
{
    switch (change) {
    case EnableAgain: timer.setEnabled(true); break;
    case SameInterval: timer.setInterval(150); break;
    case NewInterval: timer.setInterval(125); break;
    case DisableEnable:
        timer.setEnabled(false);
        timer.setEnabled(true);
        break;
    case ZeroInterval: timer.setInterval(0); break;
    case Disable: timer.setEnabled(false); break;
    case ShortInterval: timer.setInterval(60); break;
    }
}

// Keeps the event loop busy for a while every so often, as a slow handler or a loaded machine
// does, so that ticks come late and a timer on a fixed schedule makes up for it by coming early.
class Staller
{
public:
    Staller(int everyMs, int stallMs)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [stallMs] {
            QElapsedTimer busy;
            busy.start();
            while (busy.elapsed() < stallMs) {
            }
        });
        m_timer.start(everyMs);
    }

private:
    QTimer m_timer;
};

// Times at which a timer ticked, in nanoseconds on a clock started before the timer was.
struct Ticks
{
    std::vector<qint64> at;

    // The shortest time from the start to the first tick or from a tick to the next.
    qint64 shortestGap(qint64 startNs) const
    {
        qint64 shortest = std::numeric_limits<qint64>::max();
        qint64 before = startNs;
        for (const qint64 tick : at) {
            shortest = std::min(shortest, tick - before);
            before = tick;
        }
        return shortest;
    }
};

// Runs the event loop until done() holds, ten seconds at most. QTest's waits sleep between their
// rounds, which makes every tick late and so hides the early ones.
bool spinUntil(const std::function<bool()> &done)
{
    const QDeadlineTimer limit(10000);
    QTimer wake; // so that the limit is seen even when nothing else happens
    wake.start(100);
    while (!done() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

} // namespace

// The program's timers on a real event loop: how soon they tick, not what their handlers do.
class TestTimers : public QObject
{
    Q_OBJECT
private slots:
    void ticksNeverComeEarly();
    void restartRules_data();
    void restartRules();
    void handlerIsNotReentered();
    void wizardBeatsNeverBeforeTheirDeadline();
};

// Several timers at once, with the loop stalled now and then: every tick comes a whole interval
// or more after the one before (and the first a whole interval after the start).
void TestTimers::ticksNeverComeEarly()
{
    const std::vector<int> intervals{100, 140, 230};
    const Staller staller(170, 45);
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<TTimer>> timers;
    std::vector<Ticks> ticks(intervals.size());
    std::vector<qint64> started;
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        started.push_back(clock.nsecsElapsed());
        timers.push_back(std::make_unique<TTimer>(nullptr, intervals[i], true));
        connect(timers[i].get(), &TTimer::OnTimer, this,
                [&ticks, &clock, i] { ticks[i].at.push_back(clock.nsecsElapsed()); });
    }
    auto everyTimerTicked = [&ticks](std::size_t times) {
        return std::all_of(ticks.begin(), ticks.end(),
                           [times](const Ticks &t) { return t.at.size() >= times; });
    };
    QVERIFY(spinUntil([&] { return everyTimerTicked(5); }));
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        const qint64 shortest = ticks[i].shortestGap(started[i]);
        QVERIFY2(shortest >= intervals[i] * NsPerMs,
                 qPrintable(QString("%1 ms timer: a tick %2 ms after the one before")
                                .arg(intervals[i])
                                .arg(double(shortest) / NsPerMs, 0, 'f', 3)));
    }
}

void TestTimers::restartRules_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("inHandler");
    QTest::addColumn<int>("outcome");
    QTest::newRow("enabled again: keeps its count") << int(EnableAgain) << false << int(TimerFirst);
    QTest::newRow("same interval again: keeps its count")
        << int(SameInterval) << false << int(TimerFirst);
    QTest::newRow("new interval: counts from the change")
        << int(NewInterval) << false << int(ReferenceFirst);
    QTest::newRow("disabled and enabled: counts from the change")
        << int(DisableEnable) << false << int(ReferenceFirst);
    QTest::newRow("interval 0: never ticks") << int(ZeroInterval) << false << int(NoTick);
    QTest::newRow("disabled in its handler: ticks no more") << int(Disable) << true << int(NoTick);
    QTest::newRow("new interval in its handler: the next tick keeps it")
        << int(ShortInterval) << true << int(TimerFirst);
}

// A 150 ms timer is changed 75 ms after its start, or in the handler of its first tick, and races
// a reference due 100 ms after the change: kept, it is due 75 ms after the change and ticks first;
// restarted, it is due 125 ms or later and the reference ticks first; given 60 ms in its handler,
// it ticks first only if its next tick keeps the new interval. A timer that must not tick races a
// reference due after two of its old intervals. The deadlines are fixed before the loop runs on,
// so load cannot swap them.
void TestTimers::restartRules()
{
    QFETCH(int, change);
    QFETCH(bool, inHandler);
    QFETCH(int, outcome);
    const int referenceMs = outcome == NoTick ? 350 : 100;
    TTimer timer(nullptr, 150, true);
    QTimer reference;
    reference.setTimerType(Qt::PreciseTimer);
    reference.setSingleShot(true);
    QStringList order;
    bool changed = false;
    auto changeNow = [&] {
        applyChange(timer, Change(change));
        reference.start(referenceMs);
        changed = true;
    };
    connect(&timer, &TTimer::OnTimer, this, [&] {
        if (changed)
            order << "timer";
        else
            changeNow();
    });
    connect(&reference, &QTimer::timeout, this, [&order] { order << "reference"; });
    if (!inHandler) {
        QThread::msleep(75);
        changeNow();
    }
    QTRY_VERIFY_WITH_TIMEOUT(order.contains("reference")
                                 && (outcome == NoTick || order.contains("timer")),
                             10000);
    QCOMPARE(order.first(), outcome == TimerFirst ? QString("timer") : QString("reference"));
}

// A handler that opens a message box runs a loop of its own: the other timers go on ticking in
// it, its own timer does not run the handler again inside itself, and ticks on afterwards.
void TestTimers::handlerIsNotReentered()
{
    TTimer boxed(nullptr, 60, true);
    TTimer other(nullptr, 50, true);
    int depth = 0;
    int deepest = 0;
    int boxedTicks = 0;
    int otherTicksInBox = 0;
    connect(&other, &TTimer::OnTimer, this, [&] { otherTicksInBox += depth; });
    connect(&boxed, &TTimer::OnTimer, this, [&] {
        ++boxedTicks;
        deepest = std::max(deepest, ++depth);
        if (boxedTicks == 1) {
            QEventLoop box;
            connect(&other, &TTimer::OnTimer, &box, [&] {
                if (otherTicksInBox >= 4)
                    box.quit();
            });
            box.exec();
        }
        --depth;
    });
    QTRY_VERIFY_WITH_TIMEOUT(boxedTicks >= 3, 10000);
    QCOMPARE(deepest, 1);
    QVERIFY(otherTicksInBox >= 4);
}

// The wizards' timer keeps its rate on average: a late beat may be followed by a shorter gap,
// but beat k never comes before k periods after the start.
void TestTimers::wizardBeatsNeverBeforeTheirDeadline()
{
    const Staller staller(130, 30);
    constexpr int hertz = 20;
    constexpr qint64 periodNs = 1'000'000'000 / hertz;
    TVrHPTimer timer;
    timer.setFrequency(hertz);
    QElapsedTimer clock;
    clock.start();
    Ticks beats;
    connect(&timer, &TVrHPTimer::OnHighPrecisionTimer, this, [&] { beats.at.push_back(clock.nsecsElapsed()); });
    const qint64 start = clock.nsecsElapsed();
    timer.setEnabled(true);
    QVERIFY(spinUntil([&] { return beats.at.size() >= 12; }));
    timer.setEnabled(false);
    for (std::size_t k = 0; k < beats.at.size(); ++k) {
        const qint64 due = start + qint64(k + 1) * periodNs;
        QVERIFY2(beats.at[k] >= due, qPrintable(QString("beat %1 came %2 ms before its deadline")
                                                     .arg(k + 1)
                                                     .arg(double(due - beats.at[k]) / NsPerMs, 0, 'f', 3)));
    }
}

QTEST_GUILESS_MAIN(TestTimers)
#include "tst_timers.moc"

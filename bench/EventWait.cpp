/*
 * Both waits run a nested QEventLoop, so timers, sockets and painting go on while the caller
 * waits.
 */
#include "EventWait.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

bool EventWait::until(const std::function<bool()> &condition, int timeoutMs, int checkEveryMs)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check.start(checkEveryMs);
    loop.exec();
    // The condition is tested once more here, so a wait that times out still returns true if the
    // condition holds by then.
    return condition();
}

void EventWait::runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

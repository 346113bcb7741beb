#pragma once

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Ends the test program with a fatal message when it is still alive after the limit: a call
// that hangs fails the run at once instead of holding it until the runner's time-out.
class Watchdog
{
public:
    Watchdog(std::chrono::seconds limit, const QByteArray &what);
    ~Watchdog();
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    void watch(std::chrono::seconds limit, const QByteArray &what);

    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stop = false;
    std::thread m_thread; // last: starts once the members above exist
};

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

// Interrupts a connection from a thread of its own once a deadline has passed: the engine looks
// at its own budgets only between steps, and one step over a damaged or huge file can run for
// hours. Past the deadline it keeps interrupting until stopped, since the engine forgets an
// interrupt that comes while no statement runs. Stopping (the destructor) waits for the thread,
// so the connection may be closed as soon as this object is gone.
class InterruptDeadline
{
public:
    using Clock = std::chrono::steady_clock;

    InterruptDeadline(sqlite3 *connection, Clock::time_point deadline);
    ~InterruptDeadline();
    InterruptDeadline(const InterruptDeadline &) = delete;
    InterruptDeadline &operator=(const InterruptDeadline &) = delete;

    bool expired() const { return m_expired.load(); }

private:
    void watch();

    sqlite3 *const m_connection;
    const Clock::time_point m_deadline;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_expired = false;
    std::thread m_thread; // last: starts once the members above exist
};
